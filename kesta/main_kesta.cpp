// The kesta program: KestaMain on the Linux platform.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesta/kesta_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  try {
    tarvo::LinuxOptions options;
    options.program_name = "KESTA";
    std::unique_ptr<tarvo::Platform> platform = tarvo::MakeLinuxPlatform(std::move(options));
    // The arguments after the program name; KestaMain joins them with
    // single blanks, empty ones included.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return tarvo::KestaMain(*platform, args);
  } catch (const std::exception& error) {
    // Only the platform's own set-up can get here (KestaMain catches
    // everything of the run).
    std::fprintf(stdout, "KESTA: %s\n", error.what());
    return 1;
  }
}
