// Trimming a KA9Q history file to its last lines.
//
// 1. Scan the file once to count its lines (block scans, no per-line work).
// 2. first = lines - limit when there are more lines than the limit, else 0;
//    find where line first starts by scanning back from the end.
// 3. Read the lines first .. lines - 1 into the ring (memory for limits up
//    to 2000, else the work file ZANTO.TMP), each cut or blank-padded to 50
//    bytes. The lines before first would only be overwritten in the ring,
//    so they are never stored: the ring ends up exactly as if every line had
//    passed through it.
// 4. Write the ring's lines first .. lines - 1, trailing blanks removed and
//    ending in CR LF, to the new file, flush it, and rename it over the
//    history file. The work file is deleted.
//
// The history file is never written: until the rename it holds its old
// lines, after it the new ones, so an interrupted run loses nothing. On a
// failure the new file and the work file are removed and Failure is raised.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

class Platform;

struct TrimFiles {
  std::string history;  // the history file
  std::string fresh;    // the new history, in the history file's directory
  std::string work;     // ZANTO.TMP, used for limits above 2000
};

struct TrimCounts {
  int64_t read = 0;  // lines of the history file
  int64_t kept = 0;  // lines written back
};

// limit: 1 or more.
TrimCounts TrimHistory(Platform& platform, const TrimFiles& names, int64_t limit);

}  // namespace tarvo
