#include "common/diskfree.h"

#include <limits>

#include "common/dos_text.h"
#include "common/system_routines.h"

namespace tarvo {
namespace {

int64_t Clamp(uint64_t bytes) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(bytes > kMax ? kMax : bytes);
}

}  // namespace

// A failed query other than a missing drive gives minus its failure number,
// so a space check that compares with it refuses.
int64_t DiskFree(Platform& platform, int drive) {
  DriveSpaceInfo info = DriveSpace(platform, drive);
  if (info.error != 0) return -info.error;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(info.sectors_per_cluster, info.bytes_per_sector, &bytes) ||
      __builtin_mul_overflow(bytes, info.free_clusters, &bytes)) {
    bytes = std::numeric_limits<uint64_t>::max();
  }
  return Clamp(bytes);
}

int64_t DiskFreeFor(Platform& platform, std::string_view directory) {
  std::string path(Trim(directory));
  if (path.empty()) path = CurrentDir(platform);
  // "C:\TMP\" names the directory C:\TMP; roots keep their '\'.
  while (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':')) path.pop_back();
  uint64_t bytes = 0;
  int rc = platform.FreeSpace(path, &bytes);
  if (rc == 15) return 0;
  if (rc != 0) return -rc;
  return Clamp(bytes);
}

}  // namespace tarvo
