/*
 * Checks that entries sharing a subject are placed together, groups in order of first appearance
 * and entries within a group in their original order. The tests build a table of subjects, ask it
 * for each entry's first equal entry, and turn those numbers into places.
 */
#include "import/sort_thread_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

std::string Subject(std::string text) {
  // Cuts as well as pads: the table gets a bare pointer with no length, so the buffer must be
  // exactly 70 bytes.
  text.resize(70, ' ');
  return text;
}

// The places of entries with these subjects, from one table.
std::vector<uint32_t> Places(const std::vector<std::string>& subjects) {
  SubjectTable table(size_t{1} << 20);
  std::vector<uint32_t> first(subjects.size());
  for (size_t i = 0; i < subjects.size(); ++i) {
    std::string padded = Subject(subjects[i]);
    EXPECT_TRUE(table.FirstEntry(padded.data(), SubjectHash(padded.data()), static_cast<uint32_t>(i), &first[i]));
  }
  std::vector<uint32_t> count;
  // Rewrites first in place: x y x z y goes in as 0 1 0 3 1 and comes out as 0 2 1 4 3.
  PlacesFromFirstEntries(first, count);
  return first;
}

TEST(ThreadOrder, PlacesEachEntryAfterEarlierGroups) {
  const std::string s70(70, 's');
  struct Case {
    const char* what;
    std::vector<std::string> subjects;
    std::vector<uint32_t> places;  // by entry number
  } cases[] = {
      {"x y x z y", {"x", "y", "x", "z", "y"}, {0, 2, 1, 4, 3}},
      {"case differs", {"Hello", "hello", "Hello"}, {0, 2, 1}},
      {"blank and NUL subjects", {"", std::string(1, '\0'), "", "a"}, {0, 2, 1, 3}},
      {"cut at 70 bytes", {s70 + "1", s70 + "2"}, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Places(c.subjects), c.places) << c.what;
}

// Many subjects grow the table several times without losing one.
TEST(ThreadOrder, ManyGroups) {
  std::vector<std::string> subjects;
  for (int i = 0; i < 30000; ++i) subjects.push_back("thread " + std::to_string(i % 10000));
  std::vector<uint32_t> places = Places(subjects);
  // Each subject occurs three times, so entry 10001 lands at 1 * 3 + 1 = 4.
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(places[i], static_cast<uint32_t>((i % 10000) * 3 + i / 10000)) << i;
}

TEST(ThreadOrder, TableRefusesBeyondItsBudget) {
  SubjectTable table(64 * 1024);
  bool refused = false;
  uint32_t first = 0;
  for (uint32_t i = 0; i < 2000 && !refused; ++i) {
    std::string padded = Subject("a different subject, number " + std::to_string(i));
    refused = !table.FirstEntry(padded.data(), SubjectHash(padded.data()), i, &first);
    if (!refused) {
      EXPECT_EQ(first, i);
    }
    // Also runs after the refused call, so refusing must not overshoot the budget either.
    EXPECT_LE(table.MemoryUse(), 64u * 1024);
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace tarvo
