#include "mailconv/batch_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "mailconv/batch_appender.h"
#include "mailconv/mail_test_support.h"

namespace tarvo {
namespace {

// Counts checked leniently (not ten digits) are torn only when the batch
// ends inside a line; an article short of nothing but its last line end is
// whole.
TEST(BatchTail, CarelessCountsAreNotTears) {
  const struct {
    std::string tail;
    bool torn;
  } cases[] = {
      {"#! rnews 60\nab\n", false},          {"#! rnews 60\nab", true},
      {"#! rnews 3\nab", false},              {"#! rnews 3\nab\r", false},
      {"#! rnews 4\nab", true},               {"#! rnews 0000000060\nab\n", true},
      {"#! rnews 0000000003\nab", false},     {"#! rnews 9", true},
      {"#! rnews 9\n", true},                 {"#! rnews 0000000009\r\n", true},
  };
  for (const auto& c : cases) {
    mail_test::MailFixture f;
    f.dir.Write("B", "#! rnews 2\nx\n" + c.tail);
    int number = f.program.files.Open("C:\\B", FileMode::kInput);
    TornTail tail = FindTornTail(f.program.files[number]);
    EXPECT_EQ(tail.torn, c.torn) << c.tail;
    if (c.torn) {
      EXPECT_EQ(tail.at, 13u);
    }
    f.program.files.Close(number);
  }
}

TEST(BatchTail, PromisedCounts) {
  const struct {
    const char* line;
    uint64_t count;
  } cases[] = {
      {"#! rnews 0000000057", 57}, {"#! rnews 057", 57},        {"#! rnews 57   ", 57},
      {"#! rnews 0000000000", 0},  {"#! rnews", 0},             {"#! rnews ", 0},
      {"#! rnews 12x", 0},         {"#! rnews  12", 0},         {"#! rnewsy 12", 0},
      {"#!rnews 12", 0},           {"#! rnews 9999999999", 9999999999ULL},
      {"#! rnews 1234567890123456789", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PromisedCount(c.line), c.count) << c.line;
}

// Each CR LF counts one byte, a CR anywhere else one byte of its own; the
// count stops once it has reached what is enough.
TEST(BatchTail, CountedLengths) {
  const struct {
    std::string bytes;
    uint64_t counted;
  } cases[] = {
      {"ab\r\ncd\r\n", 6}, {"ab\ncd\n", 6}, {"a\rb\r\n", 4},  {"a\r\r\n", 3},
      {"abc\r", 4},        {"\r\n\r\n", 2}, {"", 0},          {"x", 1},
  };
  for (const auto& c : cases) {
    mail_test::MailFixture f;
    f.dir.Write("B", "#! rnews 1\n" + c.bytes);
    int number = f.program.files.Open("C:\\B", FileMode::kInput);
    EXPECT_EQ(CountedLength(f.program.files[number], 11, 1000), c.counted) << c.bytes;
    f.program.files.Close(number);
  }
  mail_test::MailFixture f;
  f.dir.Write("B", std::string(300000, 'x'));
  int number = f.program.files.Open("C:\\B", FileMode::kInput);
  EXPECT_LT(CountedLength(f.program.files[number], 0, 10), 300000u);
  EXPECT_EQ(CountedLength(f.program.files[number], 0, 1000000), 300000u);
}

// The last count line is found wherever it falls among the 64 KiB blocks
// read back from the end, and only at the start of a line. (Ten digits:
// an exact count, torn though the batch ends with a line end.)
TEST(BatchTail, FindsTheLastCountLineAcrossBlocks) {
  for (size_t before : {size_t{0}, size_t{65530}, size_t{65536 - 3}, size_t{200000}}) {
    for (size_t after : {size_t{0}, size_t{10}, size_t{65536}, size_t{150000}}) {
      SCOPED_TRACE(testing::Message() << before << " " << after);
      mail_test::MailFixture f;
      std::string head = before ? std::string(before - 1, 'h') + "\n" : "";
      std::string body = std::string(after, 'b') + "x#! rnews 5 not at a line start\n";
      std::string bytes = head + "#! rnews " + CountDigits(body.size() + 1) + "\n" + body;
      f.dir.Write("B", bytes);
      int number = f.program.files.Open("C:\\B", FileMode::kInput);
      TornTail tail = FindTornTail(f.program.files[number]);
      EXPECT_TRUE(tail.torn);
      EXPECT_EQ(tail.at, head.size());
      EXPECT_EQ(tail.promised, body.size() + 1);
      EXPECT_EQ(tail.held, body.size());
      f.program.files.Close(number);
    }
  }
}

}  // namespace
}  // namespace tarvo
