#include "import/read_batch_line.h"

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

bool ReadBatchLine::EndsShort(BatchCount count, uint64_t text_at, uint64_t* promised, uint64_t* held) {
  if (batch_ == nullptr || count.promised == 0) return false;
  ArticleCheck check = CheckLastArticle(*batch_, count, text_at);
  *promised = check.promised;
  *held = check.held;
  return check.torn;
}

}  // namespace tarvo
