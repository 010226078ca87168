// The command line as every program examines it, and the S=name word that
// KESTA and VORMA take out of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The program's arguments (without the program name) joined by single
// blanks, empty ones included, the letters a to z upper-cased and leading
// blanks removed.
std::string ProgramCommandLine(const std::vector<std::string>& args);

struct SystemNameWord {
  // The text after the first "S=" of the line up to the next blank (or the
  // end of the line); empty when the line holds no S=.
  std::string name;
  // The line without the S=name word and the one blank that ended it (just
  // the text before S= when no blank followed); the whole line without S=.
  std::string rest;
};

SystemNameWord TakeSystemName(std::string_view line);

}  // namespace tarvo
