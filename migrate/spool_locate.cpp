// LocateSpool, step by step:
// 1. VORMA only: cursor to row 2, column 1, hidden.
// 2. Read the variables the reader consults (VORMA: CPPNEWS and SNEWS,
//    unchanged; DORVANE: CPPNEWS; MIRKEL: SNEWS; the exporters remove
//    trailing blanks). VORMA with neither set prints "Cannot idenitfy
//    SNEWS or CPPNEWS" and fails.
// 3. CPPNEWS: its directory gets a '\'. When CPPNEWS.INI exists there
//    (DORVANE prints "CPPNEWS.INI found, "), its NEWSBASE and BASEDIR
//    lines replace the news directory and the ACTIVE file. Both must then
//    exist: "CPPNEWS detected. ", else "CPPNEWS detected, but could not
//    identify ACTIVE file" and an empty line, and detection fails.
// 4. SNEWS: ACTIVE and NEWSBASE in its directory; "SNEWS detected. " or
//    the SNEWS failure message and an empty line.
// 5. The exporters print an empty line and "Using <active> <news_dir>";
//    VORMA gets a '\' at the end of the news directory.
#include "migrate/spool_locate.h"

#include <optional>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/filexist.h"
#include "common/program.h"
#include "migrate/spool_cppnews_ini.h"
#include "migrate/spool_entry.h"

namespace tarvo {
namespace {

std::string Variable(Program& program, std::string_view name, bool trim) {
  std::optional<std::string> value = program.platform.GetEnv(name);
  if (!value) return "";
  std::string_view text = *value;
  if (trim) text = TrimRight(text);
  return ToDosPath(text);
}

bool BothExist(Program& program, const std::string& active, const std::string& news_dir) {
  return SpoolEntryKind(program.platform, active) == SpoolEntry::kFile &&
         SpoolEntryKind(program.platform, news_dir) == SpoolEntry::kDirectory;
}

void AddBackslash(std::string* dir) {
  if (dir->empty() || dir->back() != '\\') *dir += '\\';
}

bool FromCppnews(Program& program, SpoolReader reader, std::string cpp, std::string* active,
                 std::string* news_dir) {
  Screen& screen = program.screen;
  AddBackslash(&cpp);
  const std::string ini_path = cpp + "CPPNEWS.INI";
  if (FileExists(program.platform, ini_path)) {
    if (reader == SpoolReader::kDorvane) screen.Print("CPPNEWS.INI found, ");
    CppnewsIni ini = ReadCppnewsIni(program.platform, ini_path, cpp);
    if (ini.error != 0) {
      screen.PrintLine("CPPNEWS.INI could not be read: " + std::string(FailureDescription(ini.error)));
    }
    if (ini.has_news_dir) *news_dir = ini.news_dir;
    if (ini.has_active) *active = ini.active;
  }
  if (!BothExist(program, *active, *news_dir)) {
    screen.PrintLine("CPPNEWS detected, but could not identify ACTIVE file");
    screen.PrintLine("");
    return false;
  }
  screen.PrintLine("CPPNEWS detected. ");
  return true;
}

bool FromSnews(Program& program, std::string snews, std::string* active, std::string* news_dir) {
  Screen& screen = program.screen;
  AddBackslash(&snews);
  *active = snews + "ACTIVE";
  *news_dir = snews + "NEWSBASE";
  if (!BothExist(program, *active, *news_dir)) {
    screen.PrintLine("SNEWS detected, but could not identify ACTIVE file");
    screen.PrintLine("");
    return false;
  }
  screen.PrintLine("SNEWS detected. ");
  return true;
}

}  // namespace

bool LocateSpool(Program& program, SpoolReader reader, std::string* active, std::string* news_dir) {
  Screen& screen = program.screen;
  bool found = false;
  if (reader == SpoolReader::kVorma) {
    screen.Locate(2, 1);
    screen.ShowCursor(false);
    const std::string cpp = Variable(program, "CPPNEWS", false);
    const std::string snews = cpp.empty() ? Variable(program, "SNEWS", false) : "";
    if (cpp.empty() && snews.empty()) {
      screen.PrintLine("Cannot idenitfy SNEWS or CPPNEWS");
      return false;
    }
    found = !cpp.empty() ? FromCppnews(program, reader, cpp, active, news_dir)
                         : FromSnews(program, snews, active, news_dir);
    if (found) AddBackslash(news_dir);
    return found;
  }
  if (reader == SpoolReader::kDorvane) {
    const std::string cpp = Variable(program, "CPPNEWS", true);
    if (cpp.empty()) return false;
    active->clear();
    news_dir->clear();
    found = FromCppnews(program, reader, cpp, active, news_dir);
  } else {
    const std::string snews = Variable(program, "SNEWS", true);
    if (snews.empty()) return false;
    found = FromSnews(program, snews, active, news_dir);
  }
  if (found) {
    screen.PrintLine("");
    screen.PrintLine("Using " + *active + " " + *news_dir);
  }
  return found;
}

}  // namespace tarvo
