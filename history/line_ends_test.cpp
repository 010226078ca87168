/*
 * Checks both LF counters against a byte-by-byte count over one buffer, and the backward search on
 * a string short enough to verify by hand. The fixed seed gives every run the same bytes, so a
 * mismatch can be repeated.
 */
#include "history/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarvo {
namespace {

uint64_t PlainCount(const std::string& text, size_t begin, size_t size) {
  uint64_t n = 0;
  for (size_t i = begin; i < begin + size; ++i) n += text[i] == '\n';
  return n;
}

TEST(LineEndsTest, CountMatchesAPlainCountAtEveryAlignmentAndLength) {
  std::mt19937 random(11);
  std::string text(20000, 'x');
  // Dense and sparse stretches, 0xff and 0x8a bytes (near LF in the bit
  // tricks) and long runs that fill a byte lane past 255.
  for (size_t i = 0; i < 4096; ++i) text[i] = "\n\xff\x8a\x0b\x09"[random() % 5];
  // A vector round covers 255 * 16 = 4080 bytes. From begin 0 the third one spans bytes 8160 to
  // 12239, all LF, so every lane reaches exactly 255.
  for (size_t i = 4096; i < 14096; ++i) text[i] = '\n';
  for (size_t i = 14096; i < text.size(); ++i) text[i] = random() % 37 == 0 ? '\n' : static_cast<char>(random());
  for (size_t begin : {0u, 1u, 3u, 7u, 8u, 15u, 16u, 17u}) {
    // 4079 falls one byte short of a full vector round, 4080 fills it, and 4096 needs one more
    // block.
    for (size_t size : {0u, 1u, 7u, 8u, 15u, 16u, 31u, 4079u, 4080u, 4096u, 19983u}) {
      if (begin + size > text.size()) continue;
      EXPECT_EQ(CountLineEnds(text.data() + begin, size), PlainCount(text, begin, size))
          << "begin " << begin << " size " << size;
      EXPECT_EQ(CountLineEndsPortable(text.data() + begin, size), PlainCount(text, begin, size))
          << "begin " << begin << " size " << size;
    }
  }
  EXPECT_EQ(CountLineEnds(text.data(), text.size()), PlainCount(text, 0, text.size()));
  EXPECT_EQ(CountLineEndsPortable(text.data(), text.size()), PlainCount(text, 0, text.size()));
}

TEST(LineEndsTest, FindFromBack) {
  // The LFs stand at 1, 4 and 5, two of them adjacent; n = 4 and n = 0 both give the size, 7.
  const std::string text = "a\nbb\n\nc";
  EXPECT_EQ(FindLineEndFromBack(text.data(), text.size(), 1), 5u);
  EXPECT_EQ(FindLineEndFromBack(text.data(), text.size(), 2), 4u);
  EXPECT_EQ(FindLineEndFromBack(text.data(), text.size(), 3), 1u);
  EXPECT_EQ(FindLineEndFromBack(text.data(), text.size(), 4), text.size());
  EXPECT_EQ(FindLineEndFromBack(text.data(), text.size(), 0), text.size());
}

}  // namespace
}  // namespace tarvo
