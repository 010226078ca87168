#include "mailconv/batch_appender.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

BatchAppender::BatchAppender(DosFile& file, uint64_t start)
    : file_(file), base_(start), buffer_(new char[kBufferSize]) {}

void BatchAppender::WriteLineFlushing(std::string_view text) {
  Flush();
  if (text.size() + 2 > kBufferSize) {  // a line longer than the buffer goes straight on
    file_.WriteAt(base_, text);
    file_.WriteAt(base_ + text.size(), "\r\n");
    base_ += text.size() + 2;
    return;
  }
  WriteLine(text);
}

void BatchAppender::Overwrite(uint64_t offset, std::string_view bytes) {
  if (offset < base_) {
    // The part that is in the file already.
    size_t in_file = static_cast<size_t>(std::min<uint64_t>(bytes.size(), base_ - offset));
    file_.WriteAt(offset, bytes.substr(0, in_file));
    bytes.remove_prefix(in_file);
    offset += in_file;
  }
  if (bytes.empty()) return;
  const size_t at = static_cast<size_t>(offset - base_);
  std::memcpy(buffer_.get() + at, bytes.data(), std::min(bytes.size(), size_ - std::min(at, size_)));
}

void BatchAppender::Flush() {
  if (size_ == 0) return;
  file_.WriteAt(base_, buffer_.get(), size_);
  base_ += size_;
  size_ = 0;
}

}  // namespace tarvo
