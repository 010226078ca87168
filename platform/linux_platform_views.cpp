// LinuxPlatform: mapped views of files (MapFile, ReadyMapped, UnmapFile).
//
// A view is a shared read-only mapping of the file's first bytes, read
// sequentially: MADV_SEQUENTIAL asks for read-ahead, ReadyMapped fills in
// the page table of the bytes about to be read in one call
// (MADV_POPULATE_READ) and drops the pages behind them (MADV_DONTNEED), so
// the pages of the view the process holds stay few however large the file.
// A file cut shorter under the view cannot end the process: the SIGBUS
// guard (mapped_view_guard.h) puts zeros there and ReadyMapped then fails.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/linux_platform_impl.h"
#include "platform/mapped_view_guard.h"

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace tarvo {
namespace {

constexpr int kBadHandle = 52;
constexpr int kDeviceFault = 57;

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

LinuxPlatform::MappedView* LinuxPlatform::FindView(int handle) {
  for (MappedView& view : views_) {
    if (view.handle == handle) return &view;
  }
  return nullptr;
}

int LinuxPlatform::MapFile(int handle, uint64_t size, const char** data) {
  *data = nullptr;
  HostFile* file = Find(handle);
  if (file == nullptr) return kBadHandle;
  if (FindView(handle) != nullptr || size == 0 || size > SIZE_MAX) return kDeviceFault;
  struct stat st;
  if (fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < size) {
    return kDeviceFault;
  }
  void* at = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, file->fd, 0);
  if (at == MAP_FAILED) return kDeviceFault;
  MappedView view{handle, static_cast<char*>(at), static_cast<size_t>(size), 0, -1};
  view.guard = GuardView(view.data, view.size);
  if (view.guard < 0) {
    munmap(at, view.size);
    return kDeviceFault;
  }
  (void)madvise(at, view.size, MADV_SEQUENTIAL);
  views_.push_back(view);
  *data = view.data;
  return 0;
}

int LinuxPlatform::ReadyMapped(int handle, uint64_t begin, uint64_t end) {
  MappedView* view = FindView(handle);
  if (view == nullptr) return kBadHandle;
  if (begin > end || end > view->size) return kDeviceFault;
  const size_t page = PageSize();
  const size_t first = static_cast<size_t>(begin) & ~(page - 1);
  if (first > view->released) {
    (void)madvise(view->data + view->released, first - view->released, MADV_DONTNEED);
    view->released = first;
  }
  if (end > begin) {
    // EFAULT: the file no longer holds the bytes; other failures (an older
    // kernel, no memory now) leave the pages to be loaded as they are read.
    if (madvise(view->data + first, static_cast<size_t>(end) - first, MADV_POPULATE_READ) != 0 &&
        (errno == EFAULT || errno == EIO)) {
      return kDeviceFault;
    }
  }
  return ViewFaulted(view->guard) ? kDeviceFault : 0;
}

void LinuxPlatform::UnmapFile(int handle) {
  for (size_t i = 0; i < views_.size(); ++i) {
    if (views_[i].handle != handle) continue;
    UnguardView(views_[i].guard);
    munmap(views_[i].data, views_[i].size);
    views_.erase(views_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

}  // namespace tarvo
