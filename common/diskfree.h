// DISKFREE: free space, in 64 bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

class Platform;

// Free bytes of a drive (0 the current drive, 1 A, 2 B, ...); 0 for a drive
// that does not exist.
int64_t DiskFree(Platform& platform, int drive);
// Free bytes of the file system that holds directory (space checks measure
// the directory they write into); 0 when its drive does not exist.
int64_t DiskFreeFor(Platform& platform, std::string_view directory);

}  // namespace tarvo
