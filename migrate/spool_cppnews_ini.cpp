/*
 * Pulls the two spool locations out of an INI file in one pass. SpoolLineReader supplies the
 * lines, IniValue cuts out and cleans each value, and ResolvePath anchors it at the CPPNEWS
 * directory.
 */
#include "migrate/spool_cppnews_ini.h"

#include "common/dos_text.h"
#include "common/failure.h"
#include "migrate/spool_line_reader.h"
#include "migrate/spool_resolve_path.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

std::string IniValue(std::string_view line) {
  size_t eq = line.find('=');
  std::string_view value = eq == std::string_view::npos ? line : line.substr(eq + 1);
  return ToDosPath(Trim(value));
}

}  // namespace

CppnewsIni ReadCppnewsIni(Platform& platform, std::string_view ini_path, std::string_view cpp_dir) {
  CppnewsIni ini;
  SpoolLineReader lines;
  if (int rc = lines.Open(platform, ini_path); rc != 0) {
    ini.error = rc;
    return ini;
  }
  std::string raw;
  try {
    while (lines.Next(&raw)) {
      const std::string line = UpperAscii(raw);
      if (line.compare(0, 8, "NEWSBASE") == 0) {
        ini.news_dir = ResolvePath(IniValue(line), cpp_dir);
        if (!ini.news_dir.empty() && ini.news_dir.back() == '\\') ini.news_dir.pop_back();
        ini.has_news_dir = true;
      } else if (line.compare(0, 7, "BASEDIR") == 0) {
        ini.active = ResolvePath(IniValue(line), cpp_dir);
        // An empty directory gets no backslash, since that would move ACTIVE from the current
        // directory to the root.
        if (!ini.active.empty() && ini.active.back() != '\\') ini.active += '\\';
        ini.active += "ACTIVE";
        ini.has_active = true;
      }
    }
  } catch (const Failure& failure) {
    ini.error = failure.number();
  }
  lines.Close();
  return ini;
}

}  // namespace tarvo
