// The count check of the last article of an rnews batch.
//
// A run killed while it appends (or a power loss, or a transfer cut short)
// can leave a batch ending in a torn article: its count line promises more
// bytes than follow it. The converter cuts such a tail off before it
// appends, and the unbatcher files no such article, so that the torn copy
// never takes the place of the whole one that a rerun brings. The count is
// measured as the batch format counts it: every line end one byte, a CR
// directly before an LF belonging to the line end. Counts of 0 (the spool
// exporters never fill theirs in) and count lines that hold anything but
// digits after "#! rnews " are not checked.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/dos_file.h"

namespace tarvo {

// The count a count line (as read: trailing blanks removed) promises; 0 when
// it is not to be checked.
uint64_t PromisedCount(std::string_view count_line);

// The bytes from offset from to the end of the file as the count measures
// them (each CR LF one byte); stops counting once the figure reaches
// enough, which it then answers.
uint64_t CountedLength(DosFile& file, uint64_t from, uint64_t enough);

struct TornTail {
  bool torn = false;
  uint64_t at = 0;        // offset of the torn article's count line
  uint64_t promised = 0;  // its count
  uint64_t held = 0;      // what follows it, measured as the count measures
};

// The last article of the batch (after its last line that is a count
// line), when it holds less than its count promises.
TornTail FindTornTail(DosFile& batch);

}  // namespace tarvo
