// Where a program finds the package's own files TARVO.CFG and TARVO.SYS:
// beside the package's main program TARVO.EXE, in the directory that the
// platform reports for the running program.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

class Platform;

// The full path of the package file with the given three-letter extension
// ("CFG" or "SYS"). The program's own path (Z:\OPT\TARVO\KESTA.EXE) has its
// last occurrence of program_name + ".EXE" (compared ignoring case) turned
// into TARVO.EXE, and then its last three characters replaced by extension:
// Z:\OPT\TARVO\TARVO.CFG. A program whose file carries another name keeps
// that name (Z:\X\OTHER.CFG).
std::string PackageFilePath(Platform& platform, std::string_view program_name,
                            std::string_view extension);

// The hint for a TARVO.CFG that could not be opened at path: where the
// program looked on the host, and that TARVO_DIR names the package
// directory (or that it does, and holds no TARVO.CFG).
void HintMissingConfiguration(Platform& platform, std::string_view path);

}  // namespace tarvo
