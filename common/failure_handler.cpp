#include "common/failure_handler.h"

#include <new>
#include <stdexcept>
#include <string>

#include "common/failure.h"
#include "common/number_format.h"
#include "common/program.h"

namespace tarvo {

int ReportFailure(Program& program, int number, std::string_view path) {
  if (number == failure::kDiskFull) {
    program.screen.PrintLine("Warning - disk is now full. Please run a -e to validate the database.");
    // The warning names no file: which one filled the disk goes to stderr.
    if (!path.empty()) program.platform.Hint(FailureDescriptionLine(program.platform, number, path));
  } else {
    program.screen.PrintLine("Error " + NumberItem(number));
    program.screen.PrintLine(FailureDescriptionLine(program.platform, number, path));
  }
  program.files.CloseAllQuietly();
  return kExitFailure;
}

int RunWithFailureHandler(Program& program, std::string_view name, const std::function<int()>& body) {
  int number = 0;
  std::string path;
  try {
    return body();
  } catch (const ProgramExit& exit) {
    program.files.CloseAllQuietly();
    return exit.status;
  } catch (const Failure& failure) {
    number = failure.number();
    path = failure.path();
  } catch (const std::bad_alloc&) {
    number = failure::kOutOfMemory;
  } catch (const std::length_error&) {
    number = failure::kOutOfMemory;
  } catch (const std::exception& other) {
    // A fault of the program itself, not of the files: said plainly.
    program.screen.PrintLine(std::string(name) + ": internal error: " + other.what());
    program.files.CloseAllQuietly();
    return kExitFailure;
  }
  // Reported outside the catch blocks: the report itself may need memory.
  program.file_error = number;
  return ReportFailure(program, number, path);
}

}  // namespace tarvo
