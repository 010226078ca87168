/*
 * Checks the sort keys, the record comparison and the merge sort built on them. Record builds
 * blank-filled records that differ only in subject and key. The sort test draws records from a few
 * subjects and keys, shuffles their numbers into column 0 and expects the order std::stable_sort
 * gives for the same range and comparison.
 */
#include "import/merge_sort_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tarvo {
namespace {

SortRecord Record(std::string_view subject, uint64_t key) {
  SortRecord r;
  r.bytes.fill(' ');
  std::copy(subject.begin(), subject.end(), r.bytes.begin() + SortRecord::kSubjectOffset);
  r.set_key(key);
  return r;
}

TEST(SortRecord, KeyIsBigEndianSoBytesCompareAsNumbers) {
  SortRecord r = Record("x", 0x0102030405060708ull);
  // "\10" is octal for byte 8.
  EXPECT_EQ(std::string(r.bytes.data() + 79, 8), std::string("\1\2\3\4\5\6\7\10", 8));
  EXPECT_EQ(r.key(), 0x0102030405060708ull);
  // 255 ends in the bytes 00 FF and 256 in 01 00, so a least-significant-first layout would
  // reverse this result.
  EXPECT_LT(CompareSortRecords(Record("x", 255), Record("x", 256), SortOrder::kKey), 0);
  EXPECT_LT(CompareSortRecords(Record("x", 0), Record("x", 1), SortOrder::kKey), 0);
  // "S": subject first, then key; "I": key alone.
  EXPECT_GT(CompareSortRecords(Record("b", 1), Record("a", 2), SortOrder::kSubjectKey), 0);
  EXPECT_LT(CompareSortRecords(Record("a", 1), Record("a", 2), SortOrder::kSubjectKey), 0);
  EXPECT_LT(CompareSortRecords(Record("b", 1), Record("a", 2), SortOrder::kKey), 0);
  EXPECT_EQ(CompareSortRecords(Record("b", 7), Record("a", 7), SortOrder::kKey), 0);
}

// The merge sort against std::stable_sort, on sub-ranges of several sizes
// (odd and powers of two), with many equal records so that stability shows.
TEST(MergeSortIndex, StableOnAnyRange) {
  std::mt19937 random(7);
  const size_t sizes[] = {1, 2, 3, 7, 8, 9, 64, 1000, 1001};
  for (SortOrder order : {SortOrder::kSubjectKey, SortOrder::kKey}) {
    for (size_t size : sizes) {
      // Varies the start: size 7 gives positions 2 to 8, size 1000 starts at 0.
      const size_t first = size % 5;
      const size_t last = first + size - 1;
      std::vector<SortRecord> records;
      for (size_t i = 0; i <= last + 3; ++i) {
        // Four letters and three keys allow just 12 distinct records, so larger sizes must hold
        // ties.
        records.push_back(Record(std::string(1, static_cast<char>('a' + random() % 4)), random() % 3));
      }
      IndexColumns index;
      // Record numbers in a shuffled order, so the result cannot be the
      // identity by accident.
      std::vector<uint32_t> numbers(records.size());
      for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<uint32_t>(i);
      std::shuffle(numbers.begin(), numbers.end(), random);
      // A copy, because passes from width 2 on write back into column 0 while numbers must keep
      // the input order.
      index.column[0] = numbers;
      // Each pass swaps columns: size 2 takes one and ends in column 1, size 3 takes two and ends
      // in column 0.
      int column = MergeSortIndex(records, index, first, last, order);
      ASSERT_TRUE(column == 0 || column == 1);

      std::vector<uint32_t> expected(numbers.begin() + first, numbers.begin() + last + 1);
      std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        return CompareSortRecords(records[a], records[b], order) < 0;
      });
      std::vector<uint32_t> got(index.column[column].begin() + first, index.column[column].begin() + last + 1);
      EXPECT_EQ(got, expected) << "size " << size;
    }
  }
}

}  // namespace
}  // namespace tarvo
