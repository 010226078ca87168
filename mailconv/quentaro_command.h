// QUENTARO's command line and the lines of its newsgroup file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The words of a command line: after trimming and two appended blanks, the
// text before the first blank is the next word and the rest goes on with
// its leading blanks removed, until the rest is empty or five words are
// taken.
std::vector<std::string> QuentaroWords(std::string_view line);

struct QuentaroCommand {
  bool usage = true;           // not 3 or 4 words: the usage text
  std::string newsgroup_file;  // file words in DOS form (ToDosPath)
  std::string infile;
  std::string outfile;
  std::string flag;  // the fourth word, empty when there are three
};

// line: the command line as the system passes it (leading blanks skipped,
// a to z upper-cased).
QuentaroCommand ParseQuentaroCommand(std::string_view line);

// One line of the newsgroup file: "group=spec" (the text before the first
// '=' and after it, blanks kept, spec in DOS form), or "group" alone, which
// takes infile. A line that is empty or holds only blanks is skipped.
struct NewsgroupLine {
  bool skip = true;
  std::string group;
  std::string spec;
};
NewsgroupLine ParseNewsgroupLine(std::string_view line, std::string_view infile);

}  // namespace tarvo
