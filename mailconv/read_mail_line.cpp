#include "mailconv/read_mail_line.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {
namespace {

// Bytes read at a time: a few large reads for a whole mailbox.
constexpr size_t kChunk = 1024 * 1024;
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
  // The LFs of 64 bytes at a time as one bit mask. A block that holds a
  // control-A is left to the exact loop below.
  const __m128i lf_bytes = _mm_set1_epi8('\n');
  const __m128i control_bytes = _mm_set1_epi8(kControlA);
  for (const char* q = begin; !stopped && end - q >= 64; q += 64) {
    uint64_t mask = 0;
    int controls = 0;
    for (int k = 0; k < 4; ++k) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf_bytes))))
              << (16 * k);
      controls |= _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, control_bytes));
    }
    if (controls != 0) break;
    for (; mask != 0; mask &= mask - 1) {
      const char* lf = q + __builtin_ctzll(mask);
      if (!RunLine(p, lf, max, stop, stop_empty)) {
        stopped = true;
        break;
      }
      p = lf + 1;
    }
    if (!stopped && static_cast<size_t>(q + 64 - p) > max) stopped = true;  // a line longer than max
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

}  // namespace tarvo
