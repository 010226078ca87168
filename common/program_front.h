// What every program does with its arguments before its run, for the
// person at a Linux machine: --help and --version, and the hint that the
// command line is split at blanks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class Platform;
class Screen;

// The version of the TARVO tools, the same for every program ("1.0.0").
std::string_view ToolsVersion();

// When args is just "--help": prints the usage text (usage) and answers 0.
// When it is just "--version": prints "<program> (TARVO tools) <version>"
// (program in lower case) and answers 0. No DOS command line is ever just
// one of these, so nothing else changes. Otherwise: when an argument holds
// a blank, one hint on standard error says that the command line is split
// at blanks (the DOS rule; the run goes on unchanged), and answers nothing.
std::optional<int> ProgramFront(Platform& platform, std::string_view program_name,
                                const std::vector<std::string>& args, const std::function<void(Screen&)>& usage);

}  // namespace tarvo
