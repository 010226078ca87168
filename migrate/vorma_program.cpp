/*
 * Takes one migration from the command line to its exit status. VormaMain lets ProgramFront answer
 * first; when that gives no status, it builds the Program and calls Run inside
 * RunVormaWithHandler. The steps of Run share that Program, and the settings and system number
 * found early feed the later ones.
 */
#include "migrate/vorma_program.h"

#include <optional>
#include <string_view>

#include "common/program.h"
#include "common/program_command_line.h"
#include "common/program_front.h"
#include "migrate/migration.h"
#include "migrate/vorma_command_line.h"
#include "migrate/vorma_error_handler.h"
#include "database/run_recovery.h"
#include "package/configuration.h"
#include "package/database_lock.h"
#include "package/settings.h"
#include "package/system_number.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

constexpr std::string_view kProgramName = "VORMA";

int Run(Program& program, const std::vector<std::string>& args) {
  Settings settings;
  ReadConfiguration(program, kProgramName, &settings);
  const VormaCommandLine command = ParseVormaLine(ProgramCommandLine(args));
  const std::string system = SystemNumber(program, kProgramName, command.system_name);
  LockDatabase(program, settings);
  // Recovery needs the lock already held, so that it does not work on files another run is
  // writing, and it comes before Migrate adds to the same database.
  RecoverInterruptedRun(program, settings, system);
  const int status = Migrate(program, settings, system, command.active, command.news_dir);
  program.files.CloseAll();
  return status;
}

}  // namespace

int VormaMain(Platform& platform, const std::vector<std::string>& args) {
  // VORMA has no usage text of its own: a line in the style of the others.
  auto usage = [](Screen& screen) { screen.PrintLine("VORMA [active_file news_directory] [S=name]"); };
  if (std::optional<int> status = ProgramFront(platform, kProgramName, args, usage)) return *status;
  Program program(platform);
  return RunVormaWithHandler(program, [&] { return Run(program, args); });
}

}  // namespace tarvo
