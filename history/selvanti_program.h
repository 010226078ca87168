// SELVANTI: converts the message-ID file TV<nn>.IDS of every system listed
// in TARVO.SYS between the 1.04 format (bare message-IDs) and the 1.1
// format (a mark in front of each).
//
//   selvanti -up     1.04 -> 1.1
//   selvanti -down   1.1 -> 1.04
//
// TARVO.SYS and TARVO.CFG are found next to the program: its own path with
// the last twelve characters ("SELVANTI.EXE") replaced by the file name.
// Exit status: 0 done, 2 usage text printed, 1 TARVO.CFG missing or a file
// operation failed ("Error  n " and the failure's description printed).
#pragma once

#include <string>
#include <vector>

namespace tarvo {

class Platform;

int SelvantiMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace tarvo
