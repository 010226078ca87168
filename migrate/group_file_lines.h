// The lines of one newsgroup file of a spool, as VORMA's article loop reads
// them: through ReadBatchLine (the batch reader KESTA uses) with the
// 1024-byte limit for header and body lines alike.
//
// Articles are separated by a terminator: the line "@@@@END" or a line that
// holds four bytes of value 1 anywhere. The reader finds lines wherever its
// read windows fall, so no terminator is ever cut in two.
//
// Body lines are taken in runs (whole lines, each with its LF, exactly as
// line-by-line reading would give them) up to the line before the next
// line that may be a terminator. A run that turns out to hold a line with
// four bytes of value 1 is cut before that line; the lines from there on
// stay in the reader's buffer and are handed out from there (by Next one by
// one, by NextBodyRun up to the next such line) before the reader is asked
// again.
//
// A read failure of the file ends its lines: Next then answers false, as
// at the end of the file, and error() gives the failure number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "import/read_batch_line.h"

namespace tarvo {

class DosFile;

inline constexpr size_t kGroupLineLimit = 1024;

// True for the line "@@@@END" and for a line holding four bytes of value 1.
bool IsTerminator(std::string_view line);

class GroupFileLines {
 public:
  // Mode "I" of ReadBatchLine: the file, opened for reading, from its start.
  void Init(DosFile& file);
  // The next line (at most kGroupLineLimit bytes, trailing blanks removed);
  // false at the end of the file or after a read failure. The view stays
  // valid until the next call.
  bool Next(std::string_view* line);
  // The next body lines that are certainly no terminator, each with its
  // LF; empty when the next line must come from Next. Valid until the next
  // call.
  std::string_view NextBodyRun();
  // Nothing but the end of the file follows what was read.
  bool AtEnd() const;
  // The failure number of a read that failed; 0 when none did.
  int error() const { return error_; }

 private:
  ReadBatchLine reader_;
  // Whole lines cut from a run, each with its LF: a view into the reader's
  // buffer, valid until the reader is called again.
  std::string_view held_;
  int error_ = 0;
};

}  // namespace tarvo
