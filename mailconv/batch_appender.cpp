#include "mailconv/batch_appender.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {
namespace {

constexpr uint64_t kMaxCount = 9999999999ULL;
constexpr size_t kDigitsAt = 9;  // the ten digits after "#! rnews "

constexpr size_t kCountPrefixSize = kDigitsAt;                   // "#! rnews "
constexpr size_t kCountLineSize = kCountPlaceholder.size() + 2;  // with its CR LF

}  // namespace

std::string CountDigits(uint64_t count) {
  if (count > kMaxCount) count = kMaxCount;
  std::string digits(10, '0');
  for (size_t i = 10; i-- > 0 && count > 0; count /= 10) digits[i] = static_cast<char>('0' + count % 10);
  return digits;
}

BatchAppender::BatchAppender(DosFile& file, uint64_t start, std::function<void()> after_write)
    : file_(file), after_write_(std::move(after_write)), base_(start), buffer_(new char[kBufferSize]) {}

void BatchAppender::Write(const char* data, size_t size) {
  if (size == 0) return;
  file_.WriteAt(base_, data, size);
  base_ += size;
  if (after_write_) after_write_();
}

void BatchAppender::Reserve(size_t size) {
  if (size <= kBufferSize - size_) {
    // The complete articles go as soon as they reach the next multiple of
    // kWriteSize in the file, up to it: the page cache takes aligned large
    // writes at much less cost, and the bytes still sit in the processor's
    // cache. Such a write may end inside an article (see SafeCut). Each is
    // at least kWriteSize, so that it goes to the file in one piece.
    const size_t complete = in_article_ && !in_pieces_ ? article_at_ : size_;
    const uint64_t aligned = (base_ + complete) / kWriteSize * kWriteSize;
    if (aligned < base_ + kWriteSize) return;
    const size_t n = SafeCut(static_cast<size_t>(aligned - base_));
    if (n < kWriteSize) return;
    const size_t keep = size_ - n;
    Write(buffer_.get(), n);
    if (keep > 0) std::memmove(buffer_.get(), buffer_.get() + n, keep);
    size_ = keep;
    if (in_article_ && !in_pieces_) article_at_ -= n;
    return;
  }
  if (!in_article_ || in_pieces_) {
    Write(buffer_.get(), size_);
    size_ = 0;
  } else {
    // The complete articles in front of this one go first.
    if (article_at_ > 0) {
      const size_t keep = size_ - article_at_;
      Write(buffer_.get(), article_at_);
      std::memmove(buffer_.get(), buffer_.get() + article_at_, keep);
      size_ = keep;
      article_at_ = 0;
    }
    if (size > kBufferSize - size_) {
      // The article fills the buffer alone: it goes in pieces, its count
      // line promising more than any piece until the count is known.
      std::memcpy(buffer_.get(), kCountUnfinished.data(), kCountUnfinished.size());
      count_line_at_ = base_;
      in_pieces_ = true;
      Write(buffer_.get(), size_);
      size_ = 0;
    }
  }
}

size_t BatchAppender::SafeCut(size_t cut) const {
  const char* const buffer = buffer_.get();
  // Not between a CR and its LF: the article then lacks no more than its
  // line end, which the next run writes first.
  if (cut > 0 && buffer[cut - 1] == '\r') --cut;
  // Not inside a count line: a part of one would not be known for one.
  const size_t from = cut > kCountLineSize ? cut - kCountLineSize + 1 : 0;
  for (size_t s = from; s < cut; ++s) {
    if ((s == 0 || buffer[s - 1] == '\n') && size_ - s >= kCountPrefixSize &&
        std::memcmp(buffer + s, kCountPlaceholder.data(), kCountPrefixSize) == 0) {
      return s;
    }
  }
  return cut;
}

void BatchAppender::WriteLine(std::string_view text) {
  Reserve(text.size() + 2);
  if (text.size() + 2 > kBufferSize) {
    Write(text.data(), text.size());
    Write("\r\n", 2);
    return;
  }
  std::memcpy(buffer_.get() + size_, text.data(), text.size());
  std::memcpy(buffer_.get() + size_ + text.size(), "\r\n", 2);
  size_ += text.size() + 2;
}

void BatchAppender::WriteLf() {
  Reserve(1);
  buffer_[size_++] = '\n';
}

void BatchAppender::StartArticle() {
  Reserve(kCountPlaceholder.size() + 2);
  article_at_ = size_;
  in_article_ = true;
  in_pieces_ = false;
  count_ = 0;
  std::memcpy(buffer_.get() + size_, kCountPlaceholder.data(), kCountPlaceholder.size());
  std::memcpy(buffer_.get() + size_ + kCountPlaceholder.size(), "\r\n", 2);
  size_ += kCountPlaceholder.size() + 2;
}

void BatchAppender::Lines(std::string_view lines) {
  count_ += lines.size();
  const char* q = lines.data();
  const char* const end = q + lines.size();
  char* out = buffer_.get() + size_;
  char* const limit = buffer_.get() + kBufferSize;
#if defined(__SSE2__)
  // 16 bytes at a time: the block is stored as it is, then for each LF in
  // it a CR goes in its place and the block from the LF on is stored again
  // one byte further on. (Loads stay below q + 32; stores below out + 48.)
  const __m128i lf_bytes = _mm_set1_epi8('\n');
  while (end - q >= 32) {
    if (limit - out < 48) {
      size_ = static_cast<size_t>(out - buffer_.get());
      Reserve(48);
      out = buffer_.get() + size_;
    }
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf_bytes)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    unsigned shift = 0;
    for (; mask != 0; mask &= mask - 1) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
      out[at + shift] = '\r';
      ++shift;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + shift),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at)));
    }
    out += 16 + shift;
    q += 16;
  }
#endif
  // The rest, a byte at a time.
  for (; q < end; ++q) {
    if (limit - out < 2) {
      size_ = static_cast<size_t>(out - buffer_.get());
      Reserve(2);
      out = buffer_.get() + size_;
    }
    if (*q == '\n') *out++ = '\r';
    *out++ = *q;
  }
  size_ = static_cast<size_t>(out - buffer_.get());
}

void BatchAppender::FinishArticle() {
  const std::string digits = CountDigits(count_);
  if (in_pieces_) {
    // The rest of the article first, then its count.
    Write(buffer_.get(), size_);
    size_ = 0;
    file_.WriteAt(count_line_at_ + kDigitsAt, digits);
  } else {
    std::memcpy(buffer_.get() + article_at_ + kDigitsAt, digits.data(), digits.size());
  }
  in_article_ = false;
  in_pieces_ = false;
}

void BatchAppender::Flush() {
  Write(buffer_.get(), size_);
  size_ = 0;
}

}  // namespace tarvo
