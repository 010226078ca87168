// The Platform on Linux: DOS paths over the host file system, the screen on
// a terminal or as a transcript on standard output, the local clock, the
// keyboard and /bin/sh.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvo {

struct LinuxOptions {
  // The program's fixed name in upper case, without ".EXE": "KESTA".
  std::string program_name;
  // Environment lookup; unset: the process environment.
  std::function<std::optional<std::string>(std::string_view)> env;
  // Host working directory; empty: the process's own.
  std::string working_directory;
  // Host package directory; empty: TARVO_DIR when set and not empty, else
  // the directory of /proc/self/exe.
  std::string package_directory;
  // Receives the transcript of the virtual screen; unset: standard output.
  std::function<void(std::string_view)> output;
  // False keeps the virtual screen even when standard output is a terminal.
  bool use_terminal = true;
  // Receives the bytes a key wait reads; unset: standard input.
  std::function<int()> read_key;
  // Receives each hint line, LF included; unset: standard error.
  std::function<void(std::string_view)> hints;
};

// Installs the SIGINT and SIGTERM handlers that show the cursor again and
// end with 130 and 143 when the screen is a terminal. The platform writes
// out its screen and shows the cursor when it is destroyed.
std::unique_ptr<Platform> MakeLinuxPlatform(LinuxOptions options);

// The whole of a program's main: a platform for program_name (upper case,
// "KESTA"), the arguments after the program name, program_main run on
// them; then the screen written out. Answers program_main's status, or 1
// (after a line on standard error) when a write of the transcript to
// standard output failed (a full disk under a log, /dev/full) or the
// platform could not be set up.
using ProgramMain = int (*)(Platform& platform, const std::vector<std::string>& args);
int RunLinuxProgram(std::string program_name, int argc, char** argv, ProgramMain program_main);

}  // namespace tarvo
