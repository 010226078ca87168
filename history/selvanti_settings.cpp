/*
 * Fills SelvantiSettings from a settings file, the global one after a reset and a system's own
 * over what is already there. Both end in ReadSettingsLines, which completes home to a full
 * directory. ReadSystemSettings builds its path from that home, so it has to follow a successful
 * ReadGlobalSettings.
 */
#include "history/selvanti_settings.h"

#include <limits>
#include <string>

#include "common/dos_text.h"
#include "common/open_file.h"
#include "common/program.h"
#include "common/system_routines.h"
#include "package/database_directory.h"
#include "package/setting_line.h"

namespace tarvo {
namespace {

// Limits the count before the cast, which could not hold it: 0.6 gives 1, 99999999999 gives
// 2147483647.
int32_t HistoryCount(std::string_view value) {
  long long count = RoundHalfEven(LeadingNumber(value));
  if (count > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (count < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(count);
}

// Reads the settings of an open file, then fixes the database directory
// the way KESTA does, so that both programs find the same database.
void ReadSettingsLines(Program& program, int number, SelvantiSettings* settings) {
  DosFile& file = program.files[number];
  std::string line;
  while (file.ReadLine(&line)) {
    SettingLine setting = SplitSettingLine(line);
    if (setting.key == "history=") {
      settings->history = HistoryCount(setting.value);
    } else if (setting.key == "home=") {
      settings->home = HomeSetting(setting.value);
    }
  }
  program.files.Close(number);
  // Done after the loop, even without a home= line, so that an empty home still becomes the
  // default directory.
  settings->home = DatabaseDirectory(settings->home, CurrentDir(program.platform));
}

}  // namespace

bool ReadGlobalSettings(Program& program, std::string_view path, SelvantiSettings* settings) {
  settings->history = 0;
  settings->home.clear();
  int number = OpenFile(program, path, "INPUT", 128);
  if (number == 0) return false;
  ReadSettingsLines(program, number, settings);
  return true;
}

void ReadSystemSettings(Program& program, std::string_view number, SelvantiSettings* settings) {
  std::string path = settings->home + "TV" + std::string(number) + ".CFG";
  int file = OpenFile(program, path, "INPUT", 128);
  if (file == 0) return;
  ReadSettingsLines(program, file, settings);
}

}  // namespace tarvo
