#include "migrate/vorma_program.h"

#include <string_view>

#include "common/program.h"
#include "common/program_command_line.h"
#include "migrate/migration.h"
#include "migrate/vorma_command_line.h"
#include "migrate/vorma_error_handler.h"
#include "database/run_recovery.h"
#include "package/configuration.h"
#include "package/database_lock.h"
#include "package/settings.h"
#include "package/system_number.h"

namespace tarvo {
namespace {

constexpr std::string_view kProgramName = "VORMA";

int Run(Program& program, const std::vector<std::string>& args) {
  Settings settings;
  ReadConfiguration(program, kProgramName, &settings);
  const VormaCommandLine command = ParseVormaLine(ProgramCommandLine(args));
  const std::string system = SystemNumber(program, kProgramName, command.system_name);
  LockDatabase(program, settings);
  RecoverInterruptedRun(program, settings, system);
  const int status = Migrate(program, settings, system, command.active, command.news_dir);
  program.files.CloseAll();
  return status;
}

}  // namespace

int VormaMain(Platform& platform, const std::vector<std::string>& args) {
  Program program(platform);
  return RunVormaWithHandler(program, [&] { return Run(program, args); });
}

}  // namespace tarvo
