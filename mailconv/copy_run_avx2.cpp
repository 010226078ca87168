// The block loop of ReadMailLine::CopyRun with 32-byte vectors. This file
// alone is compiled for AVX2 (mailconv/CMakeLists.txt) and includes nothing
// that another file could share, so no code built for AVX2 runs on a
// processor without it: read_mail_line.cpp calls CopyRunBlocksAvx2 only
// where the processor has it.
#if defined(__AVX2__)
#include <immintrin.h>

#include "mailconv/copy_run_blocks.h"

namespace tarvo {
namespace {

struct Avx2Lanes {
  struct Block {
    __m256i low, high;
  };
  static Block Load(const char* q) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32))};
  }
  static uint64_t Bits(__m256i low, __m256i high) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }
  static void Masks(const Block& b, char stop, uint64_t* lf, uint64_t* ends, uint64_t* stops, uint64_t* controls) {
    const __m256i lf_bytes = _mm256_set1_epi8('\n');
    const __m256i blank_bytes = _mm256_set1_epi8(' ');
    const __m256i cr_bytes = _mm256_set1_epi8('\r');
    const __m256i stop_bytes = _mm256_set1_epi8(stop);
    const __m256i control_bytes = _mm256_set1_epi8('\x01');
    *lf = Bits(_mm256_cmpeq_epi8(b.low, lf_bytes), _mm256_cmpeq_epi8(b.high, lf_bytes));
    *ends = Bits(_mm256_or_si256(_mm256_cmpeq_epi8(b.low, blank_bytes), _mm256_cmpeq_epi8(b.low, cr_bytes)),
                 _mm256_or_si256(_mm256_cmpeq_epi8(b.high, blank_bytes), _mm256_cmpeq_epi8(b.high, cr_bytes)));
    *stops = Bits(_mm256_cmpeq_epi8(b.low, stop_bytes), _mm256_cmpeq_epi8(b.high, stop_bytes));
    *controls = Bits(_mm256_cmpeq_epi8(b.low, control_bytes), _mm256_cmpeq_epi8(b.high, control_bytes));
  }
  static void Store(char* o, const Block& b) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), b.low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), b.high);
  }
  static void Copy64(char* o, const char* q) { Store(o, Load(q)); }
};

}  // namespace

copy_run::Result CopyRunBlocksAvx2(const char* begin, const char* end, size_t max, char stop, bool stop_empty,
                                   char* o, char* limit) {
  return copy_run::Blocks<Avx2Lanes>(begin, end, max, stop, stop_empty, o, limit);
}

}  // namespace tarvo
#endif
