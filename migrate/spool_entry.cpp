/*
 * Classifies a path through directory listings alone, without opening what it names. Roots are
 * sorted out first, because a root has no entry of its own to find.
 */
#include "migrate/spool_entry.h"

#include <string>
#include <vector>

#include "common/dos_text.h"
#include "platform/platform.h"

namespace tarvo {

SpoolEntry SpoolEntryKind(Platform& platform, std::string_view path) {
  std::string name(Trim(path));
  if (name.empty() || name.find_first_of("*?") != std::string::npos) return SpoolEntry::kNone;
  std::vector<DirEntry> entries;
  // The root forms are "\", "C:\" and "C:". Their contents are listed instead, and a listing that
  // succeeds is enough, even with no entries.
  const bool root = name == "\\" || (name.size() == 3 && name[1] == ':' && name[2] == '\\') ||
                    (name.size() == 2 && name[1] == ':');
  if (root) {
    // A root is a directory when its drive exists.
    if (name.size() == 2) name += '\\';
    return platform.List(name + "*.*", kAttrDirectory, &entries) == 0 ? SpoolEntry::kDirectory : SpoolEntry::kNone;
  }
  while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  // The listing can return files as well as directories, so the attributes of the entry found
  // decide.
  if (platform.List(name, kAttrDirectory, &entries) != 0 || entries.empty()) return SpoolEntry::kNone;
  return (entries.front().attributes & kAttrDirectory) != 0 ? SpoolEntry::kDirectory : SpoolEntry::kFile;
}

}  // namespace tarvo
