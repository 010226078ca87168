// ReadMailLine: the line reader of mail files.
//
// The rules are those of the batch reader (common/line_reader.h): lines end
// at LF, a line longer than the limit (a CR before its LF counted in) comes
// back in pieces of the limit, a CR directly before the LF is dropped when it
// is the line's first CR, and trailing blanks are removed. A file that ends
// with a line end yields one empty line after its last line. The end of the
// file is told by Next's result, so a line that holds the eight bytes of the
// end marker is still read as a line. Where the file's chunks begin has no
// effect on the lines returned.
//
// Besides single lines the reader hands out runs of whole lines that need
// no change at all (NextRun), found with one scan of the buffer for line
// ends, so the converter copies most of a mailbox without looking at each
// line on its own.
//
// A large file is read through a mapped view where the platform can map it
// (no copy into a buffer of its own), a step at a time made ready ahead of
// the reading and let go behind it; elsewhere it is read in chunks. The
// lines are the same either way. A mapped file that loses bytes under the
// reader (another program cut it shorter) raises Failure 57 no later than
// the end of the file is reached, instead of handing out lines it does not
// hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/dos_file.h"
#include "common/line_reader.h"
#include "mailconv/batch_appender.h"

namespace tarvo {

// The line limit the converter always reads with.
inline constexpr size_t kMailLineLimit = 1024;

class ReadMailLine {
 public:
  // Mode "I": takes the open mail file from its start; its length is taken now.
  void Init(DosFile& file);
  // Any other mode: the next line or piece of at most max bytes; false, with
  // line set to kEndMarker, once the file is exhausted (and on every later
  // call). The line views the reader's buffer until the next call.
  // (The common case inline: it runs for every line the runs leave.)
  bool Next(size_t max, std::string_view* line) {
    if (!exhausted_ && max >= 1 && max < kMostLimit && at_ < size_) {
      const char* p = data_ + at_;
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::min(size_ - at_, max + 1)));
      if (lf != nullptr) {
        size_t len = static_cast<size_t>(lf - p);
        at_ += len + 1;
        if (len > 0 && p[len - 1] == '\r' && std::memchr(p, '\r', len) == p + len - 1) --len;
        while (len > 0 && p[len - 1] == ' ') --len;
        *line = std::string_view(p, len);
        return true;
      }
    }
    return NextSlow(max, line);
  }
  // The whole lines from the position on, each with its LF, that Next would
  // give back unchanged (each then followed by LF alone): at most max bytes
  // before the LF, not ending in a blank or CR, holding no control-A (the
  // separator byte), not starting with stop, and not empty when stop_empty.
  // Only lines already in the buffer are taken; the view is empty when the
  // next line is not such a line (Next then gives it). Valid until the next
  // call.
  std::string_view NextRun(size_t max, char stop, bool stop_empty);
  // As NextRun, every such line there is written to out as article lines
  // (CR LF ended), most of them in the same pass as the scan; afterwards
  // the next line is one for Next (not such a line, or not wholly in the
  // buffer). Answers the bytes taken.
  size_t CopyRun(size_t max, char stop, bool stop_empty, BatchAppender& out);
  // Bytes of the file not read yet, and the length taken at Init.
  uint64_t unread() const { return length_ - (offset_ + at_); }
  uint64_t length() const { return length_; }

 private:
  static constexpr size_t kMostLimit = SIZE_MAX / 4;

  bool NextSlow(size_t max, std::string_view* line);
  // Moves the unread bytes to the front and reads more after them; false
  // when the file has nothing more.
  bool Fill();

  // The end of the file: with a view, checks it is whole yet.
  void Exhaust();

  DosFile* file_ = nullptr;
  uint64_t length_ = 0;
  uint64_t offset_ = 0;  // file offset of data_[0]
  bool mapped_ = false;  // data_ is the view of the whole file (offset_ 0)
  const char* data_ = nullptr;  // the bytes held: the view, or buffer_
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t size_ = 0;  // bytes held
  size_t at_ = 0;    // the next unread byte in the buffer
  bool exhausted_ = false;
};

}  // namespace tarvo
