/*
 * Joins the arguments into one upper-cased line and cuts the S= word out of such a line. The
 * search is for a capital S, so TakeSystemName needs a line that is already upper-cased.
 */
#include "common/program_command_line.h"

#include "common/dos_text.h"

namespace tarvo {

std::string ProgramCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i];
  }
  // Trimmed after joining, so the blanks that empty first arguments leave go too.
  return std::string(TrimLeft(UpperAscii(line)));
}

SystemNameWord TakeSystemName(std::string_view line) {
  SystemNameWord word;
  const size_t at = line.find("S=");
  if (at == std::string_view::npos) {
    word.rest = std::string(line);
    return word;
  }
  const size_t blank = line.find(' ', at + 2);
  if (blank == std::string_view::npos) {
    word.name = std::string(line.substr(at + 2));
    word.rest = std::string(line.substr(0, at));
  } else {
    word.name = std::string(line.substr(at + 2, blank - at - 2));
    word.rest = std::string(line.substr(0, at)) + std::string(line.substr(blank + 1));
  }
  return word;
}

}  // namespace tarvo
