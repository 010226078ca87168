#include "migrate/vorma_error_handler.h"

#include <new>
#include <stdexcept>
#include <string>

#include "common/failure.h"
#include "common/number_format.h"
#include "common/program.h"

namespace tarvo {

bool VormaTrapStores(int number) {
  switch (number) {
    case 24: case 25: case 53: case 54: case 55: case 57: case 58: case 59: case 62:
    case 63: case 64: case 68: case 70: case 71: case 72: case 75: case 76:
      return true;
    default:
      return false;
  }
}

int RunVormaWithHandler(Program& program, const std::function<int()>& body) {
  program.trap_stores = VormaTrapStores;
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
    program.screen.PrintLine(std::string("VORMA: internal error: ") + other.what());
    program.files.CloseAllQuietly();
    return kExitFailure;
  }
  // Reported outside the catch blocks: the report itself may need memory.
  program.file_error = number;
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

}  // namespace tarvo
