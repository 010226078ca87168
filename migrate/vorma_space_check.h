// The space check before a newsgroup file is migrated.
#pragma once

#include <cstdint>

namespace tarvo {

struct Program;
struct Settings;
class DosFile;

// Available = the message file's freeBytes + the free bytes of the file
// system that holds the database directory; required = the newsgroup
// file's length x 1.4 - 24576, rounded (all in 64 bits). True when
// available is not below required. Otherwise prints, after an empty line,
//   "WARNING: Insufficient disk space. Estimated " available/1024 "K actual is" free/1024 "K"
//   "         Estimated requirement is" required/1024 "K"
// (each /1024 rounded, printed as a number item), an empty line and
// "Press any Key....", waits for a key and answers false.
bool GroupSpaceCheck(Program& program, const Settings& settings, DosFile& msg, uint64_t group_length);

}  // namespace tarvo
