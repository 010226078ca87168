// Articles appended to an rnews batch, lines CR LF ended, each written whole.
//
// An article is built in a buffer of its own (1 MiB) from its count line
// "#! rnews 0000000000" and its lines; once it is complete the ten zeros
// become its byte count (each line's length plus one, as if lines ended in
// LF alone) and the buffer goes to the file in large writes, complete
// articles only. So a run killed at any moment leaves the batch ending in
// whole articles, or in a torn one whose count promises more than follows.
// An article larger than the buffer is written in pieces; its count line
// then reads "#! rnews 9999999999" until its last byte is in the file, so
// that, cut short, it still promises more than it holds. Nothing reaches
// the file before the buffer is full or Flush; dropping the appender drops
// what it still holds. Failures of the file raise Failure
// (common/dos_file.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos_file.h"

namespace tarvo {

inline constexpr std::string_view kCountPlaceholder{"#! rnews 0000000000"};
// The count line of an article being written in pieces.
inline constexpr std::string_view kCountUnfinished{"#! rnews 9999999999"};

// A count as the ten digits of a count line, leading zeros kept. Counts past
// ten digits (articles of 10 GB) are written as 9999999999 rather than
// spill into the line after.
std::string CountDigits(uint64_t count);

class BatchAppender {
 public:
  // Appends to file from offset start (normally its length). after_write,
  // when given, runs after each write to the file (a point at which the
  // caller may give up; the batch is cut back then).
  BatchAppender(DosFile& file, uint64_t start, std::function<void()> after_write = {});

  // Writes text, then CR LF, outside any article (the line end that goes
  // before the first count line when the batch lacks its last one).
  void WriteLine(std::string_view text);

  // Starts an article: its count line with the placeholder.
  void StartArticle();
  // A line of the article: text, then CR LF. (Inline: it runs for many
  // lines of a mailbox.)
  void Line(std::string_view text) {
    const size_t size = text.size() + 2;
    if (size > kBufferSize - size_) Reserve(size);
    char* at = buffer_.get() + size_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    size_ += size;
    count_ += text.size() + 1;
  }
  // Lines of the article, each ended by LF in lines (the last one too),
  // written with CR LF.
  void Lines(std::string_view lines);
  // For writers that fill the buffer themselves: room for at least n bytes
  // (n at most 64 KiB) after the article's end, and *available, how many
  // there are.
  char* Room(size_t n, size_t* available) {
    Reserve(n);
    *available = kBufferSize - size_;
    return buffer_.get() + size_;
  }
  // The article now ends at end (inside the room), its count counted more.
  void Wrote(const char* end, uint64_t counted) {
    size_ = static_cast<size_t>(end - buffer_.get());
    count_ += counted;
  }
  // Fills in the count of the article; it may then go to the file.
  void FinishArticle();
  // Hands every buffered byte to the file (between articles).
  void Flush();
  // The offset after the last byte written.
  uint64_t end() const { return base_ + size_; }

 private:
  static constexpr size_t kBufferSize = 1024 * 1024;
  static constexpr size_t kWriteSize = 256 * 1024;

  // Makes room for size bytes: complete articles go to the file first; an
  // article that fills the buffer alone goes in pieces (see the header).
  void Reserve(size_t size);
  void Write(const char* data, size_t size);

  DosFile& file_;
  std::function<void()> after_write_;
  uint64_t base_;  // file offset of buffer_[0]
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;        // bytes held
  size_t article_at_ = 0;  // where the article being built starts in the buffer
  bool in_article_ = false;
  bool in_pieces_ = false;      // its start is in the file already
  uint64_t count_line_at_ = 0;  // file offset of its count line then
  uint64_t count_ = 0;          // its byte count so far
};

}  // namespace tarvo
