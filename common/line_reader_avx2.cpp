// The body line scan with 32-byte vectors. This file alone is compiled for
// AVX2 (common/CMakeLists.txt) and includes nothing another file could
// share, so no code built for AVX2 runs on a processor without it:
// line_reader.cpp calls it only where the processor has AVX2.
#if defined(__AVX2__)
#include <immintrin.h>

#include "common/verbatim_blocks.h"

namespace tarvo::verbatim {
namespace {

struct Avx2Lanes {
  static uint64_t Bits(__m256i low, __m256i high) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }
  static void Masks(const char* q, char stop, uint64_t* lf, uint64_t* ends, uint64_t* stops) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    const __m256i lf_bytes = _mm256_set1_epi8('\n');
    const __m256i blank_bytes = _mm256_set1_epi8(' ');
    const __m256i cr_bytes = _mm256_set1_epi8('\r');
    const __m256i stop_bytes = _mm256_set1_epi8(stop);
    *lf = Bits(_mm256_cmpeq_epi8(low, lf_bytes), _mm256_cmpeq_epi8(high, lf_bytes));
    *ends = Bits(_mm256_or_si256(_mm256_cmpeq_epi8(low, blank_bytes), _mm256_cmpeq_epi8(low, cr_bytes)),
                 _mm256_or_si256(_mm256_cmpeq_epi8(high, blank_bytes), _mm256_cmpeq_epi8(high, cr_bytes)));
    *stops = Bits(_mm256_cmpeq_epi8(low, stop_bytes), _mm256_cmpeq_epi8(high, stop_bytes));
  }
};

}  // namespace

Result BlocksAvx2(const char* begin, const char* end, size_t limit, char stop) {
  return Blocks<Avx2Lanes>(begin, end, limit, stop);
}

}  // namespace tarvo::verbatim
#endif
