// The block loop of LineReader::NextVerbatimLines, for each vector width:
// included by line_reader.cpp (SSE2), line_reader_avx2.cpp and
// line_reader_avx512.cpp, each compiling its own copy (internal linkage)
// for its own instruction set.
//
// 64 bytes at a time as bit masks: the LFs, the blanks and CRs, and the
// stop bytes. A block whose lines all come back unchanged (no LF after a
// blank or CR, no stop byte after an LF, no line longer than limit, and the
// current line not starting with stop) is passed at once; any other block
// is looked at line by line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::verbatim {

// Whether the line [p, lf) comes back unchanged: see NextVerbatimLines.
inline bool Verbatim(const char* p, const char* lf, size_t limit, char stop) {
  if (static_cast<size_t>(lf - p) > limit) return false;
  return lf == p || (p[0] != stop && lf[-1] != ' ' && lf[-1] != '\r');
}

struct Result {
  const char* p;  // the start of the first line not taken
  bool stopped;   // a line that does not come back unchanged was met
};

namespace {

// Lanes: static void Masks(const char* q, char stop, uint64_t* lf,
// uint64_t* ends, uint64_t* stops) for the 64 bytes at q.
template <class Lanes>
Result Blocks(const char* const begin, const char* const end, size_t limit, char stop) {
  const char* p = begin;
  for (const char* q = begin; end - q >= 64; q += 64) {
    uint64_t mask = 0, ends = 0, stops = 0;
    Lanes::Masks(q, stop, &mask, &ends, &stops);
    const bool before_is_lf = q == begin || q[-1] == '\n';
    const bool before_ends = q != begin && (q[-1] == ' ' || q[-1] == '\r');
    const uint64_t bad =
        (mask & ((ends << 1) | (before_ends ? 1 : 0))) | (stops & ((mask << 1) | (before_is_lf ? 1 : 0)));
    // Lines inside the block are shorter than 64 bytes: with a limit of 64
    // or more only the line that runs into it can be too long.
    const bool long_line = limit < 64 || (mask != 0 && static_cast<size_t>(q + __builtin_ctzll(mask) - p) > limit);
    if (bad == 0 && !long_line && *p != stop) {
      if (mask != 0) p = q + (63 - __builtin_clzll(mask)) + 1;
    } else {
      for (; mask != 0; mask &= mask - 1) {
        const char* lf = q + __builtin_ctzll(mask);
        if (!Verbatim(p, lf, limit, stop)) return {p, true};
        p = lf + 1;
      }
    }
    if (static_cast<size_t>(q + 64 - p) > limit) return {p, true};  // a line longer than limit
  }
  return {p, false};
}

}  // namespace

// The SSE2 form, and the AVX2 and AVX-512 forms, defined only where the
// build has them; the caller picks one the processor has.
Result BlocksSse2(const char* begin, const char* end, size_t limit, char stop);
Result BlocksAvx2(const char* begin, const char* end, size_t limit, char stop);
Result BlocksAvx512(const char* begin, const char* end, size_t limit, char stop);

}  // namespace tarvo::verbatim
