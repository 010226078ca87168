#include "mailconv/batch_appender.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

BatchAppender::BatchAppender(DosFile& file, uint64_t start) : file_(file), base_(start) {
  buffer_.reserve(kBufferSize + 2048);
}

void BatchAppender::WriteLine(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n", 2);
  if (buffer_.size() >= kBufferSize) Flush();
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
  size_t at = static_cast<size_t>(offset - base_);
  if (at + bytes.size() > buffer_.size()) buffer_.resize(at + bytes.size());
  std::memcpy(buffer_.data() + at, bytes.data(), bytes.size());
}

void BatchAppender::Flush() {
  if (buffer_.empty()) return;
  file_.WriteAt(base_, buffer_);
  base_ += buffer_.size();
  buffer_.clear();
}

}  // namespace tarvo
