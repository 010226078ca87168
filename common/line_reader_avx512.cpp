// The body line scan with 64-byte vectors and mask registers. This file
// alone is compiled for AVX-512BW (common/CMakeLists.txt) and includes
// nothing another file could share, so no code built for AVX-512 runs on a
// processor without it: line_reader.cpp calls it only where the processor
// has AVX-512BW.
#if defined(__AVX512BW__)
#include <immintrin.h>

#include "common/verbatim_blocks.h"

namespace tarvo::verbatim {
namespace {

struct Avx512Lanes {
  static void Masks(const char* q, char stop, uint64_t* lf, uint64_t* ends, uint64_t* stops) {
    const __m512i block = _mm512_loadu_si512(q);
    *lf = _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('\n'));
    *ends =
        _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(' ')) | _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('\r'));
    *stops = _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(stop));
  }
};

}  // namespace

Result BlocksAvx512(const char* begin, const char* end, size_t limit, char stop) {
  return Blocks<Avx512Lanes>(begin, end, limit, stop);
}

}  // namespace tarvo::verbatim
#endif
