/*
 * Runs the body under the shared failure handler, which reports as KESTA.
 */
#include "kesta/error_handler.h"

namespace tarvo {

int RunWithErrorHandler(Program& program, const std::function<int()>& body) {
  return RunWithFailureHandler(program, "KESTA", body);
}

}  // namespace tarvo
