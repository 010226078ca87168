// MergeSortIndex: the bottom-up merge sort of the folder sort, over record
// numbers.
//
// A sort record is 87 bytes: the 79-byte FolderEntry followed by an 8-byte
// sort key.
//
//   offset 0   79 bytes  the FolderEntry as stored (subject at 9..78)
//   offset 79   8 bytes  sort key, compared as bytes
//
// The key is a 64-bit number written most significant byte first, so that
// comparing its bytes compares the numbers; 0 (eight NUL bytes) is the
// lowest key. The keys never leave the sort (memory and its work files), so
// they need not be decimal text: 64 bits give every folder size room.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tarvo {

struct SortRecord {
  static constexpr size_t kSize = 87;
  static constexpr size_t kEntrySize = 79;
  static constexpr size_t kSubjectOffset = 9;
  static constexpr size_t kSubjectSize = 70;
  static constexpr size_t kKeyOffset = 79;
  static constexpr size_t kKeySize = 8;

  std::array<char, kSize> bytes{};

  std::string_view entry() const { return {bytes.data(), kEntrySize}; }
  std::string_view subject() const { return {bytes.data() + kSubjectOffset, kSubjectSize}; }
  uint64_t key() const;
  void set_key(uint64_t key);
};

enum class SortOrder {
  kSubjectKey,  // "S": the 70 bytes of the subject and then the key, as one text
  kKey,         // "I": the key alone
};

// Compares two records in the given order: below 0, 0 or above 0.
int CompareSortRecords(const SortRecord& a, const SortRecord& b, SortOrder order);

// Two columns of record numbers; the sort reads one and writes the other.
struct IndexColumns {
  std::array<std::vector<uint32_t>, 2> column;
};

// Sorts the record numbers at positions first to last (inclusive) of
// column 0 by comparing records[number], and returns the column (0 or 1)
// that holds the result at the same positions. Runs of width 1, 2, 4, ...
// are merged pairwise from one column into the other, the left run's record
// first when two compare equal (so the sort is stable). Both columns are
// grown to last + 1 positions when shorter. Record numbers index records;
// the caller fills column 0.
int MergeSortIndex(const std::vector<SortRecord>& records, IndexColumns& index, size_t first, size_t last,
                   SortOrder order);

}  // namespace tarvo
