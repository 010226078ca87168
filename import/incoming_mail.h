// Mail waiting for a system, appended to the batch before unbatching.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// Converts the mail of TV<nn>.MIN and of the in-tray into articles appended
// to batch, or hands the in-tray to the mailin= program.
void IncomingMail(Program& program, const Settings& settings, std::string_view batch,
                  std::string_view system_number);

}  // namespace tarvo
