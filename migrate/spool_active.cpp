/*
 * Cuts an ACTIVE line into newsgroup and file name, as views that are valid only as long as the
 * caller's line, and words the notice for lines without a file name.
 */
#include "migrate/spool_active.h"

#include "common/dos_text.h"
#include "common/program.h"

namespace tarvo {

int ActiveReader::Open(Program& program, std::string_view path) { return lines_.Open(program.platform, path); }

ActiveFields SplitActiveLine(std::string_view line) {
  ActiveFields fields;
  std::string_view rest = TrimLeft(line);
  if (rest.empty()) return fields;
  fields.empty = false;
  size_t b1 = rest.find(' ');
  fields.group = rest.substr(0, b1);
  if (b1 == std::string_view::npos) return fields;
  // Two blanks in a row, as in "misc.x  3 z", give b1 = 6 and b2 = 7: file is empty, yet has_file
  // is true.
  size_t b2 = rest.find(' ', b1 + 1);
  if (b2 == std::string_view::npos) return fields;
  fields.file = rest.substr(b1 + 1, b2 - b1 - 1);
  fields.has_file = true;
  return fields;
}

std::string SkippedActiveLine(std::string_view line) {
  constexpr size_t kShown = 60;
  std::string_view shown = TrimLeft(line).substr(0, kShown);
  return "Skipped ACTIVE line without a file name: " + std::string(shown);
}

}  // namespace tarvo
