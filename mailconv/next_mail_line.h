// NextMailLine: mail lines with the separator layout translated into the
// mailbox layout.
//
// A line that contains four control-A bytes in a row stands for the start of
// a message: it comes back as "From CPPNEWS " and the next call returns
// "Received: By Tarvo " (both ending in one blank), so that the converter
// sees the envelope line and the Received line a mailbox message starts
// with. A separator line with fewer than 22 bytes of the file after it is the
// closing separator of the last message and comes back as an empty line.
#pragma once

#include <string_view>

#include "common/dos_file.h"
#include "mailconv/read_mail_line.h"

namespace tarvo {

inline constexpr std::string_view kMailSeparator{"\x01\x01\x01\x01"};
inline constexpr std::string_view kSeparatorFromLine{"From CPPNEWS "};
inline constexpr std::string_view kSeparatorReceivedLine{"Received: By Tarvo "};

class NextMailLine {
 public:
  // Starts on the open mail file; clears the pending Received line as well
  // (it is clear anyway whenever a file has been read to its end).
  void Init(DosFile& file);
  // As ReadMailLine::Next, with separator lines translated; the line stays
  // valid until the next call.
  // (Inline: it runs for every line of a mail file.)
  bool Next(size_t max, std::string_view* line) {
    if (pending_) {
      pending_ = false;
      *line = kSeparatorReceivedLine;
      return true;
    }
    if (!reader_.Next(max, line)) return false;
    if (line->find(kMailSeparator) == std::string_view::npos) return true;
    Separator(line);
    return true;
  }
  // ReadMailLine::NextRun (run lines hold no separator); empty while the
  // Received line is due.
  std::string_view NextRun(size_t max, char stop, bool stop_empty) {
    if (pending_) return {};
    return reader_.NextRun(max, stop, stop_empty);
  }
  // ReadMailLine::CopyRun; nothing while the Received line is due.
  size_t CopyRun(size_t max, char stop, bool stop_empty, BatchAppender& out) {
    if (pending_) return 0;
    return reader_.CopyRun(max, stop, stop_empty, out);
  }
  uint64_t length() const { return reader_.length(); }

 private:
  // Translates a separator line.
  void Separator(std::string_view* line);

  ReadMailLine reader_;
  bool pending_ = false;  // "Received: By Tarvo " is due next
};

}  // namespace tarvo
