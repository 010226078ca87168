#include "common/filexist.h"

#include "common/dos_text.h"
#include "common/system_routines.h"

namespace tarvo {

// Files of any kind and directories count; a pattern counts when anything
// matches. Long base names are looked up as they stand: host names are not
// cut to eight characters, so no length rule applies.
bool FileExists(Platform& platform, std::string_view name) {
  std::string_view trimmed = Trim(name);
  if (trimmed.empty()) return false;
  SearchRecord record;
  constexpr uint8_t kAnyEntry = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory;  // 23
  return FindEntry(platform, 1, trimmed, kAnyEntry, &record) == 0;
}

}  // namespace tarvo
