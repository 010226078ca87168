// ZANTO's command line: "filename limit".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr int64_t kDefaultHistoryLimit = 1000;

struct ZantoCommand {
  bool usage = false;  // empty command line, or a negative limit
  std::string file;    // the text before the first blank
  int64_t limit = kDefaultHistoryLimit;
};

// line: the command line upper-cased, leading blanks removed. The limit is
// the text after the first blank, blanks removed at both ends, read as a
// number (leading digits count, anything else reads as 0) and rounded to a
// whole number; 0 or none means 1000, values beyond 32 bits are taken as
// 2147483647. A negative limit has no meaning that would keep the file, so
// it is refused with the usage text.
ZantoCommand ParseZantoCommand(std::string_view line);

}  // namespace tarvo
