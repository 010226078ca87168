// LinuxPlatform: the one-writer locks on a database directory and on a
// file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

int LinuxPlatform::LockFile(std::string_view path, double wait_seconds) {
  const std::string host = HostPath(path);
  if (host.empty()) return 76;
  for (const HeldLock& held : locks_) {
    if (held.host_path == host) return 0;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds > 0 ? wait_seconds : 0);
  for (;;) {
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 53 : 57;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return 75;
    }
    bool held = true;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        if (errno == ENOLCK || errno == EOPNOTSUPP) break;  // as for a directory
        close(fd);
        return 57;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        held = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!held) {
      close(fd);
      return 70;
    }
    // The holder we waited for may have replaced the file (a rewrite
    // renamed over it): the lock then guards a file nobody uses any more,
    // so the file now under the name is locked instead.
    struct stat now;
    if (stat(host.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      locks_.push_back({host, fd});
      return 0;
    }
    close(fd);
  }
}

void LinuxPlatform::UnlockFile(std::string_view path) {
  const std::string host = HostPath(path);
  for (auto it = locks_.begin(); it != locks_.end(); ++it) {
    if (it->host_path == host) {
      close(it->fd);
      locks_.erase(it);
      return;
    }
  }
}

}  // namespace tarvo
