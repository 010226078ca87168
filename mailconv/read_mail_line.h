// ReadMailLine: the line reader of mail files.
//
// The rules are those of the batch reader (common/line_reader.h): lines end
// at LF, a line longer than the limit (a CR before its LF counted in) comes
// back in pieces of the limit, a CR directly before the LF is dropped when it
// is the line's first CR, and trailing blanks are removed. A file that ends
// with a line end yields one empty line after its last line. The end of the
// file is told by Next's result, so a line that holds the eight bytes of the
// end marker is still read as a line.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/dos_file.h"
#include "common/line_reader.h"

namespace tarvo {

// The line limit the converter always reads with.
inline constexpr size_t kMailLineLimit = 1024;

class ReadMailLine {
 public:
  // Mode "I": takes the open mail file from its start; its length is taken now.
  void Init(DosFile& file) { reader_.Init(file); }
  // Any other mode: the next line or piece of at most max bytes; false, with
  // line set to kEndMarker, once the file is exhausted (and on every later
  // call). The line views the reader's buffer until the next call.
  bool Next(size_t max, std::string_view* line) { return reader_.NextView(max, line); }
  // Bytes of the file not read yet, and the length taken at Init.
  uint64_t unread() const { return reader_.length() - reader_.offset(); }
  uint64_t length() const { return reader_.length(); }

 private:
  LineReader reader_;
};

}  // namespace tarvo
