#include "migrate/group_file_lines.h"

#include <cstring>

#include "common/failure.h"

namespace tarvo {
namespace {

constexpr std::string_view kTerminatorLine = "@@@@END";
constexpr std::string_view kTerminatorBytes = "\x01\x01\x01\x01";

// Offset of the first four bytes of value 1 in text, or npos.
size_t FindTerminatorBytes(std::string_view text) {
  if (text.size() < 4) return std::string_view::npos;
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    p = static_cast<const char*>(std::memchr(p, '\x01', static_cast<size_t>(end - p)));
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
  held_.clear();
  held_pos_ = 0;
  error_ = 0;
  try {
    reader_.Init(file);
  } catch (const Failure& failure) {
    error_ = failure.number();
  }
}

bool GroupFileLines::Next(std::string_view* line) {
  if (error_ != 0) return false;
  if (held_pos_ < held_.size()) {
    // Held lines are whole lines that each end in LF.
    size_t lf = held_.find('\n', held_pos_);
    *line = std::string_view(held_).substr(held_pos_, lf - held_pos_);
    held_pos_ = lf + 1;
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
  if (error_ != 0 || held_pos_ < held_.size()) return {};
  std::string_view run;
  try {
    // A terminator line starts with '@'; the runs stop before such lines.
    run = reader_.NextVerbatimLines(kGroupLineLimit, '@');
  } catch (const Failure& failure) {
    error_ = failure.number();
    return {};
  }
  size_t at = FindTerminatorBytes(run);
  if (at == std::string_view::npos) return run;
  size_t line_start = run.rfind('\n', at);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  held_.assign(run.substr(line_start));
  held_pos_ = 0;
  return run.substr(0, line_start);
}

bool GroupFileLines::AtEnd() const {
  return error_ != 0 || (held_pos_ >= held_.size() && reader_.offset() >= reader_.length());
}

}  // namespace tarvo
