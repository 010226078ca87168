// OpenFile: the one way the database programs open their files.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;

// mode "INPUT", "OUTPUT", "APPEND", "BINARY" or "RANDOM" (exactly), or
// "WORK" for a work file created anew (never through a symbolic link). Returns
// the file number; 0 for "INPUT" of a file that does not exist and for any
// other mode word. A failed open whose number the program's trap stores
// prints "Encountered error  n  whilst trying to open NAME", closes all
// files and ends the program (ProgramExit 1); any other failure reaches the
// program's handler (Failure).
int OpenFile(Program& program, std::string_view name, std::string_view mode, int record_length);

}  // namespace tarvo
