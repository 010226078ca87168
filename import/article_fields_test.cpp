#include "import/article_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

TEST(MakeHeaderTestLineTest, UpperCasesOnlyAToZOfTheFirstBytesThenPadsWithTwelveBlanks) {
  // Every byte value, at every place of a word and past it.
  std::string line;
  for (int c = 0; c < 256; ++c) line += static_cast<char>(c);
  line += line;
  for (size_t bytes : {size_t{0}, size_t{5}, size_t{12}, size_t{13}, size_t{300}, line.size() + 4}) {
    std::string test;
    MakeHeaderTestLine(line, bytes, &test);
    const size_t n = std::min(bytes, line.size());
    std::string want;
    for (size_t i = 0; i < n; ++i) {
      const char c = line[i];
      want += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    want += std::string(12, ' ');
    EXPECT_EQ(test, want) << bytes;
  }
  std::string test;
  MakeHeaderTestLine("subject: Re: hi", 12, &test);
  EXPECT_EQ(test, "SUBJECT: RE:            ");
}

// A line that MayBeFieldLine turns away, whatever its first byte, is one
// that ScanHeaderLine leaves the fields alone for; the four fields' lines
// are let through in either case.
TEST(MayBeFieldLineTest, TurnsAwayOnlyLinesThatSetNoField) {
  for (const char* tail : {"EWSGROUPS: a.b", "TATUS: R", "ESSAGE-ID: <x@y>", "UBJECT: hi"}) {
    for (int b = 0; b < 256; ++b) {
      const std::string line = std::string(1, static_cast<char>(b)) + tail;
      std::string test;
      MakeHeaderTestLine(line, 12, &test);
      ArticleFields fields;
      ScanHeaderLine(line, test, fields);
      const bool set =
          !fields.newsgroups.empty() || fields.status != 'U' || !fields.message_id.empty() || !fields.subject.empty();
      if (set) {
        EXPECT_TRUE(MayBeFieldLine(line)) << line;
      }
      if (b == 'N' || b == 'n' || b == 'S' || b == 's' || b == 'M' || b == 'm') {
        EXPECT_TRUE(MayBeFieldLine(line)) << line;
      } else {
        EXPECT_FALSE(MayBeFieldLine(line)) << line;
      }
    }
  }
  EXPECT_FALSE(MayBeFieldLine(""));
}

}  // namespace
}  // namespace tarvo
