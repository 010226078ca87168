#include "history/selvanti_settings.h"

#include <limits>
#include <string>

#include "common/dos_text.h"
#include "common/open_file.h"
#include "common/program.h"
#include "common/system_routines.h"

namespace tarvo {
namespace {

int32_t HistoryCount(std::string_view value) {
  long long count = RoundHalfEven(LeadingNumber(value));
  if (count > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (count < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(count);
}

// Reads the settings of an open file, then fixes the database directory.
void ReadSettingsLines(Program& program, int number, SelvantiSettings* settings) {
  DosFile& file = program.files[number];
  std::string line;
  while (file.ReadLine(&line)) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string_view key = std::string_view(line).substr(0, equals + 1);
    std::string value = ValueAfter(line, equals + 1);
    if (key == "history=") {
      settings->history = HistoryCount(value);
    } else if (key == "home=") {
      // A path typed the Linux way enters in DOS form.
      settings->home = ToDosPath(TrimRight(value)) + "\\";
    }
  }
  program.files.Close(number);
  if (settings->home.empty()) settings->home = CurrentDir(program.platform) + "\\NEWS\\";
  size_t doubled = settings->home.find("\\\\");
  if (doubled != std::string::npos) settings->home.erase(doubled + 1, 1);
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
