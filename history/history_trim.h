// Trimming a KA9Q history file to its last lines.
//
// 1. Read the file once from the start, counting its lines (block scans,
//    no per-line work) and keeping the blocks that hold its last limit
//    lines (ScanHistoryTail). When those lines come to more than kTailBytes
//    (long lines, or a limit of tens of thousands) they are read again
//    after the count instead, found by scanning back from the end: from the
//    file system's cache that costs less than holding them all in fresh
//    memory.
// 2. first = lines - limit when there are more lines than the limit, else 0.
// 3. Store the lines first .. lines - 1 in the ring (memory for limits up
//    to 2000, else a work file in the work directory), each cut or
//    blank-padded to 50 bytes. The lines before first would only be
//    overwritten in the ring, so they are never stored: the ring ends up
//    exactly as if every line had passed through it.
// 4. Write the ring's lines first .. lines - 1, trailing blanks removed and
//    ending in CR LF, to a new file beside the history file, flush it, and
//    rename it over the history file. The work file is deleted.
//
// The history file is never written: until the rename it holds its old
// lines, after it the new ones, so an interrupted run loses nothing. The
// new file and the work file are created under names of their own
// (OpenUniqueWorkFile: ZANT<4 hex digits>.NEW and .TMP), so nothing planted in
// a shared directory is taken over or written through. On a failure both
// are removed and Failure is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {

class Platform;

// The kept lines' bytes held from the single read, at most.
inline constexpr size_t kTailBytes = size_t{1} << 20;

struct TrimFiles {
  std::string history;    // the history file
  std::string fresh_dir;  // its directory, for the new history ("" current)
  std::string work_dir;   // for the work file of limits above 2000 ("" current)
};

struct TrimCounts {
  int64_t read = 0;  // lines of the history file
  int64_t kept = 0;  // lines written back
};

// limit: 1 or more.
TrimCounts TrimHistory(Platform& platform, const TrimFiles& names, int64_t limit);

}  // namespace tarvo
