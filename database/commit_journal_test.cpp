/*
 * Checks Crc32 against well-known check values and against a plain bit-by-bit reference.
 */
#include "database/commit_journal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarvo {
namespace {

// The CRC-32 of zlib and PKZIP, one bit at a time.
uint32_t BitwiseCrc32(std::string_view bytes, uint32_t crc) {
  crc = ~crc;
  for (char ch : bytes) {
    crc ^= static_cast<uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

TEST(Crc32Test, KnownValues) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32Test, AgreesWithBitwiseAtEveryLengthAndStartAndWhenChained) {
  // The fixed seed makes a failure repeatable. Lengths from 0 up reach the eight-byte loop with
  // every tail of 0 to 7 bytes, and the nine starts shift the data's alignment.
  std::mt19937 random(7);
  std::string bytes(300, '\0');
  for (char& ch : bytes) ch = static_cast<char>(random());
  for (size_t start = 0; start < 9; ++start) {
    for (size_t length = 0; start + length <= bytes.size(); ++length) {
      const std::string_view piece = std::string_view(bytes).substr(start, length);
      ASSERT_EQ(Crc32(piece), BitwiseCrc32(piece, 0)) << start << " " << length;
    }
  }
  const std::string_view all(bytes);
  // 123 is 15 * 8 + 3, so the first call ends in a three-byte tail and the join falls off an
  // eight-byte boundary.
  EXPECT_EQ(Crc32(all.substr(123), Crc32(all.substr(0, 123))), Crc32(all));
}

}  // namespace
}  // namespace tarvo
