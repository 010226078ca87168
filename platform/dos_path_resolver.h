// DOS paths over the host file system: drives, the current directory and
// the case-insensitive lookup.
//
// Drive Z: is the host root. Any other drive X is the directory named by the
// environment variable TARVO_DRIVE_X when that names an existing directory;
// otherwise the drive does not exist. '\' and '/' both separate components;
// a path that starts with '/' is on Z:. A path without a drive is on the
// current drive; one without a leading separator continues the current
// directory of its drive, which for a drive other than the current one is
// its root. "." is dropped and ".." goes up one level but never above the
// drive's root (both taken from the text, as DOS does).
//
// Each component is looked up in its host directory: an exact name wins,
// else the first name in byte order that equals it ignoring ASCII case.
// The current drive and directory come from the host working directory: the
// mapped drive whose root holds it most closely (the earlier letter on a
// tie; Z: when no other does), host case kept.
//
// What lookups found is kept for the run (a listing cache): the host
// spelling each name of a directory resolved to, and the host paths known
// to be directories, so that opening many files in one directory looks each
// directory up once. Only names that were found are kept: a name not in the
// cache is always looked up on the disk, so a file made by someone else is
// found. The owner drops a directory's names (Forget) whenever it creates,
// renames or deletes in it, and everything (ForgetAll) when a call through
// the cache fails or an outside command has run.
//
// A name that is not there is looked for under another spelling in the
// directory's listing. The listing is read once and kept with the
// directory's change times: while a stat of the directory shows the same
// times, no other program has added, renamed or removed anything there,
// and the kept listing answers. The owner's own creates, renames and
// deletes are applied to it (Changed), and it takes the times they leave.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvo {

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

struct ResolvedPath {
  enum Status {
    kOk,           // every directory of the path exists
    kNoDrive,      // the drive does not exist
    kNoDirectory,  // a directory of the path is missing (or is no directory)
    kBadName,      // the path holds a NUL byte
  };
  Status status = kOk;
  char drive = 0;  // the path's drive letter, upper case (not for kBadName)
  // Host directory that holds the last component (for kNoDirectory: the
  // path as far as it goes, the missing rest spelled as given).
  std::string directory;
  // The last component: the host's spelling when found, else as the path
  // gave it; empty when the path names a drive's root.
  std::string name;
  bool found = false;  // the last component exists (any kind of entry)
  // The deepest directory of the path that exists (for space queries).
  std::string existing;

  // directory + "/" + name, or directory alone when name is empty.
  std::string host_path() const;
};

class DosPathResolver {
 public:
  DosPathResolver(EnvLookup env, std::string working_directory);

  // Empty: the process's working directory. Kept in canonical form.
  void SetWorkingDirectory(std::string host_dir);
  const std::string& working_directory() const { return working_directory_; }

  // Host root of a drive letter ('A' to 'Z', either case), canonical, or
  // nothing when the drive does not exist.
  std::optional<std::string> DriveRoot(char letter, bool* cached = nullptr) const;

  ResolvedPath Resolve(std::string_view dos_path) const;

  // "Z:\home\me\work", "C:\" for a root.
  std::string CurrentDirectory() const;
  // An absolute host directory in DOS form on the drive that holds it most
  // closely, as CurrentDirectory does for the working directory.
  std::string DosForm(const std::string& host_dir) const;

  // The name of dir's entry that name finds: exact, else the first in byte
  // order equal ignoring case; nothing when none matches. Through the
  // caches; *cached (when given) is set when the cache of found names
  // answered.
  std::optional<std::string> CachedLookup(const std::string& dir, const std::string& name,
                                          bool* cached = nullptr) const;

  // Drops the names kept for the host directory dir and every directory
  // known below it.
  void Forget(const std::string& dir);
  void ForgetAll() const;
  // The owner has removed the entry removed from dir and added the entry
  // added (either may be empty): Forget, and the kept listing of dir, if
  // any, follows the change. ok false: the change may or may not have been
  // made, and the listing goes.
  void Changed(const std::string& dir, const std::string& removed, const std::string& added, bool ok);
  // The last components of paths whose spelling came from the cache, so
  // far: a call on such a name that finds nothing is worth a fresh try on
  // the disk (after ForgetAll). A lookup that finds nothing under
  // directories the cache gave checks them on the disk itself.
  uint64_t cache_answers() const { return name_answers_; }

 private:
  struct DrivePlace {
    char letter;
    std::vector<std::string> components;  // below the drive's root
  };
  DrivePlace PlaceOf(const std::string& host_dir) const;

  EnvLookup env_;
  std::string working_directory_;
  // Canonical roots by letter, keyed on the variable's value, so a changed
  // variable is looked at anew.
  mutable std::map<char, std::pair<std::string, std::optional<std::string>>> roots_;
  bool IsKnownDirectory(const std::string& path, bool* cached = nullptr) const;
  ResolvedPath ResolveOnce(std::string_view path, bool* directories_cached) const;
  // Host spelling of each name found, by directory and the name as asked.
  mutable std::unordered_map<std::string, std::unordered_map<std::string, std::string>> names_;
  mutable std::unordered_set<std::string> directories_;
  // A directory's listing: each name upper-cased (a to z) with its
  // entries' spellings in byte order (a lookup finds the first), and the
  // stamp of the directory (device, inode, change and modification times,
  // in ns) that the listing is good for.
  struct Listing {
    std::vector<int64_t> stamp;
    std::unordered_map<std::string, std::vector<std::string>> by_upper;
  };
  std::optional<std::string> ListedLookup(const std::string& dir, const std::string& name) const;
  mutable std::unordered_map<std::string, Listing> listings_;
  mutable uint64_t name_answers_ = 0;
};

// "/a/b" -> {"a", "b"}; empty components dropped.
std::vector<std::string> SplitHostPath(std::string_view path);
// Joins a host directory and a name with exactly one '/'.
std::string JoinHostPath(std::string_view dir, std::string_view name);

}  // namespace tarvo
