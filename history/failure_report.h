// How SELVANTI and ZANTO end on a failure: they arm no trap, so a failure
// ends the program with the standard report.
#pragma once

#include <functional>

namespace tarvo {

class Platform;

// Runs body and returns its status. A Failure n, running out of memory (7)
// or a text too long for a string (14) calls close, prints "Error " +
// NumberItem(n) and the failure's description line (FailureDescriptionLine:
// the description and the file) on a line of its own, and returns 1.
int RunWithStandardReport(Platform& platform, const std::function<int()>& body,
                          const std::function<void()>& close);

}  // namespace tarvo
