/*
 * Hands out lines one at a time, each cut to kHistoryWidth bytes, from a range of a file or from
 * bytes already in memory. Next works through block_ and calls Fill when it is used up; the head
 * it returns points into head_, so the next call overwrites it.
 */
#include "history/history_lines.h"

#include <algorithm>
#include <cstring>

#include "common/dos_file.h"
#include "history/history_scan.h"

namespace tarvo {

HistoryLineReader::HistoryLineReader(DosFile& file, uint64_t offset, uint64_t end)
    : file_(&file), next_offset_(offset), end_(end), block_(kScanBlock) {
  head_.reserve(kHistoryWidth + 1);
}

// Without a file Fill returns false, so these bytes are the only block. size_ is taken from block_
// after the move.
HistoryLineReader::HistoryLineReader(std::vector<char> bytes)
    : file_(nullptr), next_offset_(0), end_(0), block_(std::move(bytes)), size_(block_.size()) {
  head_.reserve(kHistoryWidth + 1);
}

bool HistoryLineReader::Fill() {
  if (file_ == nullptr || next_offset_ >= end_) return false;
  size_t want = static_cast<size_t>(std::min<uint64_t>(block_.size(), end_ - next_offset_));
  size_t got = file_->ReadAt(next_offset_, block_.data(), want);
  if (got == 0) return false;  // the file became shorter under us
  next_offset_ += got;
  size_ = got;
  position_ = 0;
  return true;
}

bool HistoryLineReader::Next(std::string_view* head) {
  head_.clear();
  uint64_t length = 0;  // the line's bytes before its LF
  char last = '\0';
  bool started = false;
  bool ended = false;
  while (!ended) {
    if (position_ == size_ && !Fill()) {
      if (!started) return false;
      break;  // the last line, without LF
    }
    started = true;
    const char* start = block_.data() + position_;
    size_t available = size_ - position_;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
    size_t n = lf != nullptr ? static_cast<size_t>(lf - start) : available;
    // One byte more than is kept, so that a CR ending a short line is seen.
    size_t room = kHistoryWidth + 1 - head_.size();
    head_.append(start, std::min(n, room));
    // When a block starts with the LF, n is 0 and last still holds the CR that ended the block
    // before.
    if (n > 0) last = start[n - 1];
    length += n;
    position_ += n;
    if (lf != nullptr) {
      ++position_;
      ended = true;
    }
  }
  // For "ab\r" head_ holds 3 bytes, length drops to 2 and the head is "ab".
  if (length > 0 && last == '\r') --length;
  *head = std::string_view(head_.data(), static_cast<size_t>(std::min<uint64_t>(length, kHistoryWidth)));
  return true;
}

}  // namespace tarvo
