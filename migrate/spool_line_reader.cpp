/*
 * Reads a file forward in chunks and cuts it into lines. Next consumes chunk_ from pos_ to end_
 * and calls Fill when nothing is left there. Fill advances offset_ up to the length_ taken by
 * Open, so bytes appended later are not read.
 */
#include "migrate/spool_line_reader.h"

#include <algorithm>
#include <cstring>

#include "common/failure.h"

namespace tarvo {
namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

int SpoolLineReader::Open(Platform& platform, std::string_view path) {
  Close();
  int handle = -1;
  if (int rc = platform.Open(path, OpenMode::kRead, &handle); rc != 0) return rc;
  try {
    file_ = std::make_unique<DosFile>(platform, handle, std::string(path), 128);
    length_ = file_->Length();
  } catch (const Failure& failure) {
    // Without a file_, a Next after this failed Open returns false instead of reading.
    file_.reset();
    return failure.number();
  }
  chunk_.resize(kChunk);
  offset_ = 0;
  pos_ = end_ = 0;
  return 0;
}

void SpoolLineReader::Close() {
  if (file_ == nullptr) return;
  try {
    file_->Close();
  } catch (const Failure&) {
    // nothing was written: a failed close of a file read loses nothing
  }
  file_.reset();
}

bool SpoolLineReader::Fill() {
  if (file_ == nullptr || offset_ >= length_) return false;
  size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, length_ - offset_));
  size_t got = file_->ReadAt(offset_, chunk_.data(), want);
  offset_ += got;
  // Moving offset_ to length_ makes the end final, so later calls do not ask for the same bytes
  // again.
  if (got == 0) offset_ = length_;  // the file became shorter under us
  pos_ = 0;
  end_ = got;
  return got > 0;
}

bool SpoolLineReader::Next(std::string* line) {
  line->clear();
  line_cut_ = false;
  bool any = false;  // bytes of this line met, its LF included
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    const char* start = chunk_.data() + pos_;
    size_t avail = end_ - pos_;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    size_t take = lf != nullptr ? static_cast<size_t>(lf - start) : avail;
    any = true;
    // The inner min keeps this unsigned subtraction from wrapping. Once 65,537 bytes are held,
    // room is 0 and the rest of the line is passed over while pos_ still advances.
    size_t room = kLineKeep + 1 - std::min(line->size(), kLineKeep + 1);
    line->append(start, std::min(take, room));  // one byte past the cap tells a cut line
    pos_ += take;
    if (lf != nullptr) {
      ++pos_;
      break;
    }
  }
  // An empty line has met its LF and is returned as an empty string; only a call that finds no
  // byte at all reports the end.
  if (!any) return false;
  if (line->size() > kLineKeep) {
    line->resize(kLineKeep);
    line_cut_ = true;
  } else if (!line->empty() && line->back() == '\r') {
    line->pop_back();
  }
  return true;
}

}  // namespace tarvo
