#include "mailconv/batch_tail.h"

#include <algorithm>
#include <string>

namespace tarvo {
namespace {

constexpr std::string_view kCountPrefix{"#! rnews"};  // then a blank, or the end of the line
constexpr size_t kBlock = 64 * 1024;
// QUENTARO's counts: ten digits, leading zeros kept.
constexpr size_t kQuentaroDigits = 10;
// Counts of more digits than this are not checked (no batch is that big).
constexpr size_t kMostDigits = 18;
// The longest count line looked at: the prefix, a blank, digits, blanks.
constexpr size_t kCountLineRead = 256;

// The line that starts at offset at, its LF, and a CR before the LF, left
// out; *next is the offset after its LF (the file's length when it has
// none). Only the first kCountLineRead bytes are looked at.
std::string LineAt(DosFile& file, uint64_t at, uint64_t* next) {
  std::string bytes = file.ReadAt(at, kCountLineRead);
  size_t lf = bytes.find('\n');
  if (lf == std::string::npos) {
    // No LF among the bytes looked at: a count line that long is no count
    // line of any writer; it is measured from its end anyway.
    *next = file.Length();
    if (bytes.size() == kCountLineRead) bytes += 'x';  // never a count then
    return bytes;
  }
  *next = at + lf + 1;
  bytes.resize(lf);
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return bytes;
}

bool IsCountLineText(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line.substr(0, kCountPrefix.size()) == kCountPrefix &&
         (line.size() == kCountPrefix.size() || line[kCountPrefix.size()] == ' ');
}

}  // namespace

uint64_t PromisedCount(std::string_view count_line) {
  while (!count_line.empty() && count_line.back() == ' ') count_line.remove_suffix(1);
  if (!IsCountLineText(count_line) || count_line.size() <= kCountPrefix.size() + 1) return 0;
  std::string_view digits = count_line.substr(kCountPrefix.size() + 1);
  if (digits.size() > kMostDigits || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  uint64_t count = 0;
  for (char c : digits) count = count * 10 + static_cast<uint64_t>(c - '0');
  return count;
}

uint64_t CountedLength(DosFile& file, uint64_t from, uint64_t enough) {
  const uint64_t length = file.Length();
  if (from >= length) return 0;
  uint64_t counted = 0;
  bool cr_before = false;
  std::string block;
  for (uint64_t at = from; at < length && counted < enough; at += block.size()) {
    block = file.ReadAt(at, static_cast<size_t>(std::min<uint64_t>(kBlock, length - at)));
    if (block.empty()) break;
    for (char c : block) {
      // A CR is counted when the next byte shows it is no line end's.
      if (c == '\n') {
        ++counted;
      } else {
        if (cr_before) ++counted;
        if (c != '\r') ++counted;
      }
      cr_before = c == '\r';
    }
  }
  if (cr_before) ++counted;  // a CR at the very end
  return counted;
}

BatchCount ReadCount(std::string_view count_line) {
  BatchCount count;
  count.promised = PromisedCount(count_line);
  while (!count_line.empty() && count_line.back() == ' ') count_line.remove_suffix(1);
  count.exact = count.promised > 0 && count_line.size() == kCountPrefix.size() + 1 + kQuentaroDigits;
  return count;
}

ArticleCheck CheckLastArticle(DosFile& batch, BatchCount count, uint64_t text_at) {
  ArticleCheck check;
  check.promised = count.promised;
  if (check.promised == 0) return check;
  check.held = CountedLength(batch, text_at, check.promised);
  if (check.held >= check.promised) return check;
  const uint64_t length = batch.Length();
  const char last = length > text_at ? batch.ReadAt(length - 1, 1)[0] : '\n';
  // A last line without its line end: that one byte of the count is
  // missing, not a piece of text (a CR at the end was counted already).
  const bool ends_inside_line = last != '\n';
  const uint64_t whole_but_line_end = check.held + (ends_inside_line && last != '\r' && check.held > 0 ? 1 : 0);
  if (whole_but_line_end >= check.promised) return check;
  check.torn = count.exact || ends_inside_line || length <= text_at;
  return check;
}

TornTail FindTornTail(DosFile& batch) {
  TornTail tail;
  const uint64_t length = batch.Length();
  if (length == 0) return tail;
  // The last line start that opens a count line, searched back from the end
  // a block at a time (the blocks overlap by the prefix, so none is missed
  // where two blocks meet).
  uint64_t end = length;
  for (;;) {
    const uint64_t begin = end > kBlock ? end - kBlock : 0;
    const std::string block =
        batch.ReadAt(begin, static_cast<size_t>(std::min<uint64_t>(length, end + kCountPrefix.size()) - begin));
    for (size_t k = block.size(); k > 0;) {
      size_t found = block.rfind(kCountPrefix, k - 1);
      if (found == std::string::npos) break;
      const uint64_t at = begin + found;
      if (at < end && (at == 0 || (found > 0 ? block[found - 1] == '\n' : batch.ReadAt(at - 1, 1) == "\n"))) {
        uint64_t next = 0;
        const std::string line = LineAt(batch, at, &next);
        if (IsCountLineText(line)) {
          if (batch.ReadAt(next - 1, 1) != "\n") {
            // The count line itself lacks its line end: the writer was cut
            // inside it, and no article follows.
            tail.torn = true;
            tail.at = at;
            tail.promised = PromisedCount(line);
            return tail;
          }
          ArticleCheck check = CheckLastArticle(batch, ReadCount(line), next);
          tail.torn = check.torn;
          tail.at = at;
          tail.promised = check.promised;
          tail.held = check.held;
          return tail;
        }
      }
      if (found == 0) break;
      k = found;
    }
    if (begin == 0) return tail;
    end = begin;
  }
}

}  // namespace tarvo
