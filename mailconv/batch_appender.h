// Lines appended to an rnews batch, CR LF ended, through a buffer of its own.
//
// Bytes collect in a 256 KiB buffer and go to the file in one write when it
// is full (or on Flush), so the file sees a few large writes. Bytes already
// written can be overwritten in place (the article counts filled in once an
// article is complete): inside the buffer that costs nothing, behind it one
// small positioned write. Nothing reaches the file before Flush or a full
// buffer; dropping the appender drops what it still holds. Failures of the
// file raise Failure (common/dos_file.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/dos_file.h"

namespace tarvo {

class BatchAppender {
 public:
  // Appends to file from offset start (normally its length).
  BatchAppender(DosFile& file, uint64_t start);

  // Writes text, then CR LF. (Inline: it runs for every line of a batch.)
  void WriteLine(std::string_view text) {
    const size_t size = text.size() + 2;
    if (size > kBufferSize - size_) {
      WriteLineFlushing(text);
      return;
    }
    char* at = buffer_.get() + size_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    size_ += size;
  }
  // The offset after the last byte written.
  uint64_t end() const { return base_ + size_; }
  // Overwrites bytes already written at offset (bytes past end() are left
  // out).
  void Overwrite(uint64_t offset, std::string_view bytes);
  // Hands every buffered byte to the file.
  void Flush();

 private:
  static constexpr size_t kBufferSize = 256 * 1024;

  // WriteLine when the line does not fit in the buffer.
  void WriteLineFlushing(std::string_view text);

  DosFile& file_;
  uint64_t base_;  // file offset of buffer_[0]
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;  // bytes held
};

}  // namespace tarvo
