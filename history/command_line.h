// The command line as SELVANTI and ZANTO examine it.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

// The program's arguments (without the program name) joined by single
// blanks, the letters a to z upper-cased and leading blanks removed.
std::string ProgramCommandLine(const std::vector<std::string>& args);

}  // namespace tarvo
