// The block loop of ReadMailLine::CopyRun with 64-byte vectors and byte
// expansion (AVX-512 BW and VBMI2). This file alone is compiled for those
// (mailconv/CMakeLists.txt) and includes nothing another file could share;
// read_mail_line.cpp calls it only where the processor has them.
//
// The tests of each block are those of copy_run::Blocks
// (mailconv/copy_run_blocks.h), with the same result. The output differs
// in how it is made: the places of the CRs in the block's output (each LF
// that passes moves the bytes after it one further on) are worked out as a
// bit mask, and the block's bytes are spread around them by expansion, the
// first 64 output bytes from the block, the rest from the block's unused
// bytes loaded again. Reads stay below q + 128, stores below o + 128.
#if defined(__AVX512BW__) && defined(__AVX512VBMI2__) && defined(__BMI2__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "mailconv/copy_run_blocks.h"

namespace tarvo {

copy_run::Result CopyRunBlocksAvx512(const char* const begin, const char* const end, size_t max, char stop,
                                     bool stop_empty, char* o, char* const limit) {
  using copy_run::kReadReach;
  using copy_run::kStoreReach;
  const __m512i lf_bytes = _mm512_set1_epi8('\n');
  const __m512i blank_bytes = _mm512_set1_epi8(' ');
  const __m512i cr_bytes = _mm512_set1_epi8('\r');
  const __m512i stop_bytes = _mm512_set1_epi8(stop);
  const __m512i control_bytes = _mm512_set1_epi8('\x01');
  copy_run::RunPlace place{begin, o, o};
  for (const char* q = begin; end - q >= kReadReach && limit - place.o >= kStoreReach; q += 64) {
    const __m512i block = _mm512_loadu_si512(q);
    const uint64_t lf = _mm512_cmpeq_epi8_mask(block, lf_bytes);
    const uint64_t ends = _mm512_cmpeq_epi8_mask(block, blank_bytes) | _mm512_cmpeq_epi8_mask(block, cr_bytes);
    const uint64_t stops = _mm512_cmpeq_epi8_mask(block, stop_bytes);
    const uint64_t controls = _mm512_cmpeq_epi8_mask(block, control_bytes);
    const copy_run::BlockLines judged =
        copy_run::JudgeBlock(q, place.p, max, stop_empty, lf, ends, stops, controls, place.lf_before, place.end_before);
    const uint64_t passing = judged.passing;
    const bool stopped = judged.stopped;
    if (stopped && passing == 0) return {place.p, place.o_p, true};
    // The CR of the i-th passing LF (from 0) goes to the LF's place + i:
    // with each byte of a half block given two bit places, the second for
    // the byte and the first for a CR where it is an LF, packing the places
    // in use leaves the CRs' places in the output.
    uint64_t cr_low, cr_high;
    {
      const uint64_t even = 0x5555555555555555ULL;
      const uint64_t lf0 = _pdep_u64(passing & 0xFFFFFFFFULL, even);
      const uint64_t lf1 = _pdep_u64(passing >> 32, even);
      const uint64_t c0 = _pext_u64(lf0, lf0 | ~even);
      const uint64_t c1 = _pext_u64(lf1, lf1 | ~even);
      const int len0 = 32 + __builtin_popcountll(passing & 0xFFFFFFFFULL);  // 32 to 64
      const unsigned __int128 cr = static_cast<unsigned __int128>(c0) | (static_cast<unsigned __int128>(c1) << len0);
      cr_low = static_cast<uint64_t>(cr);
      cr_high = static_cast<uint64_t>(cr >> 64);
    }
    char* const o_block = place.o;
    _mm512_storeu_si512(o_block, _mm512_mask_expand_epi8(cr_bytes, ~cr_low, block));
    const int used = 64 - __builtin_popcountll(cr_low);
    __m512i rest = _mm512_loadu_si512(q + used);
    // Kept in a register: an expansion that reads memory itself is far
    // slower on some processors (AMD Zen 4).
    __asm__("" : "+v"(rest));
    _mm512_storeu_si512(o_block + 64, _mm512_mask_expand_epi8(cr_bytes, ~cr_high, rest));
    copy_run::PassBlock(q, passing, lf, ends, place);
    if (stopped) return {place.p, place.o_p, true};
  }
  return {place.p, place.o_p, false};
}

}  // namespace tarvo
#endif
