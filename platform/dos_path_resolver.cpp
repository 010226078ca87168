/*
 * Turns the text of a DOS path into a drive and a list of components, then walks those components
 * down the host tree from the drive's root. Each component is answered from names_, else by an
 * lstat of the exact name, else from a directory listing that is reused while its stamp matches.
 * Resolve repeats the walk with empty caches when a miss may come from a directory that has since
 * gone. Const methods fill the mutable caches without a lock, so calls on one object have to come
 * one at a time. A hit in names_ is not checked on the disk, so the owner has to report its own
 * changes through Changed or Forget.
 */
#include "platform/dos_path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace tarvo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only ASCII letters change, whatever the locale, so the bytes of a UTF-8 name outside ASCII have
// to match exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = Upper(c);
  return out;
}

// Keeps the vector sorted and free of duplicates, which is what lets ListedLookup take the front
// as its answer.
void AddSpelling(std::vector<std::string>& spellings, const std::string& name) {
  auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
  if (at == spellings.end() || *at != name) spellings.insert(at, name);
}

// What changes whenever an entry of the directory is added, renamed or
// removed; empty when it cannot be had.
std::vector<int64_t> StampOf(const struct stat& st) {
  // Device and inode tell a directory replaced by another at the same path; the change time moves
  // even when a program sets the modification time back.
  return {static_cast<int64_t>(st.st_dev),         static_cast<int64_t>(st.st_ino),
          static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
          static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

std::vector<int64_t> DirectoryStamp(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return StampOf(st);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Canonical(const std::string& path) {
  // realpath allocates the result with malloc when given no buffer, hence free as the deleter. A
  // path that cannot be resolved comes back as it was given.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

std::string ResolvedPath::host_path() const { return name.empty() ? directory : JoinHostPath(directory, name); }

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::string JoinHostPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // The root "/" gains no second slash, and an empty name leaves a trailing one ("/a" gives
  // "/a/"), which Forget uses as a prefix.
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

DosPathResolver::DosPathResolver(EnvLookup env, std::string working_directory) : env_(std::move(env)) {
  SetWorkingDirectory(std::move(working_directory));
}

void DosPathResolver::SetWorkingDirectory(std::string host_dir) {
  if (host_dir.empty()) {
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    host_dir = cwd ? std::string(cwd.get()) : std::string("/");
  }
  // PlaceOf compares components as text, so this directory and the drive roots both need their
  // links resolved to match.
  working_directory_ = Canonical(host_dir);
}

std::optional<std::string> DosPathResolver::DriveRoot(char letter, bool* cached) const {
  letter = Upper(letter);
  if (letter == 'Z') return std::string("/");
  if (letter < 'A' || letter > 'Y') return std::nullopt;
  std::string variable = "TARVO_DRIVE_";
  variable += letter;
  std::optional<std::string> value = env_ ? env_(variable) : std::nullopt;
  if (!value || value->empty()) return std::nullopt;
  // Only a root that existed is reused. A drive whose directory was missing is looked at again on
  // each call, so it appears once the directory is made.
  auto it = roots_.find(letter);
  if (it != roots_.end() && it->second.first == *value && it->second.second &&
      IsKnownDirectory(*it->second.second, cached))
    return it->second.second;
  std::string dir = *value;
  // A relative value counts from the working directory: "data" under /home/me gives /home/me/data.
  if (dir[0] != '/') dir = JoinHostPath(working_directory_, dir);
  std::optional<std::string> root;
  if (IsDirectory(dir)) root = Canonical(dir);
  roots_[letter] = {*value, root};
  return root;
}

// Picks the drive with the deepest root that is a prefix of host_dir, component by component. With
// A: at /srv and C: at /srv/app, /srv/app/x first matches A: at depth 1, then C: at depth 2, and
// Z: at depth 0 is passed over; the answer is C with {"x"}.
DosPathResolver::DrivePlace DosPathResolver::PlaceOf(const std::string& host_dir) const {
  std::vector<std::string> parts = SplitHostPath(host_dir);
  DrivePlace best{'Z', parts};
  long best_depth = -1;
  // Z: (the host root) is the last letter, so any mapping that holds the
  // directory as closely wins over it.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> root = DriveRoot(letter);
    if (!root) continue;
    std::vector<std::string> root_parts = SplitHostPath(*root);
    long depth = static_cast<long>(root_parts.size());
    // Equal depth does not replace the best, so the earlier letter keeps a tie. The size test
    // keeps parts[i] below in range.
    if (depth <= best_depth || root_parts.size() > parts.size()) continue;
    bool holds = true;
    for (size_t i = 0; i < root_parts.size() && holds; ++i) holds = root_parts[i] == parts[i];
    if (!holds) continue;
    best_depth = depth;
    best = {letter, std::vector<std::string>(parts.begin() + depth, parts.end())};
  }
  return best;
}

std::string DosPathResolver::DosForm(const std::string& host_dir) const {
  DrivePlace place = PlaceOf(host_dir);
  std::string out;
  out += place.letter;
  out += ":\\";
  for (size_t i = 0; i < place.components.size(); ++i) {
    if (i > 0) out += '\\';
    out += place.components[i];
  }
  return out;
}

std::string DosPathResolver::CurrentDirectory() const { return DosForm(working_directory_); }

// Sets *cached on a hit but never clears it, so one flag can gather the answers of a whole walk.
// Only paths that are directories are kept.
bool DosPathResolver::IsKnownDirectory(const std::string& path, bool* cached) const {
  if (directories_.count(path) != 0) {
    if (cached != nullptr) *cached = true;
    return true;
  }
  if (!IsDirectory(path)) return false;
  directories_.insert(path);
  return true;
}

std::optional<std::string> DosPathResolver::CachedLookup(const std::string& dir, const std::string& name,
                                                         bool* cached) const {
  auto in_dir = names_.find(dir);
  if (in_dir != names_.end()) {
    // The key is the name as asked, so "README" and "readme" have separate entries even when both
    // lead to the same file.
    auto it = in_dir->second.find(name);
    if (it != in_dir->second.end()) {
      if (cached != nullptr) *cached = true;
      return it->second;
    }
  }
  std::optional<std::string> found = ListedLookup(dir, name);
  if (found) names_[dir][name] = *found;
  return found;
}

// The name of dir's entry that name finds: exact, else the first in byte
// order equal ignoring case, looked for in the kept listing while the
// directory's stamp says it still holds.
std::optional<std::string> DosPathResolver::ListedLookup(const std::string& dir, const std::string& name) const {
  // Joined with an empty name the path would be the directory itself, and lstat would report it as
  // found.
  if (name.empty()) return std::nullopt;
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as an entry.
  if (lstat(JoinHostPath(dir, name).c_str(), &st) == 0) return name;
  // A name without letters matches only itself: when it is absent, no
  // listing can hold it under another spelling.
  bool letters = false;
  for (char c : name) letters = letters || Upper(c) != c || (c >= 'A' && c <= 'Z');
  // errno is still the one lstat left; no call that could change it may come between. Other
  // failures go on to the listing.
  if (!letters && errno == ENOENT) return std::nullopt;
  auto kept = listings_.find(dir);
  if (kept == listings_.end() || kept->second.stamp.empty() || kept->second.stamp != DirectoryStamp(dir)) {
    // Read afresh; the stamp is taken first, so a change during the read
    // leaves a stamp that no later stat matches.
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    Listing listing;
    struct stat dst;
    // If this fails the stamp stays empty, and the listing serves this lookup but is read again
    // for the next.
    if (fstat(dirfd(d), &dst) == 0) listing.stamp = StampOf(dst);
    while (dirent* e = readdir(d)) {
      std::string_view entry(e->d_name);
      if (entry == "." || entry == "..") continue;
      AddSpelling(listing.by_upper[UpperName(entry)], std::string(entry));
    }
    closedir(d);
    // Replaces an outdated listing and points kept at the new one, which the lookup below reads.
    kept = listings_.insert_or_assign(dir, std::move(listing)).first;
  }
  auto it = kept->second.by_upper.find(UpperName(name));
  if (it == kept->second.by_upper.end() || it->second.empty()) return std::nullopt;
  // With "Readme" and "README" both present, "readme" finds "README", since 'E' sorts before 'e'.
  return it->second.front();
}

void DosPathResolver::Changed(const std::string& dir, const std::string& removed, const std::string& added, bool ok) {
  Forget(dir);
  auto kept = listings_.find(dir);
  if (kept == listings_.end()) return;
  if (!ok) {
    // The next lookup that needs the listing reads the directory again.
    listings_.erase(kept);
    return;
  }
  auto& by_upper = kept->second.by_upper;
  if (!removed.empty()) {
    auto it = by_upper.find(UpperName(removed));
    if (it != by_upper.end()) {
      std::erase(it->second, removed);
      if (it->second.empty()) by_upper.erase(it);
    }
  }
  if (!added.empty()) AddSpelling(by_upper[UpperName(added)], added);
  // The owner's change has moved the directory's times; with the old stamp the next lookup would
  // read the whole directory again.
  kept->second.stamp = DirectoryStamp(dir);
}

void DosPathResolver::Forget(const std::string& dir) {
  names_.erase(dir);
  // The trailing slash keeps siblings apart: forgetting /a/b drops /a/b/c but not /a/bc. Listings
  // stay, as their stamp is compared at each use.
  const std::string below = JoinHostPath(dir, "");
  for (auto it = directories_.begin(); it != directories_.end();) {
    it = it->compare(0, below.size(), below) == 0 ? directories_.erase(it) : std::next(it);
  }
  for (auto it = names_.begin(); it != names_.end();) {
    it = it->first.compare(0, below.size(), below) == 0 ? names_.erase(it) : std::next(it);
  }
}

// Const so that Resolve can call it. roots_ stays, but with directories_ empty DriveRoot checks
// each root on the disk before reusing it.
void DosPathResolver::ForgetAll() const {
  names_.clear();
  listings_.clear();
  directories_.clear();
}

ResolvedPath DosPathResolver::Resolve(std::string_view path) const {
  bool directories_cached = false;
  ResolvedPath out = ResolveOnce(path, &directories_cached);
  // Nothing found under directories the cache gave: unless the deepest of
  // them is still there, they are stale, and the disk answers afresh.
  const bool missed = out.status == ResolvedPath::kNoDirectory || (out.status == ResolvedPath::kOk && !out.found);
  // out.existing is the deepest directory the walk accepted. If it is still there the miss stands;
  // otherwise the walk is repeated, once at most.
  if (missed && directories_cached && !IsDirectory(out.existing)) {
    ForgetAll();
    out = ResolveOnce(path, &directories_cached);
  }
  return out;
}

ResolvedPath DosPathResolver::ResolveOnce(std::string_view path, bool* directories_cached) const {
  ResolvedPath out;
  if (path.find('\0') != std::string_view::npos) {
    out.status = ResolvedPath::kBadName;
    return out;
  }
  DrivePlace current = PlaceOf(working_directory_);
  char drive = current.letter;
  std::string_view rest = path;
  bool absolute = false;
  if (!rest.empty() && rest[0] == '/') {
    drive = 'Z';
    absolute = true;
  } else if (rest.size() >= 2 && rest[1] == ':' &&
             ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    drive = Upper(rest[0]);
    rest.remove_prefix(2);
  }
  // A leading '\' makes the path absolute on the current drive, while a leading '/' has already
  // chosen Z: above.
  if (!rest.empty() && IsSeparator(rest[0])) absolute = true;
  out.drive = drive;

  std::optional<std::string> root = DriveRoot(drive, directories_cached);
  if (!root) {
    out.status = ResolvedPath::kNoDrive;
    return out;
  }

  std::vector<std::string> parts;
  // With C: current, "x" and "C:x" continue the current directory, but "D:x" starts at the root of
  // D:.
  if (!absolute && drive == current.letter) parts = current.components;
  size_t i = 0;
  // The pass at i == rest.size() sees an empty part, which is dropped like those between doubled
  // separators.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing to pop: from C:\work, "..\..\a.txt" gives just {"a.txt"}.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = j + 1;
  }

  std::string dir = *root;
  out.existing = dir;
  // Walks all but the last component. After the first failure the status stays kNoDirectory, the
  // rest is appended unlooked, and existing keeps the last good directory.
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    std::optional<std::string> found =
        out.status == ResolvedPath::kOk ? CachedLookup(dir, parts[k], directories_cached) : std::nullopt;
    if (out.status == ResolvedPath::kOk && found && IsKnownDirectory(JoinHostPath(dir, *found), directories_cached)) {
      dir = JoinHostPath(dir, *found);
      out.existing = dir;
    } else {
      out.status = ResolvedPath::kNoDirectory;
      // A component that exists but is no directory keeps its host spelling.
      dir = JoinHostPath(dir, found ? *found : parts[k]);
    }
  }
  out.directory = dir;
  if (!parts.empty()) {
    bool cached = false;
    // Uses a flag of its own, so a cached last name counts in name_answers_ without making Resolve
    // suspect the directories.
    std::optional<std::string> found =
        out.status == ResolvedPath::kOk ? CachedLookup(dir, parts.back(), &cached) : std::nullopt;
    if (cached) ++name_answers_;
    out.found = found.has_value();
    out.name = found ? *found : parts.back();
  } else {
    out.found = true;  // the root itself
  }
  return out;
}

}  // namespace tarvo
