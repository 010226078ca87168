// Unbatching: every article of an rnews batch filed into a system's database.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// False only when the space check refused the run (the batch was not read).
bool Unbatch(Program& program, const Settings& settings, std::string_view system_number,
             std::string_view batch);

}  // namespace tarvo
