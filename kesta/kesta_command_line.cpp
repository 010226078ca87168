#include "kesta/kesta_command_line.h"

#include "common/dos_text.h"
#include "common/parse.h"

namespace tarvo {

std::string KestaLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i];
  }
  return std::string(TrimLeft(UpperAscii(line)));
}

KestaCommandLine ParseKestaLine(std::string_view line) {
  KestaCommandLine command;
  std::string rest(line);
  const size_t at = line.find("S=");
  if (at != std::string_view::npos) {
    const size_t blank = line.find(' ', at + 2);
    if (blank == std::string_view::npos) {
      command.system_name = std::string(line.substr(at + 2));
      rest = std::string(line.substr(0, at));
    } else {
      command.system_name = std::string(line.substr(at + 2, blank - at - 2));
      rest = std::string(line.substr(0, at)) + std::string(line.substr(blank + 1));
    }
  }
  command.word_count = ParseFields(rest, " ", command.words);
  return command;
}

}  // namespace tarvo
