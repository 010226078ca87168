// The block loop of ReadMailLine::CopyRun, for each vector width: included
// by read_mail_line.cpp (SSE2) and copy_run_avx2.cpp (AVX2), each compiling
// its own copy (internal linkage) for its own instruction set.
//
// Blocks of 64 bytes are tested as in ReadMailLine::NextRun and written out
// at once, the lines up to the block's last LF and the start of the next
// line alike; what is written past the last whole line that passed is
// dropped again (only bytes up to the result's p are committed). Each block
// is stored as it stands, then for each LF a CR goes in its place and the
// block from the LF on is stored again a byte further on. Reads stay below
// q + 128, stores below o + 192.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::copy_run {

inline constexpr ptrdiff_t kStoreReach = 192;
inline constexpr ptrdiff_t kReadReach = 128;

struct Result {
  const char* p;  // the start of the first line not taken
  char* o_p;      // where its bytes would go
  // The line from p is no run line (too long, or a test failed); false
  // when the loop ended for want of bytes or room.
  bool ended;
};

namespace {

// The tests of one block at q, whose run so far began at p: which of the
// lines ending in it pass (the bits of their LFs), and whether the run
// stops in it (with nothing passing when the line from p is too long).
// lf_before and end_before tell of the byte before the block (an LF; a
// blank or CR). Every form of the loop judges a block by this.
struct BlockLines {
  uint64_t passing;
  bool stopped;
};

inline BlockLines JudgeBlock(const char* q, const char* p, size_t max, bool stop_empty, uint64_t lf, uint64_t ends,
                             uint64_t stops, uint64_t controls, uint64_t lf_before, uint64_t end_before) {
  if (lf != 0 ? static_cast<size_t>(q + __builtin_ctzll(lf) - p) > max : static_cast<size_t>(q + 64 - p) > max) {
    return {0, true};
  }
  const uint64_t starts = (lf << 1) | lf_before;
  const uint64_t bad_start = starts & (stops | (stop_empty ? lf : 0));
  const uint64_t bad_inside = (lf & ((ends << 1) | end_before)) | controls;
  if ((bad_start | bad_inside) == 0) return {lf, false};
  const int first_start = bad_start != 0 ? __builtin_ctzll(bad_start) : 64;
  const int first_inside = bad_inside != 0 ? __builtin_ctzll(bad_inside) : 64;
  // A bad line start at i: the lines ending before i pass. A fault inside
  // a line at i: the lines ending before i pass as well, the one ending at
  // i (when i is its LF) not.
  const int cut = first_start <= first_inside ? first_start : first_inside;
  return {cut == 0 ? 0 : lf & (~uint64_t{0} >> (64 - cut)), true};
}

// Where the run stands between blocks: the end of its last line that
// passed (p, and o_p where that line's bytes end in the output), where the
// next block's output goes (o), and what the next block needs to know of
// the last byte before it.
struct RunPlace {
  const char* p;
  char* o_p;
  char* o;
  uint64_t lf_before = 1;   // the run begins at a line start
  uint64_t end_before = 0;  // the byte before the block is a blank or CR
};

// Moves place past the block at q, written at place.o with a CR before
// each LF of its passing lines. Every form of the loop moves on by this.
inline void PassBlock(const char* q, uint64_t passing, uint64_t lf, uint64_t ends, RunPlace& place) {
  const int shift = __builtin_popcountll(passing);
  if (passing != 0) {
    const int last = 63 - __builtin_clzll(passing);
    place.p = q + last + 1;
    place.o_p = place.o + last + 1 + shift;
  }
  place.o += 64 + shift;
  place.lf_before = lf >> 63;
  place.end_before = ends >> 63;
}

// Lanes: Block Load(q); void Masks(const Block&, char stop, uint64_t* lf,
// uint64_t* ends (blank or CR), uint64_t* stops, uint64_t* controls);
// void Store(char* o, const Block&); void Copy64(char* o, const char* q).
template <class Lanes>
Result Blocks(const char* const begin, const char* const end, size_t max, char stop, bool stop_empty, char* out,
              char* const limit) {
  RunPlace place{begin, out, out};
  for (const char* q = begin; end - q >= kReadReach && limit - place.o >= kStoreReach; q += 64) {
    const typename Lanes::Block block = Lanes::Load(q);
    uint64_t lf, ends, stops, controls;
    Lanes::Masks(block, stop, &lf, &ends, &stops, &controls);
    const BlockLines judged =
        JudgeBlock(q, place.p, max, stop_empty, lf, ends, stops, controls, place.lf_before, place.end_before);
    const uint64_t passing = judged.passing;
    const bool stopped = judged.stopped;
    if (stopped && passing == 0) return {place.p, place.o_p, true};
    char* const o = place.o;
    Lanes::Store(o, block);
    // The first two LFs are done without a branch: a missing one acts at
    // offset 64, past the block's own bytes, where the next block's stores
    // land anyway (that costs less than a mispredicted loop exit).
    uint64_t mask = passing;
    const int first = mask != 0 ? __builtin_ctzll(mask) : 64;
    mask &= mask - 1;
    const int second = mask != 0 ? __builtin_ctzll(mask) : 64;
    mask &= mask - 1;
    o[first] = '\r';
    Lanes::Copy64(o + first + 1, q + first);
    const int second_shift = passing != 0 ? 1 : 0;
    o[second + second_shift] = '\r';
    Lanes::Copy64(o + second + second_shift + 1, q + second);
    for (int shift = 2; mask != 0; mask &= mask - 1, ++shift) {
      const int at = __builtin_ctzll(mask);
      o[at + shift] = '\r';
      Lanes::Copy64(o + at + shift + 1, q + at);
    }
    PassBlock(q, passing, lf, ends, place);
    if (stopped) return {place.p, place.o_p, true};
  }
  return {place.p, place.o_p, false};
}

}  // namespace
}  // namespace tarvo::copy_run

namespace tarvo {

#if defined(__SSE2__) && defined(__x86_64__)
// The forms of the loop, each with the same results: SSE2 (read_mail_line.cpp),
// AVX2 (copy_run_avx2.cpp) and AVX-512 (copy_run_avx512.cpp), the last two
// to be called only where CopyRunHasAvx2 and CopyRunHasAvx512 say the
// processor has them.
copy_run::Result CopyRunBlocksSse2(const char* begin, const char* end, size_t max, char stop, bool stop_empty, char* o,
                                   char* limit);
copy_run::Result CopyRunBlocksAvx2(const char* begin, const char* end, size_t max, char stop, bool stop_empty, char* o,
                                   char* limit);
copy_run::Result CopyRunBlocksAvx512(const char* begin, const char* end, size_t max, char stop, bool stop_empty,
                                     char* o, char* limit);
bool CopyRunHasAvx2();
bool CopyRunHasAvx512();
#endif

}  // namespace tarvo
