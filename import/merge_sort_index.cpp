#include "import/merge_sort_index.h"

#include <algorithm>

namespace tarvo {

uint64_t SortRecord::key() const {
  uint64_t key = 0;
  for (size_t i = 0; i < kKeySize; ++i) key = (key << 8) | static_cast<uint8_t>(bytes[kKeyOffset + i]);
  return key;
}

void SortRecord::set_key(uint64_t key) {
  for (size_t i = kKeySize; i-- > 0;) {
    bytes[kKeyOffset + i] = static_cast<char>(key & 0xff);
    key >>= 8;
  }
}

namespace {

// Bytes from..86 of two records compared eight at a time, most significant
// byte first, as memcmp would.
inline int CompareFrom(const char* a, const char* b, size_t from) {
  size_t i = from;
  for (; i + 8 <= SortRecord::kSize; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
  }
  return std::memcmp(a + i, b + i, SortRecord::kSize - i);
}

}  // namespace

int CompareSortRecords(const SortRecord& a, const SortRecord& b, SortOrder order) {
  // Subject and key stand next to each other, so "S" is one comparison of
  // 78 bytes.
  size_t from = order == SortOrder::kSubjectKey ? SortRecord::kSubjectOffset : SortRecord::kKeyOffset;
  return CompareFrom(a.bytes.data(), b.bytes.data(), from);
}

int MergeSortIndex(const std::vector<SortRecord>& records, IndexColumns& index, size_t first, size_t last,
                   SortOrder order) {
  for (auto& column : index.column) {
    if (column.size() < last + 1) column.resize(last + 1);
  }
  int from = 0;
  if (last <= first) return from;
  const size_t count = last - first + 1;
  for (size_t width = 1; width < count; width *= 2) {
    const std::vector<uint32_t>& in = index.column[from];
    std::vector<uint32_t>& out = index.column[1 - from];
    for (size_t left = first; left <= last; left += 2 * width) {
      size_t middle = std::min(left + width, last + 1);  // start of the right run
      size_t end = std::min(left + 2 * width, last + 1);
      size_t i = left, j = middle, k = left;
      while (i < middle && j < end) {
        // The left run's record goes first when the two compare equal.
        if (CompareSortRecords(records[in[j]], records[in[i]], order) < 0) {
          out[k++] = in[j++];
        } else {
          out[k++] = in[i++];
        }
      }
      while (i < middle) out[k++] = in[i++];
      while (j < end) out[k++] = in[j++];
    }
    from = 1 - from;
  }
  return from;
}

}  // namespace tarvo
