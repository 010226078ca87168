// The ring that holds the last lines of a history file while it is
// trimmed: line n (counted from 0) has slot n MOD limit, a fixed field of
// kHistoryWidth bytes, blank-padded or cut.
//
// MemoryRing holds the slots in memory (limits up to kMemoryRingLimit);
// DiskRing keeps them as the 50-byte records of the work file ZANTO.TMP,
// line n in record (n MOD limit) + 1, i.e. at byte (n MOD limit) * 50.
// Lines are stored in order, so the records are written one after another
// (wrapping once at the end of the ring) and the file's buffer window takes
// them without a system call per record.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "history/history_lines.h"

namespace tarvo {

class DosFile;

// Limits up to this many lines are trimmed in memory.
inline constexpr int64_t kMemoryRingLimit = 2000;

class HistoryRing {
 public:
  virtual ~HistoryRing() = default;
  // Stores line n, blank-padded or cut to kHistoryWidth.
  virtual void Store(int64_t n, std::string_view line) = 0;
  // The kHistoryWidth bytes of slot n MOD limit.
  virtual void Load(int64_t n, char* slot) = 0;
};

class MemoryRing : public HistoryRing {
 public:
  explicit MemoryRing(int64_t limit);
  void Store(int64_t n, std::string_view line) override;
  void Load(int64_t n, char* slot) override;

 private:
  int64_t limit_;
  std::vector<char> slots_;
};

class DiskRing : public HistoryRing {
 public:
  // file: the work file, opened with records of kHistoryWidth bytes.
  DiskRing(DosFile& file, int64_t limit);
  void Store(int64_t n, std::string_view line) override;
  void Load(int64_t n, char* slot) override;

 private:
  uint64_t Offset(int64_t n) const;

  DosFile& file_;
  int64_t limit_;
};

}  // namespace tarvo
