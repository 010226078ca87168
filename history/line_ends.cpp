#include "history/line_ends.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {

uint64_t CountLineEndsPortable(const char* data, size_t size) {
  // Eight bytes at a time: a byte of x = word ^ LF-pattern is zero exactly
  // where the word holds an LF; the flags of up to 255 words fit in each
  // byte lane before they are summed.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = kOnes * 0x7f;
  uint64_t total = 0;
  size_t i = 0;
  while (size - i >= 8) {
    size_t words = (size - i) / 8;
    if (words > 255) words = 255;
    uint64_t lanes = 0;
    for (size_t k = 0; k < words; ++k, i += 8) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      uint64_t x = word ^ (kOnes * '\n');
      uint64_t nonzero = ((x & kLow7) + kLow7) | x;
      lanes += (~nonzero >> 7) & kOnes;
    }
    // Pairs of byte lanes into 16-bit lanes (at most 510 each), then their
    // sum (at most 2040) from the top 16 bits of one multiplication.
    constexpr uint64_t kEvenBytes = 0x00ff00ff00ff00ffull;
    uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
    total += (pairs * 0x0001000100010001ull) >> 48;
  }
  for (; i < size; ++i) total += data[i] == '\n' ? 1 : 0;
  return total;
}

uint64_t CountLineEnds(const char* data, size_t size) {
#if defined(__SSE2__)
  // Each compare gives 0xff (-1) per LF lane; subtracting it counts up one
  // byte lane, and a lane holds at most 255 before it is summed.
  uint64_t total = 0;
  size_t i = 0;
  const __m128i lf = _mm_set1_epi8('\n');
  while (size - i >= 16) {
    size_t blocks = (size - i) / 16;
    if (blocks > 255) blocks = 255;
    __m128i lanes = _mm_setzero_si128();
    for (size_t k = 0; k < blocks; ++k, i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    total += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  return total + CountLineEndsPortable(data + i, size - i);
#else
  return CountLineEndsPortable(data, size);
#endif
}

size_t FindLineEndFromBack(const char* data, size_t size, uint64_t n) {
  if (n == 0) return size;
  for (size_t i = size; i > 0; --i) {
    if (data[i - 1] == '\n' && --n == 0) return i - 1;
  }
  return size;
}

}  // namespace tarvo
