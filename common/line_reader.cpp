#include "common/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {
namespace {

constexpr size_t kChunk = 256 * 1024;

}  // namespace

void LineReader::Init(DosFile& file) {
  file_ = &file;
  length_ = file.Length();
  offset_ = 0;
  size_ = 0;
  buffer_offset_ = 0;
  exhausted_ = false;
}

// Makes the buffer start at offset_ and hold at least kChunk bytes when the
// file has them. False when nothing is left.
bool LineReader::Fill() {
  uint64_t have_end = buffer_offset_ + size_;
  if (offset_ > buffer_offset_) {
    size_t drop = static_cast<size_t>(std::min<uint64_t>(offset_ - buffer_offset_, size_));
    if (drop > 0 && drop < size_) std::memmove(buffer_.get(), buffer_.get() + drop, size_ - drop);
    size_ -= drop;
    buffer_offset_ += drop;
  }
  if (have_end < length_) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, length_ - have_end));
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
  }
  return buffer_offset_ + size_ > offset_;
}

bool LineReader::Next(size_t limit, std::string* line) {
  std::string_view view;
  bool more = NextView(limit, &view);
  line->assign(view);
  return more;
}

namespace {

// Whether the line [p, lf) comes back unchanged: see NextVerbatimLines.
inline bool Verbatim(const char* p, const char* lf, size_t limit, char stop) {
  if (static_cast<size_t>(lf - p) > limit) return false;
  return lf == p || (p[0] != stop && lf[-1] != ' ' && lf[-1] != '\r');
}

}  // namespace

std::string_view LineReader::NextVerbatimLines(size_t limit, char stop) {
  if (exhausted_ || file_ == nullptr || limit < 1 || limit >= SIZE_MAX / 2 || offset_ < buffer_offset_ ||
      offset_ - buffer_offset_ >= size_) {
    return {};
  }
  const char* const begin = buffer_.get() + (offset_ - buffer_offset_);
  const char* const end = buffer_.get() + size_;
  const char* p = begin;  // the start of the next line
  bool stopped = false;
#if defined(__SSE2__)
  // 64 bytes at a time as bit masks: the LFs, the blanks and CRs, and the
  // stop bytes. A block whose lines all come back unchanged (no LF after a
  // blank or CR, no stop byte after an LF, no line longer than limit, and
  // the current line not starting with stop) is passed at once; any other
  // block is looked at line by line.
  const __m128i lf_bytes = _mm_set1_epi8('\n');
  const __m128i blank_bytes = _mm_set1_epi8(' ');
  const __m128i cr_bytes = _mm_set1_epi8('\r');
  const __m128i stop_bytes = _mm_set1_epi8(stop);
  for (const char* q = begin; !stopped && end - q >= 64; q += 64) {
    uint64_t mask = 0, ends = 0, stops = 0;
    for (int k = 0; k < 4; ++k) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      const auto bits = [&](__m128i v) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))) << (16 * k);
      };
      mask |= bits(_mm_cmpeq_epi8(chunk, lf_bytes));
      ends |= bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, blank_bytes), _mm_cmpeq_epi8(chunk, cr_bytes)));
      stops |= bits(_mm_cmpeq_epi8(chunk, stop_bytes));
    }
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
        if (!Verbatim(p, lf, limit, stop)) {
          stopped = true;
          break;
        }
        p = lf + 1;
      }
    }
    if (!stopped && static_cast<size_t>(q + 64 - p) > limit) stopped = true;  // a line longer than limit
  }
#endif
  while (!stopped && p < end) {
    size_t scan = std::min<size_t>(static_cast<size_t>(end - p), limit + 1);
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', scan));
    if (lf == nullptr || !Verbatim(p, lf, limit, stop)) break;
    p = lf + 1;
  }
  offset_ += static_cast<uint64_t>(p - begin);
  return std::string_view(begin, static_cast<size_t>(p - begin));
}

bool LineReader::NextViewSlow(size_t limit, std::string_view* line) {
  if (exhausted_ || file_ == nullptr) {
    exhausted_ = true;
    *line = kEndMarker;
    return false;
  }
  // A piece holds at least one byte, so a limit of 0 cannot stall a
  // caller's loop; limit + 1 below must not wrap.
  limit = std::clamp<size_t>(limit, 1, SIZE_MAX / 2);
  // Look for the LF within limit + 1 bytes: a line longer than that is cut
  // anyway, so no search runs further than that.
  for (;;) {
    size_t start = static_cast<size_t>(offset_ - buffer_offset_);
    size_t avail = size_ - std::min(start, size_);
    const char* p = buffer_.get() + std::min(start, size_);
    size_t scan = std::min(avail, limit + 1);
    const char* lf = avail ? static_cast<const char*>(std::memchr(p, '\n', scan)) : nullptr;
    bool at_file_end = buffer_offset_ + size_ >= length_;
    if (lf == nullptr && scan < limit + 1 && !at_file_end) {
      Fill();  // need more bytes to decide
      continue;
    }
    size_t len;
    if (lf != nullptr) {
      len = static_cast<size_t>(lf - p);  // at most limit: scan stops at limit + 1
      offset_ += len + 1;
      // Drop the CR before the LF only when it is the line's first CR.
      if (len > 0 && p[len - 1] == '\r' && std::memchr(p, '\r', len) == p + len - 1) --len;
    } else if (avail > limit) {  // too long: a piece of limit bytes
      len = limit;
      offset_ += limit;
    } else {
      // No LF before the end of the file: the rest is the last line.
      len = avail;
      offset_ += avail;
      exhausted_ = true;
    }
    while (len > 0 && p[len - 1] == ' ') --len;
    *line = std::string_view(p, len);
    return true;
  }
}

}  // namespace tarvo
