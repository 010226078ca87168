// The system routines under the library units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvo {

// "C:\WORK" or "C:\" for a root.
std::string CurrentDir(Platform& platform);
// The running program's full file name in upper case.
std::string ProgramPath(Platform& platform);

// The 43-byte search record of find first / find next, as fields.
struct SearchRecord {
  uint8_t attribute = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;  // capped at 4 GiB - 1 as the record holds 32 bits
  std::string name;
  // The listing behind find next.
  std::vector<DirEntry> pending;
  size_t next = 0;
};

// operation 1 find first, 2 find next. 0 when an entry was found, else the
// system error code (2 file not found, 3 path not found, 15 invalid drive,
// 18 no more files).
int FindEntry(Platform& platform, int operation, std::string_view name, uint8_t mask, SearchRecord* record);

// 1-based position of the last occurrence of part that ends at or before
// start (0 or beyond the end: the whole text); 0 when there is none.
size_t SearchLast(size_t start, std::string_view text, std::string_view part);

// The free space of a drive (0 the current drive, 1 A, 2 B, ...). On the
// host one sector per cluster and one byte per sector: free_clusters holds
// the free bytes.
struct DriveSpaceInfo {
  uint64_t sectors_per_cluster = 0;  // 0 when the drive does not exist
  uint64_t free_clusters = 0;
  uint64_t bytes_per_sector = 0;
  int error = 0;  // the failure number of a query that failed otherwise
};
DriveSpaceInfo DriveSpace(Platform& platform, int drive);

// The system error code that stands for a failure number: 2 file not
// found, 3 path not found, 4 too many open files, 5 access denied,
// 15 invalid drive; -1 for failures that have none.
int SystemErrorCode(int failure_number);

}  // namespace tarvo
