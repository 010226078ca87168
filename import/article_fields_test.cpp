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

}  // namespace
}  // namespace tarvo
