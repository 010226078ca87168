/*
 * Keeps fixed-width lines in memory or in a file under one addressing rule, n % limit_ times
 * kHistoryWidth, so storing line n replaces line n - limit_. A line must therefore be loaded
 * before a later one takes its slot, and limit_ must be at least 1.
 */
#include "history/history_ring.h"

#include <cstring>

#include "common/dos_file.h"
#include "common/le_bytes.h"

namespace tarvo {

MemoryRing::MemoryRing(int64_t limit)
    : limit_(limit), slots_(static_cast<size_t>(limit) * kHistoryWidth, ' ') {}

void MemoryRing::Store(int64_t n, std::string_view line) {
  PutText(slots_.data() + static_cast<size_t>(n % limit_) * kHistoryWidth, line, kHistoryWidth);
}

void MemoryRing::Load(int64_t n, char* slot) {
  std::memcpy(slot, slots_.data() + static_cast<size_t>(n % limit_) * kHistoryWidth, kHistoryWidth);
}

DiskRing::DiskRing(DosFile& file, int64_t limit) : file_(file), limit_(limit) {}

uint64_t DiskRing::Offset(int64_t n) const { return static_cast<uint64_t>(n % limit_) * kHistoryWidth; }

void DiskRing::Store(int64_t n, std::string_view line) {
  char record[kHistoryWidth];
  PutText(record, line, kHistoryWidth);
  file_.WriteAt(Offset(n), record, kHistoryWidth);
}

void DiskRing::Load(int64_t n, char* slot) {
  size_t got = file_.ReadAt(Offset(n), slot, kHistoryWidth);
  // A record never written reads as blanks, as an unwritten record of a
  // random-access file did.
  std::memset(slot + got, ' ', kHistoryWidth - got);
}

}  // namespace tarvo
