/*
 * Turns VORMA's argument line into a system name and two DOS paths.
 */
#include "migrate/vorma_command_line.h"

#include <array>

#include <utility>

#include "common/parse.h"
#include "common/program_command_line.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

constexpr size_t kWordCount = 11;

}  // namespace

VormaCommandLine ParseVormaLine(std::string_view line) {
  VormaCommandLine command;
  // This has to come before the split: in "S=X C:\A C:\N" the name would otherwise be word 0 and
  // be taken for the ACTIVE file.
  SystemNameWord word = TakeSystemName(line);
  command.system_name = std::move(word.name);
  std::array<std::string, kWordCount> words;
  ParseFields(word.rest, " ", words);
  // Paths typed the Linux way enter in DOS form.
  command.active = ToDosPath(words[0]);
  command.news_dir = ToDosPath(words[1]);
  return command;
}

}  // namespace tarvo
