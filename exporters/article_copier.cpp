// Copying a newsgroup file, step by step:
// 1. Read the file in chunks behind the few bytes left undecided by the
//    previous chunk (a terminator, or the line end after one, may be cut
//    by the chunk's end).
// 2. For each terminator lying wholly in the buffer, in order: write the
//    bytes since the last one, then the header; count one article; step
//    over the terminator (and, for CPPNEWS, the line end after it).
// 3. Write the bytes after the last terminator except the last few that
//    could begin a terminator; keep those for the next chunk.
// 4. At the end of the file, the bytes left are the last article: written
//    and followed by a header when there are any.
#include "exporters/article_copier.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tarvo {
namespace {

constexpr std::string_view kEndLine = "@@@@END";
constexpr std::string_view kEndLineLf = "@@@@END\n";
constexpr std::string_view kOnes = "\x01\x01\x01\x01";
// Bytes kept from one chunk for the next: a cut terminator and the line
// end after it.
constexpr size_t kCarry = 16;

size_t Find(const char* data, size_t from, size_t n, std::string_view pattern) {
  if (n < from + pattern.size()) return n;
  size_t at = std::string_view(data + from, n - from).find(pattern);
  return at == std::string_view::npos ? n : from + at;
}

}  // namespace

ArticleCopier::ArticleCopier(SpoolFormat format, size_t chunk)
    : format_(format), chunk_(std::max<size_t>(chunk, 1)), buf_(chunk_ + kCarry) {}

size_t ArticleCopier::NextTerminator(size_t from, size_t n, size_t* length) {
  // A result found from an earlier start stands while it lies at or after
  // from: the search starts only move forward within a scan.
  const char* data = buf_.data();
  if (format_ == SpoolFormat::kSnews) {
    if (!end_known_ || next_end_ < from) next_end_ = Find(data, from, n, kEndLineLf);
    end_known_ = true;
    *length = kEndLineLf.size();
    return next_end_;
  }
  if (!end_known_ || next_end_ < from) next_end_ = Find(data, from, n, kEndLine);
  if (!ones_known_ || next_ones_ < from) next_ones_ = Find(data, from, n, kOnes);
  end_known_ = ones_known_ = true;
  if (next_end_ <= next_ones_) {
    *length = kEndLine.size();
    return next_end_;
  }
  *length = kOnes.size();
  return next_ones_;
}

size_t ArticleCopier::Scan(size_t n, bool last, const Writer& write) {
  const char* data = buf_.data();
  end_known_ = ones_known_ = false;
  size_t k = 0;
  for (;;) {
    size_t length = 0;
    size_t t = NextTerminator(k, n, &length);
    if (t >= n) break;
    size_t after = t + length;
    if (format_ == SpoolFormat::kCppnews) {
      if (!last && after + 2 > n) {
        // The line end after it may be in the next chunk.
        if (t > k) write(std::string_view(data + k, t - k));
        return t;
      }
      if (after < n && data[after] == '\n') {
        after += 1;
      } else if (after + 1 < n && data[after] == '\r' && data[after + 1] == '\n') {
        after += 2;
      }
    }
    if (t > k) write(std::string_view(data + k, t - k));
    write(kBatchHeader);
    ++articles_;
    k = after;
  }
  if (last) {
    if (k < n) {
      write(std::string_view(data + k, n - k));
      write(kBatchHeader);
      ++articles_;
    }
    return n;
  }
  // The last bytes may begin a terminator that the next chunk completes.
  const size_t longest = format_ == SpoolFormat::kSnews ? kEndLineLf.size() : kEndLine.size();
  size_t keep_from = n > longest - 1 ? n - (longest - 1) : 0;
  keep_from = std::max(keep_from, k);
  if (keep_from > k) write(std::string_view(data + k, keep_from - k));
  return keep_from;
}

uint64_t ArticleCopier::Copy(const Reader& read, const Writer& write) {
  articles_ = 0;
  size_t have = 0;  // undecided bytes at the front of buf_
  for (;;) {
    size_t got = read(buf_.data() + have, chunk_);
    size_t n = have + got;
    size_t used = Scan(n, got == 0, write);
    have = n - used;
    if (got == 0) break;
    if (have > 0) std::memmove(buf_.data(), buf_.data() + used, have);
  }
  return articles_;
}

}  // namespace tarvo
