// The ACTIVE file of a spool: one line per newsgroup, the newsgroup name,
// a blank, the newsgroup file's name (relative to the news directory), and
// more fields after a second blank that no program uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "migrate/spool_line_reader.h"

namespace tarvo {

struct Program;

// The ACTIVE file read line by line (SpoolLineReader: read only, LF or
// CR LF, lines of any length, only their first 64 KiB kept, NUL bytes
// ordinary).
class ActiveReader {
 public:
  // 0 when opened; else the failure number (53 when the file is missing:
  // the caller reports "ACTIVE file not found").
  int Open(Program& program, std::string_view path);
  // False at the end of the file; raises Failure when a read fails.
  bool Next(std::string* line) { return lines_.Next(line); }
  uint64_t length() const { return lines_.length(); }
  void Close() { lines_.Close(); }

 private:
  SpoolLineReader lines_;
};

// The fields of one ACTIVE line, views into it. Leading blanks are removed
// first (the line counts only when something is left: empty is then true);
// group is the text before the first blank, file the text between the
// first and the second blank. has_file is false when fewer than two blanks
// follow the group's start: field 2 then has no end, and the line is
// skipped (SkippedActiveLine) rather than read past.
struct ActiveFields {
  bool empty = true;
  std::string_view group;
  std::string_view file;
  bool has_file = false;
};
ActiveFields SplitActiveLine(std::string_view line);

// The line printed for an ACTIVE line that is skipped because it has no
// file name field: "Skipped ACTIVE line without a file name: " and the
// line's first 60 characters.
std::string SkippedActiveLine(std::string_view line);

}  // namespace tarvo
