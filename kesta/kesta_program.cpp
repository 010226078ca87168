#include "kesta/kesta_program.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/program.h"
#include "common/program_command_line.h"
#include "common/program_front.h"
#include "common/shell_helpers.h"
#include "database/folder_record.h"
#include "database/folder_table.h"
#include "database/run_recovery.h"
#include "import/sort_folder.h"
#include "import/unbatch.h"
#include "maintenance/expire.h"
#include "maintenance/export.h"
#include "maintenance/nntp_folders.h"
#include "maintenance/health_check.h"
#include "package/configuration.h"
#include "package/database_lock.h"
#include "kesta/error_handler.h"
#include "kesta/kesta_command_line.h"
#include "package/settings.h"
#include "package/system_number.h"
#include "kesta/usage_text.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

constexpr std::string_view kProgramName = "KESTA";

enum class Operation { kUnbatch, kExpireUnbatch, kExpire, kSort, kCheck, kExport, kExportOld, kNntp };

struct OptionEntry {
  std::string_view option;  // word 0 after upper-casing
  Operation operation;
  bool needs_batch;         // word 1 names the batch file
  bool selects_system;      // false: always system 01, S=name not looked up
  std::string_view what;    // the operation's name in messages
};

constexpr std::array<OptionEntry, 10> kOptions = {{
    {"-SORT", Operation::kSort, false, true, "sorting"},
    {"-EU", Operation::kExpireUnbatch, true, true, "expiry"},
    {"-EUD", Operation::kExpireUnbatch, true, true, "expiry"},
    {"-U", Operation::kUnbatch, true, true, "unbatching"},
    {"-UD", Operation::kUnbatch, true, true, "unbatching"},
    {"-E", Operation::kExpire, false, true, "expiry"},
    {"-C", Operation::kCheck, false, true, "health check"},
    {"-XO", Operation::kExportOld, false, false, "export"},
    {"-X", Operation::kExport, false, false, "export"},
    {"-NNTP", Operation::kNntp, false, true, "new folders from the nntp file"},
}};

const OptionEntry* FindOption(std::string_view word) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.option == word) return &entry;
  }
  return nullptr;
}

// Unbatching of batch into system, then the deletion test: the batch goes
// after -UD / -EUD only when the unbatching went through it.
int UnbatchStep(Program& program, const Settings& settings, const std::string& system,
                const std::string& option, const std::string& batch) {
  const bool went_through = Unbatch(program, settings, system, batch);
  program.files.CloseAll();
  if (!went_through) return kExitFailure;  // the space check refused the run
  const std::string_view word = TrimRight(option);
  if (!word.empty() && word.back() == 'D') DeleteIfPresent(program, batch);
  return kExitOk;
}

// Every folder of the table, in table order, sorted into thread order.
int SortAllFolders(Program& program, const Settings& settings, const std::string& system) {
  FolderTable folders(program, settings);
  folders.LoadFolders(system);
  Screen& screen = program.screen;
  screen.Clear();
  screen.Locate(1, 1);
  screen.ShowCursor(false);
  for (int i = 1; i <= folders.count(); ++i) {
    const FolderRecord& folder = folders.record(i);
    screen.Print(folder.name + " ");
    if (IsFolderNumber(folder.number)) {
      SortFolder(program, settings, system, folder.number);
    } else {
      // A damaged folder table must not make the sort touch some other file.
      screen.Print("skipped: bad folder number");
    }
    screen.Print("\n");
  }
  program.files.CloseAll();
  return kExitOk;
}

int Dispatch(Program& program, const std::vector<std::string>& args) {
  Settings settings;
  ReadConfiguration(program, kProgramName, &settings);
  const KestaCommandLine command = ParseKestaLine(ProgramCommandLine(args));
  const std::string& option = command.words[0];

  const OptionEntry* entry = FindOption(option);
  if (entry == nullptr || (entry->needs_batch && command.words[1].empty())) {
    PrintKestaUsage(program.screen);
    return kExitUsage;
  }
  const std::string system =
      entry->selects_system ? SystemNumber(program, kProgramName, command.system_name) : "01";
  // Every operation but the export writes the database: one writer at a
  // time.
  // A run of this system that was killed is finished first.
  if (entry->selects_system) {
    LockDatabase(program, settings);
    RecoverInterruptedRun(program, settings, system);
  }
  // A file name typed the Linux way enters in DOS form.
  const std::string batch = ToDosPath(command.words[1]);

  switch (entry->operation) {
    case Operation::kUnbatch:
      return UnbatchStep(program, settings, system, option, batch);
    case Operation::kSort:
      return SortAllFolders(program, settings, system);
    case Operation::kExport:
      return Export(program, settings, system, "EXPORT.TXT", "") ? kExitOk : kExitFailure;
    case Operation::kExportOld:
      return Export(program, settings, system, "EXPORT.RD", "EXPORT.URD") ? kExitOk : kExitFailure;
    case Operation::kCheck:
      HealthCheck(program, settings, system);
      return kExitOk;
    case Operation::kExpireUnbatch:
      // The unbatching starts with no file open.
      Expire(program, settings, system);
      program.files.CloseAll();
      return UnbatchStep(program, settings, system, option, batch);
    case Operation::kExpire:
      Expire(program, settings, system);
      return kExitOk;
    case Operation::kNntp:
      NewFoldersFromNntp(program, settings, system);
      return kExitOk;
  }
  return kExitFailure;
}

// The run, then every file closed (a failure to write one out still
// reaches the error handler).
int Run(Program& program, const std::vector<std::string>& args) {
  const int status = Dispatch(program, args);
  program.files.CloseAll();
  return status;
}

}  // namespace

int KestaMain(Platform& platform, const std::vector<std::string>& args) {
  if (std::optional<int> status = ProgramFront(platform, kProgramName, args, PrintKestaUsage)) return *status;
  Program program(platform);
  return RunWithErrorHandler(program, [&] { return Run(program, args); });
}

}  // namespace tarvo
