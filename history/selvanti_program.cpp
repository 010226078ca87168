#include "history/selvanti_program.h"

#include <optional>
#include <string>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/open_file.h"
#include "common/program.h"
#include "common/program_command_line.h"
#include "common/program_front.h"
#include "common/system_routines.h"
#include "database/run_recovery.h"
#include "history/failure_report.h"
#include "history/id_file_conversion.h"
#include "history/selvanti_settings.h"
#include "package/database_lock.h"
#include "package/package_files.h"
#include "package/settings.h"
#include "package/system_record.h"

namespace tarvo {
namespace {

// A killed run of the system is finished before its ID file is converted,
// so the conversion sees every ID the run committed.
void FinishInterruptedRun(Program& program, const SelvantiSettings& selvanti, const std::string& number) {
  Settings settings;
  settings.history = selvanti.history;
  settings.home = selvanti.home;
  settings.database_dir = selvanti.home;
  RecoverInterruptedRun(program, settings, number);
}

void PrintUsage(Screen& screen) {
  screen.PrintLine("SELVANTI {-up,-down}");
  screen.PrintLine("");
  screen.PrintLine(" This program converts the tarvo history file to the correct format.");
  screen.PrintLine("");
  screen.PrintLine("  -up converts a 1.04 format file to a 1.1 format file.");
  screen.PrintLine("  -down converts a 1.1 format file to a 1.04 format file.");
}

// The program's own path with its last twelve characters (the program file
// name, "SELVANTI.EXE") replaced by a package file name padded to twelve;
// the padding goes again as the file is opened.
std::string PackageFile(const std::string& own_path, std::string_view name) {
  std::string path = own_path.substr(0, own_path.size() >= 12 ? own_path.size() - 12 : 0);
  path += PadRight(name, 12);
  return std::string(TrimRight(path));
}

// Reads TARVO.CFG afresh; the program ends when it cannot be opened.
void ReadGlobal(Program& program, const std::string& config_path, SelvantiSettings* settings) {
  if (!ReadGlobalSettings(program, config_path, settings)) {
    program.screen.PrintLine("Unable to open " + config_path);
    HintMissingConfiguration(program.platform, config_path);
    throw ProgramExit{kExitFailure};
  }
}

int Run(Program& program, IdConversion direction, const std::string& mode) {
  const std::string own_path = ProgramPath(program.platform);
  const std::string systems_path = PackageFile(own_path, "TARVO.SYS");
  const std::string config_path = PackageFile(own_path, "TARVO.CFG");

  SelvantiSettings settings;
  ReadGlobal(program, config_path, &settings);

  int systems = OpenFile(program, systems_path, "BINARY", SystemRecord::kSize);
  // Whole records only: a partial last record is not a system. A file that
  // holds bytes but no whole record lists no system, so nothing is converted.
  const uint64_t length = program.files[systems].Length();
  const uint64_t count = length / SystemRecord::kSize;
  if (length > 0) {
    for (uint64_t i = 0; i < count; ++i) {
      std::string bytes = program.files[systems].ReadAt(i * SystemRecord::kSize, SystemRecord::kSize);
      SystemRecord record = SystemRecord::Decode(bytes);
      program.screen.PrintLine("");
      program.screen.PrintLine(mode + "grading ID file for " + record.description);
      ReadGlobal(program, config_path, &settings);
      ReadSystemSettings(program, record.number, &settings);
      LockDatabaseDirectory(program, settings.home);
      FinishInterruptedRun(program, settings, record.number);
      ConvertIdFile(program, settings, record.number, direction);
    }
  } else {
    program.screen.PrintLine("");
    program.screen.PrintLine(mode + "grading ID file");
    LockDatabaseDirectory(program, settings.home);
    FinishInterruptedRun(program, settings, "01");
    ConvertIdFile(program, settings, "01", direction);
  }
  program.files.CloseAll();
  return kExitOk;
}

}  // namespace

int SelvantiMain(Platform& platform, const std::vector<std::string>& args) {
  if (std::optional<int> status = ProgramFront(platform, "SELVANTI", args, PrintUsage)) return *status;
  Program program(platform);
  const std::string line = ProgramCommandLine(args);
  IdConversion direction;
  std::string mode;
  if (line == "-UP") {
    direction = IdConversion::kUp;
    mode = "UP";
  } else if (line == "-DOWN") {
    direction = IdConversion::kDown;
    mode = "DOWN";
  } else {
    PrintUsage(program.screen);
    return kExitUsage;
  }

  // No error trap: a failure ends the program with the standard report.
  return RunWithStandardReport(
      platform,
      [&] {
        try {
          return Run(program, direction, mode);
        } catch (const ProgramExit& exit) {
          program.files.CloseAllQuietly();
          return exit.status;
        }
      },
      [&] { program.files.CloseAllQuietly(); });
}

}  // namespace tarvo
