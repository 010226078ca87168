/*
 * Hands out a newsgroup file as single lines or as runs of body text cut before a terminator. Next
 * and NextBodyRun both use up held_ before calling reader_, whose buffer it points into. A caught
 * Failure stays in error_ and stops both until Init runs again.
 */
#include "migrate/group_file_lines.h"

#include <cstring>

#include "common/failure.h"

namespace tarvo {
namespace {

constexpr std::string_view kTerminatorLine = "@@@@END";

// Offset of the first four bytes of value 1 in text, or npos.
size_t FindTerminatorBytes(std::string_view text) {
  if (text.size() < 4) return std::string_view::npos;
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    p = static_cast<const char*>(std::memchr(p, '\x01', static_cast<size_t>(end - p)));
    // Fewer than four bytes left cannot match, and stopping here keeps p[1] to p[3] inside text.
    if (p == nullptr || end - p < 4) return std::string_view::npos;
    if (p[1] == '\x01' && p[2] == '\x01' && p[3] == '\x01') return static_cast<size_t>(p - text.data());
    ++p;
  }
}

}  // namespace

bool IsTerminator(std::string_view line) {
  return line == kTerminatorLine || FindTerminatorBytes(line) != std::string_view::npos;
}

void GroupFileLines::Init(DosFile& file) {
  held_ = {};
  error_ = 0;
  try {
    reader_.Init(file);
  } catch (const Failure& failure) {
    error_ = failure.number();
  }
}

bool GroupFileLines::Next(std::string_view* line) {
  if (error_ != 0) return false;
  if (!held_.empty()) {
    // Held lines are whole lines that each end in LF.
    const size_t lf = held_.find('\n');
    *line = held_.substr(0, lf);
    held_.remove_prefix(lf + 1);
    return true;
  }
  try {
    return reader_.NextView(kGroupLineLimit, line);
  } catch (const Failure& failure) {
    error_ = failure.number();
    return false;
  }
}

std::string_view GroupFileLines::NextBodyRun() {
  if (error_ != 0) return {};
  std::string_view run = held_;
  if (run.empty()) {
    try {
      // A terminator line starts with '@'; the runs stop before such lines.
      run = reader_.NextVerbatimLines(kGroupLineLimit, '@');
    } catch (const Failure& failure) {
      error_ = failure.number();
      return {};
    }
  }
  // Cleared first, so that a tail without a further match is not handed out twice.
  held_ = {};
  const size_t at = FindTerminatorBytes(run);
  if (at == std::string_view::npos) return run;
  // With "ab\ncd" and then the four bytes, at is 5 and the LF is at 2: "ab\n" is returned and
  // held_ starts at "cd". A match in the first line returns an empty run, which sends the caller
  // to Next.
  size_t line_start = run.rfind('\n', at);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  held_ = run.substr(line_start);
  return run.substr(0, line_start);
}

bool GroupFileLines::AtEnd() const {
  return error_ != 0 || (held_.empty() && reader_.offset() >= reader_.length());
}

}  // namespace tarvo
