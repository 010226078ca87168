/*
 * Answers a lone --help or --version on the screen and returns an exit status; for other arguments
 * it returns nothing, so that the caller goes on with its run. On that path an argument holding a
 * blank causes a hint through the platform, apart from the screen.
 */
#include "common/program_front.h"

#include "common/failure.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

// Works on A to Z alone, whatever the locale; other bytes pass unchanged.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

// TARVO_VERSION is CMake's PROJECT_VERSION, given to this file alone.
std::string_view ToolsVersion() { return TARVO_VERSION; }

std::optional<int> ProgramFront(Platform& platform, std::string_view program_name,
                                const std::vector<std::string>& args, const std::function<void(Screen&)>& usage) {
  if (args.size() == 1 && args[0] == "--help") {
    usage(platform.screen());
    return kExitOk;
  }
  if (args.size() == 1 && args[0] == "--version") {
    platform.screen().PrintLine(LowerCase(program_name) + " (TARVO tools) " + std::string(ToolsVersion()));
    return kExitOk;
  }
  for (const std::string& arg : args) {
    if (arg.find(' ') == std::string::npos) continue;
    platform.Hint("the argument \"" + arg +
                  "\" holds a blank, and the command line is split at blanks (the DOS rule): it is taken as "
                  "more than one word");
    break;
  }
  return std::nullopt;
}

}  // namespace tarvo
