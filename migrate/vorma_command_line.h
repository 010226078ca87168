// VORMA's command line: the arguments joined by single blanks, the letters
// a to z upper-cased and leading blanks removed; then the S=name word taken
// out and the rest split at blanks.
//
//   VORMA [active_file news_directory] [S=name]
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct VormaCommandLine {
  // The text after the first "S=" of the line up to the next blank (or the
  // end of the line); empty when the line holds no S=.
  std::string system_name;
  // Words 0 and 1 of the rest (runs of blanks count as one delimiter), in
  // DOS form; empty when missing. Further words are ignored.
  std::string active;
  std::string news_dir;
};

// Takes the S=name word and the one blank that ended it out of line (as
// ProgramCommandLine returns it), and splits the rest.
VormaCommandLine ParseVormaLine(std::string_view line);

}  // namespace tarvo
