#include "common/parse.h"

namespace tarvo {
namespace {

constexpr char kSeparator = static_cast<char>(255);

}  // namespace

// The steps: every non-blank delimiter becomes the separator; with a blank
// among the delimiters the text is trimmed, runs of blanks collapse to one,
// blanks beside a separator go and the remaining blanks become separators;
// then the fields between separators are stored until the text or the
// array runs out.
int ParseFields(std::string_view text, std::string_view delimiters, std::span<std::string> fields) {
  std::string work(text);
  bool blank = false;
  for (char d : delimiters) {
    if (d == ' ') {
      blank = true;
      continue;
    }
    for (char& c : work) {
      if (c == d) c = kSeparator;
    }
  }
  if (blank) {
    size_t first = work.find_first_not_of(' ');
    if (first == std::string::npos) return 0;
    size_t last = work.find_last_not_of(' ');
    std::string collapsed;
    collapsed.reserve(last - first + 1);
    for (size_t i = first; i <= last; ++i) {
      if (work[i] == ' ' && collapsed.back() == ' ') continue;  // collapsed is never empty here
      collapsed += work[i];
    }
    // A single blank now stands between non-blanks: it goes when a
    // separator stands on either side of it, otherwise it becomes one.
    work.clear();
    for (size_t i = 0; i < collapsed.size(); ++i) {
      char c = collapsed[i];
      if (c == ' ') {
        bool after_separator = collapsed[i - 1] == kSeparator;
        bool before_separator = collapsed[i + 1] == kSeparator;
        if (!after_separator && !before_separator) work += kSeparator;
        continue;
      }
      work += c;
    }
  }
  work += kSeparator;
  int count = 0;
  size_t begin = 0;
  for (size_t i = 0; i < fields.size() && begin < work.size(); ++i) {
    size_t end = work.find(kSeparator, begin);
    fields[i].assign(work, begin, end - begin);
    ++count;
    begin = end + 1;
  }
  return count;
}

}  // namespace tarvo
