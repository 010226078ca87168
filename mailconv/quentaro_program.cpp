/*
 * Runs one mail conversion from start to exit status. QuentaroMain checks the command line, then
 * ConvertAll walks the newsgroup file and starts one conversion per usable line. Both share the
 * Program object, whose file table holds what is open, so QuentaroMain can close everything when
 * an exception cuts the walk short.
 */
#include "mailconv/quentaro_program.h"

#include <exception>
#include <optional>
#include <string>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/filexist.h"
#include "common/program.h"
#include "common/program_command_line.h"
#include "common/program_front.h"
#include "mailconv/convert_mail.h"
#include "mailconv/quentaro_command.h"

namespace tarvo {
namespace {

constexpr int kScreenWidth = 80;

void PrintUsage(Screen& screen) {
  screen.PrintLine("quentaro newsgroup_file infile outfile [-d]");
  screen.PrintLine("  newsgroup_file = The file containing '@example.com'");
  screen.PrintLine("  infile = A file spec of your incomming mail");
  screen.PrintLine("  outfile = batch.txt (file is appended to)");
  screen.PrintLine("  -d = Delete input file when complete");
  screen.PrintLine("");
  screen.PrintLine("Eg:");
  screen.PrintLine("   quentaro inname.txt ..\\..\\*.txt batch.txt");
  screen.PrintLine("   DEL vesk.txt");
}

void ConvertAll(Program& program, const QuentaroCommand& command) {
  Screen& screen = program.screen;
  screen.Clear();
  // If a conversion throws, the Close below is not reached; the handlers in QuentaroMain close
  // this file instead.
  int list_no = program.files.Open(command.newsgroup_file, FileMode::kInput);
  DosFile& list = program.files[list_no];
  std::string line;
  while (list.ReadLine(&line)) {
    // Blanks the top row for each line read, skipped ones included.
    screen.Locate(1, 1);
    screen.Print(std::string(kScreenWidth, ' '));
    NewsgroupLine entry = ParseNewsgroupLine(line, command.infile);
    if (entry.skip) continue;
    // Lines run in file order, so with -d a mail file named by two lines reaches only the first
    // group: the second no longer finds it.
    ConvertMailFiles(program, entry.group, entry.spec, command.outfile, command.flag);
  }
  program.files.Close(list_no);
}

}  // namespace

int QuentaroMain(Platform& platform, const std::vector<std::string>& args) {
  if (std::optional<int> status = ProgramFront(platform, "QUENTARO", args, PrintUsage)) return *status;
  Program program(platform);
  Screen& screen = program.screen;
  const std::string line = ProgramCommandLine(args);
  screen.Clear();
  QuentaroCommand command = ParseQuentaroCommand(line);
  // The order matters: newsgroup_file is filled in only when usage is false. A directory passes
  // this check and ends as a run-time failure instead.
  if (line.empty() || command.usage || !FileExists(platform, command.newsgroup_file)) {
    PrintUsage(screen);
    return kExitUsage;
  }
  // The transcript gives only the old line; what failed, and on which
  // file, goes to standard error.
  std::string what;
  try {
    ConvertAll(program, command);
    return kExitOk;
  } catch (const ProgramExit& exit) {
    // An interrupt: the batch is as it was before the mail file at hand.
    program.files.CloseAllQuietly();
    return exit.status;
  } catch (const Failure& failure) {
    what = "Error " + std::to_string(failure.number()) + ": " +
           FailureDescriptionLine(platform, failure.number(), failure.path());
  } catch (const std::exception& other) {
    // Out of memory and the like are run-time failures as well.
    what = other.what();
  }
  program.files.CloseAllQuietly();
  // Output may have stopped in mid-row; the message must start on a row of its own.
  if (screen.Column() != 1) screen.PrintLine("");
  screen.PrintLine(" A strange error has occurred. Are the filenames valid?");
  platform.Hint(what);
  return kExitFailure;
}

}  // namespace tarvo
