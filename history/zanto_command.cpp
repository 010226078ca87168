/*
 * Splits ZANTO's command line at the first blank into a file name and a rounded, capped limit.
 */
#include "history/zanto_command.h"

#include <algorithm>
#include <limits>

#include "common/dos_text.h"

namespace tarvo {

ZantoCommand ParseZantoCommand(std::string_view line) {
  ZantoCommand command;
  if (line.empty()) {
    command.usage = true;
    return command;
  }
  size_t blank = line.find(' ');
  command.file = std::string(line.substr(0, blank));
  // Without a blank, npos + 1 would wrap to 0 and the file name would be read as the limit.
  std::string_view rest = blank == std::string_view::npos ? std::string_view() : Trim(line.substr(blank + 1));
  long long limit = RoundHalfEven(LeadingNumber(rest));
  if (limit < 0) {
    command.usage = true;
  } else if (limit == 0) {
    command.limit = kDefaultHistoryLimit;
  } else {
    command.limit = std::min<long long>(limit, std::numeric_limits<int32_t>::max());
  }
  return command;
}

}  // namespace tarvo
