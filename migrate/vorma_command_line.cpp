#include "migrate/vorma_command_line.h"

#include <array>

#include "common/dos_text.h"
#include "common/parse.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

constexpr size_t kWordCount = 11;

}  // namespace

std::string VormaLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i];
  }
  return std::string(TrimLeft(UpperAscii(line)));
}

VormaCommandLine ParseVormaLine(std::string_view line) {
  VormaCommandLine command;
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
  std::array<std::string, kWordCount> words;
  ParseFields(rest, " ", words);
  // Paths typed the Linux way enter in DOS form.
  command.active = ToDosPath(words[0]);
  command.news_dir = ToDosPath(words[1]);
  return command;
}

}  // namespace tarvo
