// LinuxPlatform: calls on names (delete, rename, stamps, listings, free
// space, host paths).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2

#include "platform/dos_stamp.h"
#include "platform/dos_wildcard.h"
#include "platform/errno_map.h"
#include "platform/linux_platform_impl.h"

namespace tarvo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The file that takes a regular file's place keeps that file's permission
// bits, so a history or a database file its owner made private stays so
// once rewritten (the work file was created with the default mode). Best
// effort: the replacement goes ahead should the change be refused.
void KeepPermissions(const std::string& from_host, const struct stat& in_place) {
  const mode_t wanted = in_place.st_mode & 07777;
  struct stat st;
  if (lstat(from_host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) == wanted) return;
  // Changed through a descriptor of the file itself, never through a link.
  const int fd = open(from_host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) (void)fchmod(fd, wanted);
  close(fd);
}

// The failure of a call on an existing name: 53 missing file, 76 missing
// directory, 64 bad name; 0 when the name was found.
int NameFailure(const ResolvedPath& where) {
  if (where.status == ResolvedPath::kBadName) return 64;
  if (where.status != ResolvedPath::kOk) return 76;
  return where.found ? 0 : 53;
}

// Fills entry from the entry name of the open directory dir_fd; false for
// entries a listing never shows.
bool Describe(int dir_fd, const std::string& name, uint8_t mask, DirEntry* entry) {
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, 0) != 0) return false;  // dangling link
  if (S_ISREG(st.st_mode)) {
    entry->attributes = faccessat(dir_fd, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : kAttrReadOnly;
  } else if (S_ISDIR(st.st_mode) && (mask & kAttrDirectory) != 0) {
    entry->attributes = kAttrDirectory;
  } else {
    return false;
  }
  entry->name = name;
  entry->size = static_cast<uint64_t>(st.st_size);
  DosStampFromTime(st.st_mtime, &entry->date, &entry->time);
  return true;
}

}  // namespace

// A call that took an answer from the resolver's cache and then found
// nothing (IsMissingFailure) is tried once more on the disk.
template <typename Call>
int RetryOnDisk(DosPathResolver& resolver, Call call) {
  const uint64_t answers = resolver.cache_answers();
  int result = call();
  if (LinuxPlatform::IsMissingFailure(result) && resolver.cache_answers() != answers) {
    resolver.ForgetAll();
    result = call();
  }
  return result;
}

int LinuxPlatform::Delete(std::string_view path) {
  return RetryOnDisk(resolver_, [&] { return DeleteOnce(path); });
}

int LinuxPlatform::DeleteOnce(std::string_view path) {
  ResolvedPath where = Resolve(path);
  if (int failure = NameFailure(where)) return failure;
  if (where.name.empty()) return 75;
  const int result = unlink(where.host_path().c_str()) != 0 ? FailureFromErrno(errno) : 0;
  resolver_.Changed(where.directory, where.name, "", result == 0);
  return result;
}

int LinuxPlatform::Rename(std::string_view from, std::string_view to) {
  return RetryOnDisk(resolver_, [&] { return RenameOnce(from, to, false); });
}

int LinuxPlatform::ReplaceUnflushed(std::string_view from, std::string_view to) {
  return RetryOnDisk(resolver_, [&] { return RenameOnce(from, to, true); });
}

int LinuxPlatform::RenameOnce(std::string_view from, std::string_view to, bool exchange) {
  ResolvedPath source = Resolve(from);
  if (int failure = NameFailure(source)) return failure;
  ResolvedPath target = Resolve(to);
  if (target.status == ResolvedPath::kBadName) return 64;
  if (target.status != ResolvedPath::kOk) return 76;
  if (source.name.empty() || target.name.empty()) return 75;
  const std::string from_host = source.host_path();
  const std::string to_host = target.host_path();
  int result = 0;
  // Only a regular file is exchanged for: a directory or link in to's place
  // goes the way rename(2) takes it.
  struct stat in_place;
  const bool replaces_file = target.found && lstat(to_host.c_str(), &in_place) == 0 && S_ISREG(in_place.st_mode);
  if (replaces_file) KeepPermissions(from_host, in_place);
  if (exchange && replaces_file &&
      renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), RENAME_EXCHANGE) == 0) {
    // The old file now has from's name. Should it stay (a kill right here,
    // or a failed unlink), it is a work file the next run replaces. Its
    // last close makes the system drop its pages, which takes a while for
    // a large file: that close is left to a transfer thread. (Opened
    // without waiting, should something else have taken the name.)
    const int old_fd = open(from_host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    (void)unlink(from_host.c_str());
    if (old_fd >= 0) CloseAside(old_fd);
  } else {
    // rename(2) replaces an existing target in one step.
    result = rename(from_host.c_str(), to_host.c_str()) != 0 ? FailureFromErrno(errno) : 0;
  }
  resolver_.Changed(source.directory, source.name, "", result == 0);
  resolver_.Changed(target.directory, "", target.name, result == 0);
  return result;
}

int LinuxPlatform::GetStamp(std::string_view path, uint16_t* date, uint16_t* time) {
  return RetryOnDisk(resolver_, [&] {
    *date = 0;
    *time = 0;
    ResolvedPath where = Resolve(path);
    if (int failure = NameFailure(where)) return failure;
    struct stat st;
    if (stat(where.host_path().c_str(), &st) != 0) return FailureFromErrno(errno);
    DosStampFromTime(st.st_mtime, date, time);
    return 0;
  });
}

int LinuxPlatform::SetStamp(std::string_view path, uint16_t date, uint16_t time) {
  return RetryOnDisk(resolver_, [&] { return SetStampOnce(path, date, time); });
}

int LinuxPlatform::SetStampOnce(std::string_view path, uint16_t date, uint16_t time) {
  ResolvedPath where = Resolve(path);
  if (int failure = NameFailure(where)) return failure;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = TimeFromDosStamp(date, time);
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, where.host_path().c_str(), times, 0) != 0) return FailureFromErrno(errno);
  return 0;
}

int LinuxPlatform::List(std::string_view spec, uint8_t mask, std::vector<DirEntry>* entries) {
  PollScreen();
  return RetryOnDisk(resolver_, [&] { return ListOnce(spec, mask, entries); });
}

int LinuxPlatform::ListOnce(std::string_view spec, uint8_t mask, std::vector<DirEntry>* entries) {
  entries->clear();
  // Directory part and pattern: the pattern is the last component.
  std::string_view directory, pattern;
  size_t cut = spec.size();
  while (cut > 0 && !IsSeparator(spec[cut - 1])) --cut;
  if (cut > 0) {
    directory = spec.substr(0, cut);
  } else if (spec.size() >= 2 && spec[1] == ':') {
    cut = 2;
    directory = spec.substr(0, 2);
  }
  pattern = spec.substr(cut);

  ResolvedPath where = Resolve(directory);
  if (where.status == ResolvedPath::kNoDrive) return 15;
  if (where.status != ResolvedPath::kOk || !where.found) return 3;
  const std::string dir = where.host_path();
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return errno == EACCES ? 5 : 3;
  if (pattern.empty()) {
    close(dir_fd);
    return 0;
  }

  if (!HasWildcards(pattern)) {
    // A plain name is the one entry that lookup finds, as Open would.
    std::optional<std::string> name = resolver_.CachedLookup(dir, std::string(pattern));
    DirEntry entry;
    if (name && Describe(dir_fd, *name, mask, &entry)) entries->push_back(std::move(entry));
    close(dir_fd);
    return 0;
  }

  DIR* d = fdopendir(dir_fd);
  if (d == nullptr) {
    close(dir_fd);
    return 3;
  }
  while (dirent* e = readdir(d)) {
    std::string name(e->d_name);
    if (name == "." || name == ".." || !DosWildcardMatch(pattern, name)) continue;
    DirEntry entry;
    if (Describe(dirfd(d), name, mask, &entry)) entries->push_back(std::move(entry));
  }
  closedir(d);
  std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return 0;
}

int LinuxPlatform::FreeSpace(std::string_view path, uint64_t* bytes) {
  *bytes = 0;
  // A replaced file's space comes back at its last close: a check counts
  // it as free, as it would have been had the close not been put aside.
  if (transfers_ != nullptr) transfers_->FinishAside();
  ResolvedPath where = Resolve(path);
  if (where.status == ResolvedPath::kNoDrive) return 15;
  if (where.status == ResolvedPath::kBadName) return 64;
  // The file system of the path itself when it exists, else of the deepest
  // directory of it that does.
  std::string probe = where.status == ResolvedPath::kOk && where.found ? where.host_path() : where.existing;
  struct statvfs fs;
  if (statvfs(probe.c_str(), &fs) != 0) return FailureFromErrno(errno);
  *bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  return 0;
}

std::string LinuxPlatform::HostPath(std::string_view path) {
  ResolvedPath where = Resolve(path);
  if (where.status == ResolvedPath::kNoDrive || where.status == ResolvedPath::kBadName) return std::string();
  return where.host_path();
}

}  // namespace tarvo
