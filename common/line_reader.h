// The line reader of batch and mail files.
//
// Lines end at LF. A line longer than the limit (a CR before its LF counted
// in) comes back in pieces of the limit; a CR directly before the LF is
// dropped when it is the first CR of the line; trailing blanks are removed
// from every line and piece. A file that ends with a line end yields one
// empty line after its last line. Where the file's chunks begin has no
// effect on the lines returned.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_file.h"

namespace tarvo {

// The eight bytes callers of the DOS programs compared lines with. A line
// that happens to hold them is still an ordinary line: the end of the file
// is told by Next's result.
inline constexpr std::string_view kEndMarker{"THE END\0", 8};

class LineReader {
 public:
  // Bytes read from the file at once; the next chunk is read while the
  // last one's lines are taken.
  static constexpr size_t kChunk = size_t{1} << 20;

  // Starts reading file from its start; the file's length is taken now.
  void Init(DosFile& file);
  // The next line or piece of at most limit bytes. False, with line set to
  // kEndMarker, once the file is exhausted (and on every later call).
  bool Next(size_t limit, std::string* line);
  // As Next, without copying: line views the reader's buffer (or
  // kEndMarker) and stays valid until the next call.
  bool NextView(size_t limit, std::string_view* line) {
    // The common case inline: a whole line already in the buffer.
    if (!exhausted_ && file_ != nullptr && limit >= 1 && limit < SIZE_MAX / 2 && offset_ >= buffer_offset_ &&
        offset_ - buffer_offset_ < size_) {
      const char* p = data_ + (offset_ - buffer_offset_);
      size_t scan = std::min<size_t>(static_cast<size_t>(buffer_offset_ + size_ - offset_), limit + 1);
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', scan));
      if (lf != nullptr) {
        size_t len = static_cast<size_t>(lf - p);
        offset_ += len + 1;
        // Drop the CR before the LF only when it is the line's first CR.
        if (len > 0 && p[len - 1] == '\r' && std::memchr(p, '\r', len) == p + len - 1) --len;
        while (len > 0 && p[len - 1] == ' ') --len;
        *line = std::string_view(p, len);
        return true;
      }
    }
    return NextViewSlow(limit, line);
  }
  // The whole lines from the reader's position on, each with its LF, that
  // NextView would give back unchanged (each then followed by LF): at most
  // limit bytes before the LF, not ending in a blank or CR, and not
  // starting with stop. Only lines already read into the buffer are taken;
  // the view is empty when the next line is not such a line (NextView then
  // gives it). Valid until the next call.
  std::string_view NextVerbatimLines(size_t limit, char stop);
  // 0-based offset of the next unread byte, and the length taken at Init.
  uint64_t offset() const { return offset_; }
  uint64_t length() const { return length_; }
  bool exhausted() const { return exhausted_; }

 private:
  bool NextViewSlow(size_t limit, std::string_view* line);
  bool Fill();
  // Starts reading the chunk after the buffer's bytes into spare_.
  void StartAhead();

  DosFile* file_ = nullptr;
  uint64_t length_ = 0;
  uint64_t offset_ = 0;            // file offset of the next unread byte
  // Bytes [buffer_offset_, buffer_offset_ + size_) of the file, at data_
  // inside buffer_; the storage is kept between fills (no zero fill, no
  // reallocation).
  std::shared_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
  // The next chunk, read into spare_ (after room for the bytes kept from
  // buffer_) while buffer_'s lines are taken: the buffers then change
  // places. The file holds on to spare_ for as long as it reads into it.
  std::shared_ptr<char[]> spare_;
  size_t spare_capacity_ = 0;
  bool ahead_ = false;
  uint64_t ahead_offset_ = 0;
  size_t ahead_size_ = 0;
  uint64_t buffer_offset_ = 0;
  bool exhausted_ = false;
};

}  // namespace tarvo
