// KESTA's usage text: 20 lines, printed when the option is missing or
// unknown, or a batch file name is missing. The program then ends with
// status 2.
#pragma once

#include <array>
#include <string_view>

namespace tarvo {

class Screen;

// The lines as printed; line 10 ("-x") has one blank fewer before its
// quotes than the lines around it, as the package always printed it.
extern const std::array<std::string_view, 20> kKestaUsageLines;

void PrintKestaUsage(Screen& screen);

}  // namespace tarvo
