// KESTA's command line: the arguments joined by single blanks, the letters
// a to z upper-cased and leading blanks removed; then the S=name word taken
// out and the rest split into words.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct KestaCommandLine {
  static constexpr size_t kWordCount = 11;

  // The text after the first "S=" of the line up to the next blank (or the
  // end of the line); empty when the line holds no S=.
  std::string system_name;
  // The line without the S=name word and the one blank that ended it,
  // split at blanks (runs of blanks count as one): word 0 the option, word
  // 1 the batch file; further words are ignored, words beyond 11 dropped.
  std::array<std::string, kWordCount> words;
  int word_count = 0;
};

// Takes the S=name word out of line (as ProgramCommandLine returns it) and
// splits the rest.
KestaCommandLine ParseKestaLine(std::string_view line);

}  // namespace tarvo
