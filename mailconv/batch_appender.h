// Articles appended to an rnews batch, lines CR LF ended, each written whole.
//
// An article is built in a buffer of its own (1 MiB) from its count line
// "#! rnews 0000000000" and its lines; once it is complete the ten zeros
// become its byte count (each line's length plus one, as if lines ended in
// LF alone) and it may go to the file: the complete articles go in writes
// of 256 KiB that end on multiples of 256 KiB in the file (what the page
// cache takes at the least cost), and so may end inside an article whose
// count is known, never inside a count line or between a CR and its LF.
// So a run killed at any moment leaves the batch ending in whole articles,
// or in a torn one whose count promises more than follows, or in one that
// lacks only its last line end (which the next run writes first).
// An article larger than the buffer is written in pieces; its count line
// then reads "#! rnews 9999999999" until its last byte is in the file, so
// that, cut short, it still promises more than it holds. Only complete
// articles reach the file before the buffer is full or Flush; dropping the
// appender drops what it still holds. Failures of the file raise Failure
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
  // Writes the LF alone outside any article: the rest of the line end of a
  // batch whose last byte is the CR of one (a write cut between the two).
  void WriteLf();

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
  // The size and alignment of writes: DosFile hands a write of its window's
  // size (256 KiB) or more to the file at once, in one piece.
  static constexpr size_t kWriteSize = 256 * 1024;

  // Makes room for size bytes: complete articles go to the file first; an
  // article that fills the buffer alone goes in pieces (see the header).
  void Reserve(size_t size);
  void Write(const char* data, size_t size);
  // Where a write of the first cut bytes of the buffer may end instead, at
  // or before cut: such a write may end inside an article, whose count is
  // known, so a run killed there leaves an article that the next run cuts
  // off as torn, or, ended just before a line end, completes; never inside
  // a count line or between a CR and its LF. 0: not now.
  size_t SafeCut(size_t cut) const;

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
