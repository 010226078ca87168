// LinuxPlatform: disk space set aside ahead of writes (Preallocate).
//
// fallocate with FALLOC_FL_KEEP_SIZE gives the file its blocks at once, as
// unwritten extents past its end: the length and the bytes read stay as
// they were, and the writes that follow find their blocks in place instead
// of reserving them one page at a time. A file cut short later (ftruncate,
// even to its own length) gives back the blocks past its end.
#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/errno_map.h"
#include "platform/linux_platform_impl.h"

namespace tarvo {
namespace {

constexpr int kBadHandle = 52;

}  // namespace

int LinuxPlatform::Preallocate(int handle, uint64_t offset, uint64_t size) {
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  if (file->read_only) return 70;
  if (size == 0) return 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX) - offset) return 61;
  while (fallocate(file->fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return FailureFromErrno(errno);
  }
  return 0;
}

}  // namespace tarvo
