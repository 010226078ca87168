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

// Copies the line [p, lf] (its LF included) to out, then makes its end
// CR LF; returns the byte after. Copies 16 bytes at a time while the source
// holds them (src_end bounds the reads; out has room for the rounding).
inline char* CopyLine(char* out, const char* p, const char* lf, const char* src_end) {
  const size_t len = static_cast<size_t>(lf - p);
#if defined(__SSE2__)
  size_t i = 0;
  for (; i <= len && p + i + 16 <= src_end; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  }
  if (i < len) std::memcpy(out + i, p + i, len - i);
#else
  std::memcpy(out, p, len);
#endif
  out[len] = '\r';
  out[len + 1] = '\n';
  return out + len + 2;
}

}  // namespace

std::string CountDigits(uint64_t count) {
  if (count > kMaxCount) count = kMaxCount;
  std::string digits(10, '0');
  for (size_t i = 10; i-- > 0 && count > 0; count /= 10) digits[i] = static_cast<char>('0' + count % 10);
  return digits;
}

BatchAppender::BatchAppender(DosFile& file, uint64_t start, std::function<void()> after_write)
    : file_(file), after_write_(std::move(after_write)), base_(start), buffer_(new char[kBufferSize + kSlack]) {}

void BatchAppender::Write(const char* data, size_t size) {
  if (size == 0) return;
  file_.WriteAt(base_, data, size);
  base_ += size;
  if (after_write_) after_write_();
}

void BatchAppender::Reserve(size_t size) {
  if (size <= kBufferSize - size_) return;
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
  const char* p = lines.data();
  const char* const end = p + lines.size();
  char* out = buffer_.get() + size_;
  // Room for a line and its CR LF; the buffer's slack takes the rounding
  // of the 16-byte copies.
  auto room = [&](const char* lf) {
    const size_t need = static_cast<size_t>(lf - p) + 2;
    if (need <= static_cast<size_t>(buffer_.get() + kBufferSize - out)) return;
    size_ = static_cast<size_t>(out - buffer_.get());
    Reserve(need);
    if (need > kBufferSize - size_) {  // a line longer than the buffer goes straight on
      Write(p, static_cast<size_t>(lf - p));
      Write("\r\n", 2);
      out = nullptr;
    } else {
      out = buffer_.get() + size_;
    }
  };
#if defined(__SSE2__)
  // The LFs of 64 bytes at a time as one bit mask.
  const __m128i lf_bytes = _mm_set1_epi8('\n');
  for (const char* q = p; end - q >= 64; q += 64) {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf_bytes))))
              << (16 * k);
    }
    for (; mask != 0; mask &= mask - 1) {
      const char* lf = q + __builtin_ctzll(mask);
      room(lf);
      if (out != nullptr) out = CopyLine(out, p, lf, end);
      else out = buffer_.get() + size_;
      p = lf + 1;
    }
  }
#endif
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lf == nullptr) {  // not a whole line after all: written as one, counted once
      size_ = static_cast<size_t>(out - buffer_.get());
      Line(std::string_view(p, static_cast<size_t>(end - p)));
      count_ -= static_cast<size_t>(end - p) + 1;
      return;
    }
    room(lf);
    if (out != nullptr) out = CopyLine(out, p, lf, end);
    else out = buffer_.get() + size_;
    p = lf + 1;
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
