/*
 * Splits the command line in two steps: the system name is taken out first, so the words are
 * counted without it.
 */
#include "kesta/kesta_command_line.h"

#include <utility>

#include "common/parse.h"
#include "common/program_command_line.h"

namespace tarvo {

KestaCommandLine ParseKestaLine(std::string_view line) {
  KestaCommandLine command;
  SystemNameWord word = TakeSystemName(line);
  command.system_name = std::move(word.name);
  command.word_count = ParseFields(word.rest, " ", command.words);
  return command;
}

}  // namespace tarvo
