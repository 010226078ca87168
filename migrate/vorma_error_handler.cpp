/*
 * Supplies VORMA's choice of trapped failure numbers and runs the program body under the shared
 * failure handler.
 */
#include "migrate/vorma_error_handler.h"

#include "common/failure_handler.h"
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
  // Set before the body starts, so that its first open already finds the trap.
  program.trap_stores = VormaTrapStores;
  return RunWithFailureHandler(program, "VORMA", body);
}

}  // namespace tarvo
