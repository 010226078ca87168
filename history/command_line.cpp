#include "history/command_line.h"

#include "common/dos_text.h"

namespace tarvo {

std::string ProgramCommandLine(const std::vector<std::string>& args) {
  // JoinArguments takes argv as main received it, program name first.
  std::vector<char*> argv;
  static char program_name[] = "";
  argv.push_back(program_name);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string line = JoinArguments(static_cast<int>(args.size()) + 1, argv.data());
  return std::string(TrimLeft(UpperAscii(line)));
}

}  // namespace tarvo
