#include "history/zanto_program.h"

#include <optional>
#include <string>

#include "common/failure.h"
#include "common/file_table.h"
#include "common/number_format.h"
#include "common/program_command_line.h"
#include "common/program_front.h"
#include "history/failure_report.h"
#include "history/history_ring.h"
#include "history/history_trim.h"
#include "history/zanto_command.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

// How long a second trimmer waits for the first.
constexpr double kHistoryLockWait = 30.0;

void PrintUsage(Screen& screen) {
  screen.PrintLine("ZANTO filename limit");
  screen.PrintLine("");
  screen.PrintLine("ZANTO will trim a KA9Q history file to the last 'lim' entries. It assumes you");
  screen.PrintLine("have sufficient space in TEMP for a copy of the file. Trimming to 2000 or less");
  screen.PrintLine("will force a memory only technique. 2001+ will use a disk based method.");
  screen.PrintLine("Message-Id values are assumed to be 50 or less bytes in length.");
}

// The directory part of a DOS path, ending in '\' (or "X:" for a path on a
// drive without a directory); empty for a bare name.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return "";
}

// $TEMP with a '\' at its end; empty (the current directory) when unset.
std::string WorkDirectory(Platform& platform) {
  std::optional<std::string> temp = platform.GetEnv("TEMP");
  if (!temp || temp->empty()) return "";
  std::string dir = ToDosPath(*temp);
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

// One trimmer at a time on a history file: another run's rename would
// otherwise replace this run's result, or this run would read a file
// halfway replaced. False when the other program kept it for the whole wait.
bool LockHistory(Platform& platform, const std::string& history) {
  Screen& screen = platform.screen();
  int rc = platform.LockFile(history, 0);
  if (rc == failure::kPermissionDenied) {
    screen.PrintLine("Waiting for another program using " + history);
    rc = platform.LockFile(history, kHistoryLockWait);
  }
  if (rc == failure::kPermissionDenied) {
    screen.PrintLine("The history file " + history + " is in use by another program; try again later.");
    return false;
  }
  if (rc != 0) throw Failure(rc, history);
  return true;
}

int Run(Platform& platform, const ZantoCommand& command) {
  Screen& screen = platform.screen();
  TrimFiles names;
  names.history = ToDosPath(command.file);
  {
    // Opening it this way creates a missing history file.
    FileTable files(platform);
    int probe = files.Open(names.history, FileMode::kBinary);
    files.Close(probe);
  }
  if (!LockHistory(platform, names.history)) return kExitFailure;
  {
    // Its length once no other trimmer is at work on it.
    FileTable files(platform);
    int probe = files.Open(names.history, FileMode::kInput);
    uint64_t length = files[probe].Length();
    files.Close(probe);
    if (length == 0) return kExitOk;
  }
  names.fresh_dir = DirectoryOf(names.history);
  names.work_dir = WorkDirectory(platform);

  TrimCounts counts = TrimHistory(platform, names, command.limit);
  screen.PrintLine("History trimmed from" + NumberItem(counts.read) + "to" + NumberItem(counts.kept));
  return kExitOk;
}

}  // namespace

int ZantoMain(Platform& platform, const std::vector<std::string>& args) {
  if (std::optional<int> status = ProgramFront(platform, "ZANTO", args, PrintUsage)) return *status;
  Screen& screen = platform.screen();
  ZantoCommand command = ParseZantoCommand(ProgramCommandLine(args));
  if (command.usage) {
    PrintUsage(screen);
    return kExitUsage;
  }
  return RunWithStandardReport(platform, [&] { return Run(platform, command); }, [] {});
}

}  // namespace tarvo
