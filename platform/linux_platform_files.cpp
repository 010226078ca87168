// LinuxPlatform: the file calls (open, read, write, size, flush, close).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errno_map.h"
#include "platform/linux_platform_impl.h"

namespace tarvo {
namespace {

constexpr int kBadHandle = 52;
constexpr int kNotRegular = 75;

// Opens host as a regular file. O_NONBLOCK and the fstat check make sure a
// FIFO or device that takes the place of a file is never waited on.
int OpenRegular(const std::string& host, int flags, int* fd) {
  *fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (*fd < 0 && errno == ELOOP) return 70;  // a symbolic link where none may be followed
  if (*fd < 0) return FailureFromErrno(errno);
  struct stat st;
  if (fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(*fd);
    *fd = -1;
    return kNotRegular;
  }
  fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

// A name that exists must be a regular file (symbolic links followed);
// checked before opening so that no device is ever opened.
int CheckRegular(const std::string& host) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return errno == ENOENT ? 0 : FailureFromErrno(errno);
  return S_ISREG(st.st_mode) ? 0 : kNotRegular;
}

}  // namespace

LinuxPlatform::HostFile* LinuxPlatform::Find(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size() || files_[static_cast<size_t>(handle)].fd < 0)
    return nullptr;
  return &files_[static_cast<size_t>(handle)];
}

int LinuxPlatform::AddFile(int fd, bool read_only) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd < 0) {
      files_[i] = {fd, read_only};
      return static_cast<int>(i);
    }
  }
  files_.push_back({fd, read_only});
  return static_cast<int>(files_.size() - 1);
}

int LinuxPlatform::Open(std::string_view path, OpenMode mode, int* handle) {
  PollScreen();
  const uint64_t answers = resolver_.cache_answers();
  int result = OpenOnce(path, mode, handle);
  // A name or directory the cache gave may have gone (or, for a new file,
  // the name it found): look again on the disk.
  const bool stale = IsMissingFailure(result) || (mode == OpenMode::kNewFile && result == 58);
  if (stale && resolver_.cache_answers() != answers) {
    resolver_.ForgetAll();
    result = OpenOnce(path, mode, handle);
  }
  return result;
}

int LinuxPlatform::OpenOnce(std::string_view path, OpenMode mode, int* handle) {
  *handle = -1;
  ResolvedPath where = Resolve(path);
  if (where.status == ResolvedPath::kBadName) return 64;
  if (where.status != ResolvedPath::kOk) return 76;
  if (where.name.empty()) return kNotRegular;  // a drive's root
  const std::string host = where.host_path();
  int fd = -1;
  bool read_only = false;
  int result = 0;
  switch (mode) {
    case OpenMode::kRead:
      if (!where.found) return 53;
      if ((result = CheckRegular(host)) != 0) return result;
      result = OpenRegular(host, O_RDONLY, &fd);
      break;
    case OpenMode::kReadWrite:
      if (where.found && (result = CheckRegular(host)) != 0) return result;
      // An existing file opens as it is; only a missing one is created, and
      // O_EXCL never creates one at the end of a dangling link.
      result = OpenRegular(host, O_RDWR, &fd);
      if (result == 53) result = OpenRegular(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, &fd);
      if (result == 58) result = 70;  // a dangling link, or a file made in between
      if (result == 70 && access(host.c_str(), F_OK) == 0) {
        result = OpenRegular(host, O_RDONLY, &fd);
        read_only = true;
      }
      break;
    case OpenMode::kTruncate:
      if (where.found && (result = CheckRegular(host)) != 0) return result;
      // Emptying through a link would empty what it points at.
      result = OpenRegular(host, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, &fd);
      break;
    case OpenMode::kWorkFile:
      // unlink removes a symbolic link itself, never its target; O_EXCL
      // then refuses whatever another user put there in between.
      if (unlink(host.c_str()) != 0 && errno != ENOENT) return errno == EISDIR ? kNotRegular : FailureFromErrno(errno);
      result = OpenRegular(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, &fd);
      break;
    case OpenMode::kNewFile:
      if (where.found) return 58;
      result = OpenRegular(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, &fd);
      break;
  }
  if (result == 53 && mode != OpenMode::kRead) result = 76;  // the directory went away
  if (result != 0) return result;
  // A new entry changes what names in its directory find.
  if (!where.found || mode == OpenMode::kWorkFile) resolver_.Changed(where.directory, "", where.name, true);
  *handle = AddFile(fd, read_only);
  return 0;
}

namespace {

// The whole read: *got < size only at the end of the file.
int ReadAllAt(int fd, uint64_t offset, void* data, size_t size, size_t* got) {
  *got = 0;
  char* out = static_cast<char*>(data);
  while (*got < size) {
    ssize_t n = pread(fd, out + *got, size - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailureFromErrno(errno);
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return 0;
}

int WriteAllAt(int fd, uint64_t offset, const void* data, size_t size) {
  struct stat before;
  if (fstat(fd, &before) != 0) return FailureFromErrno(errno);
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  int result = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, in + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = FailureFromErrno(errno);
      break;
    }
    if (n == 0) {
      result = 61;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A failed write writes nothing: what it added past the old end is cut
  // off again (bytes it overwrote inside the file cannot be given back).
  if (result != 0 && done > 0 && offset + done > static_cast<uint64_t>(before.st_size))
    (void)ftruncate(fd, before.st_size);
  return result;
}

}  // namespace

int LinuxPlatform::ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) {
  PollScreen();
  *got = 0;
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  return ReadAllAt(file->fd, offset, data, size, got);
}

int LinuxPlatform::WritableFd(int handle, int* fd) {
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  if (file->read_only) return 70;
  *fd = file->fd;
  return 0;
}

int LinuxPlatform::WriteAt(int handle, uint64_t offset, const void* data, size_t size) {
  PollScreen();
  int fd = -1;
  if (int failure = WritableFd(handle, &fd)) return failure;
  if (size == 0) return 0;
  return WriteAllAt(fd, offset, data, size);
}

int LinuxPlatform::StartReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* got) {
  if (!UseTransfers()) return ReadAt(handle, offset, data, size, got);
  PollScreen();
  *got = 0;
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  const int fd = file->fd;
  transfers_->Start(
      handle, [fd, offset, data, size, got] { return ReadAllAt(fd, offset, data, size, got); },
      BackgroundTransfers::Place::kAhead);
  return 0;
}

int LinuxPlatform::StartWriteAt(int handle, uint64_t offset, const void* data, size_t size) {
  if (!UseTransfers()) return WriteAt(handle, offset, data, size);
  PollScreen();
  int fd = -1;
  if (int failure = WritableFd(handle, &fd)) return failure;
  if (size == 0) return 0;
  transfers_->Start(handle, [fd, offset, data, size] { return WriteAllAt(fd, offset, data, size); });
  return 0;
}

bool LinuxPlatform::UseTransfers() {
  if (!transfers_checked_) {
    transfers_checked_ = true;
    if (BackgroundTransfers::Worthwhile()) transfers_ = std::make_unique<BackgroundTransfers>();
  }
  return transfers_ != nullptr;
}

void LinuxPlatform::CloseAside(int fd) {
  if (!UseTransfers()) {
    close(fd);
    return;
  }
  transfers_->StartAside([fd] {
    close(fd);
    return 0;
  });
}

int LinuxPlatform::FinishTransfer(int handle) { return transfers_ ? transfers_->Finish(handle) : 0; }

int LinuxPlatform::FileSize(int handle, uint64_t* size) {
  *size = 0;
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return FailureFromErrno(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int LinuxPlatform::Resize(int handle, uint64_t size) {
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  if (file->read_only) return 70;
  while (ftruncate(file->fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return FailureFromErrno(errno);
  }
  return 0;
}

int LinuxPlatform::Flush(int handle) {
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  if (file->read_only) return 0;
  if (fdatasync(file->fd) != 0 && errno != EINVAL) return FailureFromErrno(errno);
  return 0;
}

int LinuxPlatform::Close(int handle) {
  PollScreen();
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  // A transfer still running uses the descriptor: it ends first.
  FinishTransfer(handle);
  int fd = file->fd;
  file->fd = -1;
  // The descriptor is gone after close even when it reports an error.
  if (close(fd) != 0 && errno != EINTR) return FailureFromErrno(errno);
  return 0;
}

}  // namespace tarvo
