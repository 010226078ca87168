// The count check of the last article of an rnews batch.
//
// A run killed while it appends (or a power loss, or a transfer cut short)
// can leave a batch ending in a torn article: its count line promises more
// bytes than follow it. The converter cuts such a tail off before it
// appends, and the unbatcher files no such article, so that the torn copy
// never takes the place of the whole one that a rerun brings. The count is
// measured as the batch format counts it: every line end one byte, a CR
// directly before an LF belonging to the line end.
//
// Counts are often written carelessly, and the reader never needed them, so
// only what cannot be a whole article is taken for torn:
// - counts of 0 (the spool exporters never fill theirs in) and count lines
//   that hold anything but digits after "#! rnews " are not checked;
// - an article that lacks no more than the line end of its last line is
//   whole (its lines are stored the same either way);
// - a count of ten digits, as QUENTARO writes them, is exact: the article
//   is torn when it holds less;
// - any other count is torn only when, besides holding less, the batch
//   ends inside a line, as a cut does: an article that ends with its line
//   end and merely holds less than a count written too large is whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/dos_file.h"

namespace tarvo {

// The count a count line (as read: trailing blanks removed) promises; 0 when
// it is not to be checked.
uint64_t PromisedCount(std::string_view count_line);

// What the check needs of a count line.
struct BatchCount {
  uint64_t promised = 0;  // PromisedCount
  bool exact = false;     // ten digits, as QUENTARO writes them
};
BatchCount ReadCount(std::string_view count_line);

// The bytes from offset from to the end of the file as the count measures
// them (each CR LF one byte); stops counting once the figure reaches
// enough, which it then answers.
uint64_t CountedLength(DosFile& file, uint64_t from, uint64_t enough);

// The last article of a batch, checked: the article after the count line
// of count, its text from offset text_at to the end of the file.
struct ArticleCheck {
  bool torn = false;
  uint64_t promised = 0;  // its count (0: not checked)
  uint64_t held = 0;      // what follows the count line, measured as the count measures
};
ArticleCheck CheckLastArticle(DosFile& batch, BatchCount count, uint64_t text_at);

struct TornTail {
  bool torn = false;
  uint64_t at = 0;        // offset of the torn article's count line
  uint64_t promised = 0;  // its count
  uint64_t held = 0;      // what follows it
};

// The last article of the batch (after its last line that is a count
// line), when CheckLastArticle finds it torn, or when that count line is
// the batch's last line and lacks its line end (cut inside it).
TornTail FindTornTail(DosFile& batch);

}  // namespace tarvo
