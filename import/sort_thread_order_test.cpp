#include "import/sort_thread_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

std::string Subject(std::string text) {
  text.resize(70, ' ');
  return text;
}

std::vector<uint32_t> Places(const std::vector<std::string>& subjects) {
  ThreadOrder order(subjects.size(), size_t{1} << 20);
  for (const std::string& s : subjects) {
    std::string padded = Subject(s);
    EXPECT_TRUE(order.Add(padded.data()));
  }
  return order.TakePlaces();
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

// Many groups grow the table several times without losing one.
TEST(ThreadOrder, ManyGroups) {
  std::vector<std::string> subjects;
  for (int i = 0; i < 30000; ++i) subjects.push_back("thread " + std::to_string(i % 10000));
  std::vector<uint32_t> places = Places(subjects);
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(places[i], static_cast<uint32_t>((i % 10000) * 3 + i / 10000)) << i;
}

TEST(ThreadOrder, RefusesBeyondItsBudget) {
  ThreadOrder order(1000, 64 * 1024);
  bool refused = false;
  for (int i = 0; i < 1000 && !refused; ++i) {
    std::string padded = Subject("a different subject, number " + std::to_string(i));
    refused = !order.Add(padded.data());
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace tarvo
