// The text files of a spool (ACTIVE, CPPNEWS.INI) read line by line.
//
// The file is opened for reading only, so a missing file is reported and
// never created. Lines end in LF or CR LF (one CR before the LF is dropped,
// as is a CR at the very end of a last line without LF); a NUL byte is an
// ordinary byte. A line of any length is one line; only its first
// kLineKeep bytes are kept (no ACTIVE field or INI value a caller can use
// is longer), so memory stays bounded whatever the file holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_file.h"
#include "platform/platform.h"

namespace tarvo {

class SpoolLineReader {
 public:
  static constexpr size_t kLineKeep = 64 * 1024;

  // 0 when opened; else the failure number of the open (53 when the file
  // does not exist, 75 for a directory, ...).
  int Open(Platform& platform, std::string_view path);
  // The next line; false at the end of the file. Raises Failure when a read
  // fails.
  bool Next(std::string* line);
  // Whether the line Next gave last was longer than kLineKeep.
  bool line_cut() const { return line_cut_; }
  // The file's length when it was opened.
  uint64_t length() const { return length_; }
  void Close();

 private:
  bool Fill();

  std::unique_ptr<DosFile> file_;
  uint64_t length_ = 0;
  uint64_t offset_ = 0;  // file offset of the next chunk
  std::vector<char> chunk_;
  size_t pos_ = 0, end_ = 0;
  bool line_cut_ = false;
};

}  // namespace tarvo
