#include "import/read_batch_line.h"

#include "mailconv/batch_tail.h"

namespace tarvo {

bool IsCountLine(std::string_view line) {
  // The line is tested with twelve blanks appended: "#! rnews" alone (its
  // trailing blank removed on reading) is a count line as well.
  static constexpr std::string_view kPrefix = "#! rnews ";
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    char c = i < line.size() ? line[i] : ' ';
    if (c != kPrefix[i]) return false;
  }
  return true;
}

bool ReadBatchLine::EndsShort(uint64_t text_at, uint64_t promised, uint64_t* held) {
  if (batch_ == nullptr || promised == 0) return false;
  *held = CountedLength(*batch_, text_at, promised);
  return *held < promised;
}

}  // namespace tarvo
