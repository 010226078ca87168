// LinuxPlatform: the one-writer lock on a database directory.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/linux_platform_impl.h"

namespace tarvo {

int LinuxPlatform::LockDirectory(std::string_view path, double wait_seconds) {
  const std::string host = HostPath(path);
  if (host.empty()) return 76;
  for (const HeldLock& held : locks_) {
    if (held.host_path == host) return 0;
  }
  // The directory itself carries the lock: it exists whenever the database
  // does, and no file of the database has to be created for it.
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 76;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds > 0 ? wait_seconds : 0);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks cannot tell us about other writers;
      // refusing every run there would make the database unusable.
      if (errno == ENOLCK || errno == EOPNOTSUPP) break;
      close(fd);
      return 57;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return 70;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  locks_.push_back({host, fd});
  return 0;
}

}  // namespace tarvo
