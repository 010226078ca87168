// The command line of DORVANE and MIRKEL: active_file news_directory.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

struct ExporterCommand {
  bool empty = true;      // nothing typed: detection through the environment
  bool had_blank = false;
  std::string active;     // DOS form
  std::string news_dir;   // DOS form, one trailing '\' removed
};

// line: the arguments joined by single blanks, upper-cased, leading blanks
// removed. Split at the first blank: the active path before it, the news
// directory after it with blanks removed at both ends and one trailing '\'
// removed; without a blank both stay empty.
ExporterCommand SplitExporterCommand(std::string_view line);

}  // namespace tarvo
