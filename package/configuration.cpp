/*
 * Turns the lines of the configuration file into a Settings value. ReadConfiguration resets the
 * settings, passes each line to ApplySettingLine and, after the last one, derives the database and
 * temporary directories. Each line takes effect at once and overwrites what an earlier line with
 * the same key stored. The screen height is the exception to the shared Settings: it goes straight
 * to the program's screen.
 */
#include "package/configuration.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/open_file.h"
#include "common/program.h"
#include "common/system_routines.h"
#include "package/database_directory.h"
#include "package/package_files.h"
#include "package/screen_lines.h"
#include "package/setting_line.h"
#include "package/temporary_directory.h"

namespace tarvo {
namespace {

// Keys the package's reader writes that the tools recognise and skip.
constexpr std::array<std::string_view, 23> kKeysReadPast = {
    "anon-to=",      "anon-news=",  "anon-server=", "anon-news-server=", "anon-password=",
    "anon-news-password=", "time-zone=", "name=", "get-file=", "mailqueue=",
    "signature=",    "userid=",     "newsserver=",  "nodename=",         "domain=",
    "editor=",       "quotemark=",  "organization=", "replyto=",         "extract=",
    "out-tray-file=", "mailer=",    "sequence="};

// The number at the start of value, rounded half to even and clamped to
// the range [low, high].
long long NumberSetting(std::string_view value, long long low, long long high) {
  // Rounding comes before the clamp: 2.5 gives 2, 3.5 gives 4, and 99999 with the 16-bit limits
  // gives 32767.
  const long long number = RoundHalfEven(LeadingNumber(value));
  return number < low ? low : number > high ? high : number;
}

int Int16Setting(std::string_view value) {
  // The value is already inside the 16-bit range here, so the cast to int cannot lose anything.
  return static_cast<int>(NumberSetting(value, std::numeric_limits<int16_t>::min(),
                                        std::numeric_limits<int16_t>::max()));
}

// The nntp file counts only when it exists: looked for the way every input
// file is, and closed again at once.
std::string ExistingFile(Program& program, std::string path) {
  // A blank value counts as no file, without an attempt to open it.
  if (Trim(path).empty()) return {};
  // This takes a second file number while the configuration file is still open, so only that
  // number may be closed below.
  const int number = OpenFile(program, path, "INPUT", 128);
  if (number == 0) return {};
  program.files.Close(number);
  return path;
}

}  // namespace

void ApplySettingLine(Program& program, std::string_view line, Settings* settings) {
  const SettingLine setting = SplitSettingLine(line);
  const std::string_view key = setting.key;
  const std::string_view value = setting.value;
  if (key.empty()) return;
  for (std::string_view skipped : kKeysReadPast) {
    // Whole keys are compared, so out-tray-file= stops here and leaves out_tray alone.
    if (key == skipped) return;
  }
  if (key == "screen=") {
    SetScreenLines(program.screen, value);
  } else if (key == "cross-post=") {
    settings->cross_post = Int16Setting(value);
  } else if (key == "history=") {
    settings->history = static_cast<int32_t>(NumberSetting(
        value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  } else if (key == "home=") {
    // An empty or blank value stores an empty home, which cancels an earlier home= and brings back
    // the default directory.
    settings->home = HomeSetting(value);
  } else if (key == "tempdir=") {
    settings->tempdir = ToDosPath(value);
  } else if (key == "expire=") {
    settings->expire = Int16Setting(value);
  } else if (key == "nntpfile=") {
    settings->nntpfile = ExistingFile(program, ToDosPath(value));
  } else if (key == "in-tray=") {
    settings->in_tray = std::string(value);
  } else if (key == "out-tray=") {
    settings->out_tray = std::string(value);
  } else if (key == "in-tray-filespec=") {
    settings->in_tray_filespec = ToDosPath(value);
  } else if (key == "mailin=") {
    settings->mailin = std::string(value);
  } else if (key == "mailserver=") {
    settings->mailserver = std::string(value);
  } else if (key == "killfile=") {
    settings->killfile = ToDosPath(value);
  }
  // Every other key is ignored.
}

void ReadConfiguration(Program& program, std::string_view program_name, Settings* settings) {
  const std::string path = PackageFilePath(program.platform, program_name, "CFG");
  // Every setting but the screen starts from its default.
  *settings = Settings{};
  const int number = OpenFile(program, path, "INPUT", 128);
  if (number == 0) {
    program.screen.PrintLine("Unable to open " + path);
    HintMissingConfiguration(program.platform, path);
    // Thrown before any line is applied, so *settings holds only defaults and both derived
    // directories are still unformed.
    throw ProgramExit{kExitFailure};
  }
  DosFile& file = program.files[number];
  std::string line;
  while (file.ReadLine(&line)) ApplySettingLine(program, line, settings);
  settings->database_dir = DatabaseDirectory(settings->home, CurrentDir(program.platform));
  settings->temp_dir = TemporaryDirectory(program.platform, settings->tempdir);
  program.files.Close(number);
}

}  // namespace tarvo
