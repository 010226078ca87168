#include "common/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/verbatim_blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {
void LineReader::Init(DosFile& file) {
  file_ = &file;
  length_ = file.Length();
  offset_ = 0;
  size_ = 0;
  data_ = buffer_.get();
  buffer_offset_ = 0;
  exhausted_ = false;
  if (ahead_) {
    // A read still under way fills the old spare buffer, which its file
    // keeps until then.
    ahead_ = false;
    spare_.reset();
    spare_capacity_ = 0;
  }
}

void LineReader::StartAhead() {
  const uint64_t from = buffer_offset_ + size_;
  if (from >= length_) return;
  if (spare_capacity_ < 2 * kChunk) {
    spare_.reset(new char[2 * kChunk]);
    spare_capacity_ = 2 * kChunk;
  }
  ahead_offset_ = from;
  ahead_size_ = static_cast<size_t>(std::min<uint64_t>(kChunk, length_ - from));
  file_->StartRead(from, spare_, spare_.get() + kChunk, ahead_size_);
  ahead_ = true;
}

// Makes the buffer start at offset_ and hold at least kChunk bytes when the
// file has them. False when nothing is left.
bool LineReader::Fill() {
  uint64_t have_end = buffer_offset_ + size_;
  if (offset_ > buffer_offset_) {
    size_t drop = static_cast<size_t>(std::min<uint64_t>(offset_ - buffer_offset_, size_));
    data_ += drop;
    size_ -= drop;
    buffer_offset_ += drop;
  }
  if (have_end < length_) {
    if (ahead_ && ahead_offset_ == have_end && size_ <= kChunk) {
      // The chunk read ahead lies in spare_ after room for the kept bytes.
      ahead_ = false;  // taken, even when the read failed
      const size_t got = file_->FinishRead();
      char* next = spare_.get() + kChunk;
      if (size_ > 0) std::memcpy(next - size_, data_, size_);
      std::swap(buffer_, spare_);
      std::swap(capacity_, spare_capacity_);
      data_ = next - size_;
      size_ += got;
      if (got < ahead_size_) length_ = have_end + got;  // the file shrank under us
    } else {
      if (ahead_) {
        ahead_ = false;
        file_->FinishRead();  // out of step with the lines kept: read again below
      }
      size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, length_ - have_end));
      if (size_ + want > capacity_) {
        size_t capacity = std::max(size_ + want, 2 * kChunk);
        std::shared_ptr<char[]> bigger(new char[capacity]);
        if (size_ > 0) std::memcpy(bigger.get(), data_, size_);
        buffer_ = std::move(bigger);
        capacity_ = capacity;
      } else if (size_ > 0 && data_ != buffer_.get()) {
        std::memmove(buffer_.get(), data_, size_);
      }
      data_ = buffer_.get();
      size_t got = file_->ReadAt(have_end, data_ + size_, want);
      size_ += got;
      if (got < want) length_ = have_end + got;  // the file shrank under us
    }
    StartAhead();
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

using verbatim::Verbatim;

#if defined(__SSE2__)
struct Sse2Lanes {
  static void Masks(const char* q, char stop, uint64_t* lf, uint64_t* ends, uint64_t* stops) {
    const __m128i lf_bytes = _mm_set1_epi8('\n');
    const __m128i blank_bytes = _mm_set1_epi8(' ');
    const __m128i cr_bytes = _mm_set1_epi8('\r');
    const __m128i stop_bytes = _mm_set1_epi8(stop);
    for (int k = 0; k < 4; ++k) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      const auto bits = [&](__m128i v) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))) << (16 * k);
      };
      *lf |= bits(_mm_cmpeq_epi8(chunk, lf_bytes));
      *ends |= bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, blank_bytes), _mm_cmpeq_epi8(chunk, cr_bytes)));
      *stops |= bits(_mm_cmpeq_epi8(chunk, stop_bytes));
    }
  }
};
#endif

#if defined(TARVO_WIDE_SCANS)
// The widest form of the block loop the processor has.
enum class ScanWidth { kSse2, kAvx2, kAvx512 };
const ScanWidth kScanWidth = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw")) ? ScanWidth::kAvx512
                             : __builtin_cpu_supports("avx2")                           ? ScanWidth::kAvx2
                                                                                        : ScanWidth::kSse2;
#endif

}  // namespace

#if defined(__SSE2__)
verbatim::Result verbatim::BlocksSse2(const char* begin, const char* end, size_t limit, char stop) {
  return Blocks<Sse2Lanes>(begin, end, limit, stop);
}
#endif

std::string_view LineReader::NextVerbatimLines(size_t limit, char stop) {
  if (exhausted_ || file_ == nullptr || limit < 1 || limit >= SIZE_MAX / 2 || offset_ < buffer_offset_ ||
      offset_ - buffer_offset_ >= size_) {
    return {};
  }
  const char* const begin = data_ + (offset_ - buffer_offset_);
  const char* const end = data_ + size_;
  // Whole blocks of 64 bytes first, then the lines that are left.
  verbatim::Result blocks{begin, false};
#if defined(__SSE2__)
#if defined(TARVO_WIDE_SCANS)
  switch (kScanWidth) {
    case ScanWidth::kAvx512: blocks = verbatim::BlocksAvx512(begin, end, limit, stop); break;
    case ScanWidth::kAvx2: blocks = verbatim::BlocksAvx2(begin, end, limit, stop); break;
    default: blocks = verbatim::BlocksSse2(begin, end, limit, stop);
  }
#else
  blocks = verbatim::BlocksSse2(begin, end, limit, stop);
#endif
#endif
  const char* p = blocks.p;  // the start of the next line
  while (!blocks.stopped && p < end) {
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
    const char* p = data_ + std::min(start, size_);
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
