// KESTA's error handler, installed around the whole run: the database
// programs' handler (common/failure_handler.h) under the name KESTA.
#pragma once

#include <functional>

#include "common/failure_handler.h"

namespace tarvo {

struct Program;

int RunWithErrorHandler(Program& program, const std::function<int()>& body);

}  // namespace tarvo
