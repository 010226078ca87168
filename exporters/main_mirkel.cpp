// The mirkel program: MirkelMain on the Linux platform.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exporters/exporter_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  tarvo::LinuxOptions options;
  options.program_name = "MIRKEL";
  std::unique_ptr<tarvo::Platform> platform = tarvo::MakeLinuxPlatform(std::move(options));
  std::vector<std::string> args(argv + 1, argv + argc);
  return tarvo::MirkelMain(*platform, args);
}
