#include "mailconv/read_mail_line.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mailconv/copy_run_blocks.h"

namespace tarvo {
namespace {

// Bytes read at a time: a few large reads for a whole mailbox, each large
// enough (DosFile's window) to go from the file to this buffer directly.
constexpr size_t kChunk = 256 * 1024;
constexpr char kControlA = '\x01';

// Whether the line [p, lf) comes back from Next unchanged and may join a
// run: see NextRun. Control-A bytes are tested by the callers.
inline bool RunLine(const char* p, const char* lf, size_t max, char stop, bool stop_empty) {
  if (static_cast<size_t>(lf - p) > max) return false;
  if (lf == p) return !stop_empty;
  return p[0] != stop && lf[-1] != ' ' && lf[-1] != '\r';
}

}  // namespace

void ReadMailLine::Init(DosFile& file) {
  file_ = &file;
  length_ = file.Length();
  offset_ = 0;
  size_ = 0;
  at_ = 0;
  exhausted_ = false;
}

bool ReadMailLine::Fill() {
  if (at_ > 0) {
    if (at_ < size_) std::memmove(buffer_.get(), buffer_.get() + at_, size_ - at_);
    offset_ += at_;
    size_ -= at_;
    at_ = 0;
  }
  const uint64_t have_end = offset_ + size_;
  if (have_end >= length_) return false;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, length_ - have_end));
  if (size_ + want > capacity_) {
    size_t capacity = std::max(size_ + want, kChunk);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ > 0) std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  }
  size_t got = file_->ReadAt(have_end, buffer_.get() + size_, want);
  size_ += got;
  if (got < want) length_ = have_end + got;  // the file shrank under us
  return got > 0;
}

bool ReadMailLine::NextSlow(size_t max, std::string_view* line) {
  if (exhausted_ || file_ == nullptr) {
    exhausted_ = true;
    *line = kEndMarker;
    return false;
  }
  // A piece holds at least one byte, so a limit of 0 cannot stall a
  // caller's loop; max + 1 below must not wrap.
  max = std::clamp<size_t>(max, 1, kMostLimit);
  for (;;) {
    const size_t avail = size_ - at_;
    const char* p = buffer_.get() + at_;
    const size_t scan = std::min(avail, max + 1);
    const char* lf = avail ? static_cast<const char*>(std::memchr(p, '\n', scan)) : nullptr;
    if (lf == nullptr && scan < max + 1 && offset_ + size_ < length_) {
      Fill();  // more bytes are needed to decide
      continue;
    }
    size_t len;
    if (lf != nullptr) {
      len = static_cast<size_t>(lf - p);
      at_ += len + 1;
      // Drop the CR before the LF only when it is the line's first CR.
      if (len > 0 && p[len - 1] == '\r' && std::memchr(p, '\r', len) == p + len - 1) --len;
    } else if (avail > max) {  // too long: a piece of max bytes
      len = max;
      at_ += max;
    } else {  // no LF before the end of the file: the rest is the last line
      len = avail;
      at_ += avail;
      exhausted_ = true;
    }
    while (len > 0 && p[len - 1] == ' ') --len;
    *line = std::string_view(p, len);
    return true;
  }
}

std::string_view ReadMailLine::NextRun(size_t max, char stop, bool stop_empty) {
  if (exhausted_ || at_ >= size_ || max < 1 || max >= kMostLimit) return {};
  const char* const begin = buffer_.get() + at_;
  const char* const end = buffer_.get() + size_;
  const char* p = begin;  // the start of the next line
  bool stopped = false;
#if defined(__SSE2__)
  // 64 bytes at a time, every test as a bit mask: the LFs, the line starts
  // (the byte after an LF), and the bytes that keep a line out of a run.
  // Lines inside a block are shorter than 64 bytes, so only the line that
  // each block's first LF ends can be longer than max.
  if (max >= 64) {
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    const __m128i blank_bytes = _mm_set1_epi8(' ');
    const __m128i cr_bytes = _mm_set1_epi8('\r');
    const __m128i stop_bytes = _mm_set1_epi8(stop);
    const __m128i control_bytes = _mm_set1_epi8(kControlA);
    uint64_t lf_before = 1;   // the run begins at a line start
    uint64_t end_before = 0;  // the byte before the block is a blank or CR
    for (const char* q = begin; end - q >= 64; q += 64) {
      uint64_t lf = 0, ends = 0, stops = 0, controls = 0;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
        auto bits = [&](__m128i eq) {
          return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(eq))) << (16 * k);
        };
        lf |= bits(_mm_cmpeq_epi8(chunk, lf_bytes));
        ends |= bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, blank_bytes), _mm_cmpeq_epi8(chunk, cr_bytes)));
        stops |= bits(_mm_cmpeq_epi8(chunk, stop_bytes));
        controls |= bits(_mm_cmpeq_epi8(chunk, control_bytes));
      }
      if (lf != 0 ? static_cast<size_t>(q + __builtin_ctzll(lf) - p) > max : static_cast<size_t>(q + 64 - p) > max) {
        stopped = true;  // the line from p is too long
        break;
      }
      const uint64_t starts = (lf << 1) | lf_before;
      const uint64_t bad_start = starts & (stops | (stop_empty ? lf : 0));
      const uint64_t bad_inside = (lf & ((ends << 1) | end_before)) | controls;
      if ((bad_start | bad_inside) != 0) {
        const int first_start = bad_start != 0 ? __builtin_ctzll(bad_start) : 64;
        const int first_inside = bad_inside != 0 ? __builtin_ctzll(bad_inside) : 64;
        if (first_start <= first_inside) {
          p = q + first_start;  // a line start
        } else {
          // The start of the line that holds the fault: after the last LF
          // before it, or p when this block has none before it.
          const uint64_t before = lf & ((uint64_t{1} << first_inside) - 1);
          if (before != 0) p = q + (63 - __builtin_clzll(before)) + 1;
        }
        stopped = true;
        break;
      }
      if (lf != 0) p = q + (63 - __builtin_clzll(lf)) + 1;
      lf_before = lf >> 63;
      end_before = ends >> 63;
    }
  }
#endif
  while (!stopped && p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::min<size_t>(end - p, max + 1)));
    if (lf == nullptr || !RunLine(p, lf, max, stop, stop_empty) || std::memchr(p, kControlA, lf - p) != nullptr) {
      break;
    }
    p = lf + 1;
  }
  at_ += static_cast<size_t>(p - begin);
  return std::string_view(begin, static_cast<size_t>(p - begin));
}

#if defined(__SSE2__)
namespace {

struct Sse2Lanes {
  struct Block {
    __m128i chunk[4];
  };
  static Block Load(const char* q) {
    Block b;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) b.chunk[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
    return b;
  }
  static void Masks(const Block& b, char stop, uint64_t* lf, uint64_t* ends, uint64_t* stops, uint64_t* controls) {
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    const __m128i blank_bytes = _mm_set1_epi8(' ');
    const __m128i cr_bytes = _mm_set1_epi8('\r');
    const __m128i stop_bytes = _mm_set1_epi8(stop);
    const __m128i control_bytes = _mm_set1_epi8(kControlA);
    *lf = *ends = *stops = *controls = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m128i c = b.chunk[k];
      const int at = 16 * k;
      *lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, lf_bytes)))) << at;
      *ends |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(
                   _mm_or_si128(_mm_cmpeq_epi8(c, blank_bytes), _mm_cmpeq_epi8(c, cr_bytes)))))
               << at;
      *stops |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, stop_bytes)))) << at;
      *controls |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, control_bytes))))
                   << at;
    }
  }
  static void Store(char* o, const Block& b) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k), b.chunk[k]);
  }
  static void Copy64(char* o, const char* q) { Store(o, Load(q)); }
};

#if defined(__x86_64__)
// Where the processor has AVX2, its form of the loop (copy_run_avx2.cpp);
// where it has AVX-512 BW and VBMI2 and BMI2, that form (copy_run_avx512.cpp).
const bool kUseAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool kUseAvx512 =
    (__builtin_cpu_init(),
     __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"));
#endif

}  // namespace

#if defined(__x86_64__)
copy_run::Result CopyRunBlocksSse2(const char* begin, const char* end, size_t max, char stop, bool stop_empty, char* o,
                                   char* limit) {
  return copy_run::Blocks<Sse2Lanes>(begin, end, max, stop, stop_empty, o, limit);
}
bool CopyRunHasAvx2() { return kUseAvx2; }
bool CopyRunHasAvx512() { return kUseAvx512; }
#endif
#endif

size_t ReadMailLine::CopyRun(size_t max, char stop, bool stop_empty, BatchAppender& out) {
  size_t total = 0;
#if defined(__SSE2__)
  constexpr size_t kRoom = 64 * 1024;
  while (!exhausted_ && max >= 64 && max < kMostLimit && size_ - at_ >= static_cast<size_t>(copy_run::kReadReach)) {
    const char* const begin = buffer_.get() + at_;
    const char* const end = buffer_.get() + size_;
    size_t available = 0;
    char* o = out.Room(kRoom, &available);
    copy_run::Result result;
#if defined(__x86_64__)
    if (kUseAvx512) {
      result = CopyRunBlocksAvx512(begin, end, max, stop, stop_empty, o, o + available);
    } else if (kUseAvx2) {
      result = CopyRunBlocksAvx2(begin, end, max, stop, stop_empty, o, o + available);
    } else
#endif
    {
      result = copy_run::Blocks<Sse2Lanes>(begin, end, max, stop, stop_empty, o, o + available);
    }
    const size_t taken = static_cast<size_t>(result.p - begin);
    out.Wrote(result.o_p, taken);
    at_ += taken;
    total += taken;
    // The next line is for Next: nothing more to look at here.
    if (result.ended) return total;
    // Out of room the loop goes on; out of bytes, NextRun takes the lines
    // left in the buffer.
    if (taken == 0) break;
  }
#endif
  const std::string_view run = NextRun(max, stop, stop_empty);
  if (!run.empty()) out.Lines(run);
  return total + run.size();
}

}  // namespace tarvo
