// CPPNEWS.INI: where a CPPNEWS installation keeps its news.
//
// Each line is upper-cased before it is examined. A line whose first eight
// characters are NEWSBASE names the news directory; one whose first seven
// are BASEDIR names the directory of the ACTIVE file. The value is the
// text after the line's first '=' (the whole line when there is none),
// blanks removed at both ends, in DOS form (a leading '/' is Z:\), and is
// resolved against the CPPNEWS directory. A key given twice takes its last
// value; every other line is ignored.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

class Platform;

struct CppnewsIni {
  int error = 0;  // failure number when the file could not be read; the values then hold what was read
  bool has_news_dir = false;
  std::string news_dir;  // resolved, one trailing '\' removed
  bool has_active = false;
  std::string active;  // resolved directory, '\', "ACTIVE"
};

// Reads the CPPNEWS.INI at ini_path; cpp_dir is the CPPNEWS directory
// ending in '\'.
CppnewsIni ReadCppnewsIni(Platform& platform, std::string_view ini_path, std::string_view cpp_dir);

}  // namespace tarvo
