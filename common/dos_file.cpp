#include "common/dos_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/failure.h"

namespace tarvo {
namespace {

constexpr size_t kWindow = 256 * 1024;

void Check(int rc) {
  if (rc != 0) throw Failure(rc);
}

}  // namespace

DosFile::DosFile(Platform& platform, int handle, std::string name, int record_length)
    : platform_(platform), handle_(handle), name_(std::move(name)), record_length_(record_length) {
  uint64_t size = 0;
  int rc = platform_.FileSize(handle_, &size);
  if (rc != 0) {
    open_ = false;
    platform_.Close(handle_);
    throw Failure(rc);
  }
  disk_length_ = size;
}

DosFile::~DosFile() {
  try {
    Close();
  } catch (...) {
    // A destructor reports nothing; callers that care call Close.
  }
}

uint64_t DosFile::Length() {
  if (window_.empty()) return disk_length_;
  return std::max(disk_length_, window_offset_ + window_.size());
}

void DosFile::FlushWindow() {
  if (!dirty_) return;
  dirty_ = false;
  int rc = platform_.WriteAt(handle_, window_offset_ + dirty_begin_, window_.data() + dirty_begin_,
                             dirty_end_ - dirty_begin_);
  if (rc != 0) {
    // A failed write wrote nothing: the window no longer stands for the
    // file, so it goes and later reads see what the file holds.
    window_.clear();
    throw Failure(rc);
  }
  disk_length_ = std::max(disk_length_, window_offset_ + dirty_end_);
}

void DosFile::Load(uint64_t offset) {
  FlushWindow();
  window_.clear();
  window_offset_ = offset;
  if (offset >= disk_length_) return;
  size_t want = static_cast<size_t>(std::min<uint64_t>(kWindow, disk_length_ - offset));
  window_.resize(want);
  size_t got = 0;
  int rc = platform_.ReadAt(handle_, offset, window_.data(), want, &got);
  if (rc != 0) {
    window_.clear();
    throw Failure(rc);
  }
  window_.resize(got);
  if (got < want) disk_length_ = offset + got;  // the file became shorter under us
}

size_t DosFile::ReadAt(uint64_t offset, void* data, size_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber);
  char* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    uint64_t at = offset + done;
    uint64_t window_end = window_offset_ + window_.size();
    if (at >= window_offset_ && at < window_end) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, window_end - at));
      std::memcpy(out + done, window_.data() + (at - window_offset_), n);
      done += n;
      continue;
    }
    if (at >= Length()) break;
    if (size - done >= kWindow) {
      // A large read goes straight to the file once buffered writes are out.
      FlushWindow();
      size_t got = 0;
      Check(platform_.ReadAt(handle_, at, out + done, size - done, &got));
      done += got;
      break;  // fewer bytes only at the end of the file
    }
    Load(at);
    if (window_.empty()) break;
  }
  return done;
}

std::string DosFile::ReadAt(uint64_t offset, size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(ReadAt(offset, bytes.data(), size));
  return bytes;
}

void DosFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber);
  const char* in = static_cast<const char*>(data);
  if (size >= kWindow) {
    // A large write goes straight to the file; a window it overlaps would
    // hold old bytes, so it is written out and dropped.
    FlushWindow();
    if (offset < window_offset_ + window_.size() && offset + size > window_offset_) window_.clear();
    Check(platform_.WriteAt(handle_, offset, in, size));
    disk_length_ = std::max(disk_length_, offset + size);
    return;
  }
  size_t done = 0;
  while (done < size) {
    uint64_t at = offset + done;
    uint64_t window_end = window_offset_ + window_.size();
    bool inside = at >= window_offset_ && at <= window_end && at - window_offset_ < kWindow;
    if (!inside && at > window_end && at - window_offset_ < kWindow && !window_.empty()) {
      // A write a little past the window: the bytes between come from the
      // file (zeros past its end), so nearby rewrites share one window.
      size_t old_size = window_.size();
      size_t gap = static_cast<size_t>(at - window_end);
      window_.resize(old_size + gap, '\0');
      if (window_end < disk_length_) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(gap, disk_length_ - window_end));
        size_t got = 0;
        int rc = platform_.ReadAt(handle_, window_end, window_.data() + old_size, want, &got);
        if (rc != 0) {
          window_.resize(old_size);
          throw Failure(rc);
        }
      }
      inside = true;
    }
    if (!inside) {
      // A new window starts at the write; it holds only what is written
      // until a read loads it.
      FlushWindow();
      window_.clear();
      window_offset_ = at;
    }
    size_t begin = static_cast<size_t>(at - window_offset_);
    size_t n = std::min(size - done, kWindow - begin);
    if (begin == window_.size()) {
      window_.insert(window_.end(), in + done, in + done + n);  // appending: no zero fill first
    } else {
      if (begin + n > window_.size()) window_.resize(begin + n);
      std::memcpy(window_.data() + begin, in + done, n);
    }
    if (dirty_) {
      dirty_begin_ = std::min(dirty_begin_, begin);
      dirty_end_ = std::max(dirty_end_, begin + n);
    } else {
      dirty_ = true;
      dirty_begin_ = begin;
      dirty_end_ = begin + n;
    }
    done += n;
  }
}

void DosFile::WriteAt(uint64_t offset, std::string_view bytes) { WriteAt(offset, bytes.data(), bytes.size()); }

bool DosFile::ReadLine(std::string* line) {
  line->clear();
  if (!open_) throw Failure(failure::kBadFileNumber);
  if (position_ >= Length()) return false;
  for (;;) {
    uint64_t window_end = window_offset_ + window_.size();
    if (position_ < window_offset_ || position_ >= window_end) {
      if (position_ >= Length()) return true;  // the last line, without LF
      Load(position_);
      if (window_.empty()) return true;
      continue;
    }
    const char* start = window_.data() + (position_ - window_offset_);
    size_t available = static_cast<size_t>(window_end - position_);
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
    if (lf != nullptr) {
      line->append(start, static_cast<size_t>(lf - start));
      position_ += static_cast<uint64_t>(lf - start) + 1;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    line->append(start, available);
    position_ += available;
  }
}

void DosFile::Write(std::string_view bytes) {
  WriteAt(position_, bytes.data(), bytes.size());
  position_ += bytes.size();
}

void DosFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void DosFile::Truncate(uint64_t size) {
  if (!open_) throw Failure(failure::kBadFileNumber);
  FlushWindow();
  if (window_offset_ + window_.size() > size) {
    window_.resize(window_offset_ < size ? static_cast<size_t>(size - window_offset_) : 0);
  }
  Check(platform_.Resize(handle_, size));
  disk_length_ = size;
}

void DosFile::Flush() {
  if (!open_) throw Failure(failure::kBadFileNumber);
  FlushWindow();
  Check(platform_.Flush(handle_));
}

void DosFile::WriteOut() {
  if (!open_) throw Failure(failure::kBadFileNumber);
  FlushWindow();
}

void DosFile::Close() {
  if (!open_) return;
  open_ = false;
  int failure = 0;
  try {
    FlushWindow();
  } catch (const Failure& f) {
    failure = f.number();
  }
  window_.clear();
  dirty_ = false;
  int rc = platform_.Close(handle_);
  if (failure == 0) failure = rc;
  if (failure != 0) throw Failure(failure);
}

}  // namespace tarvo
