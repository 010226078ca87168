// The vorma program: VormaMain on the Linux platform.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "migrate/vorma_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  try {
    tarvo::LinuxOptions options;
    options.program_name = "VORMA";
    std::unique_ptr<tarvo::Platform> platform = tarvo::MakeLinuxPlatform(std::move(options));
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return tarvo::VormaMain(*platform, args);
  } catch (const std::exception& error) {
    // Only the platform's own set-up can get here (VormaMain catches
    // everything of the run).
    std::fprintf(stdout, "VORMA: %s\n", error.what());
    return 1;
  }
}
