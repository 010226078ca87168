// KESTA, the database tool: one operation per run, chosen by the option.
//
//   KESTA [S=name] -u[d] batch | -eu[d] batch | -e | -sort | -c | -x | -xo | -nntp
//
// Start-up, in this order: the error handler is installed; TARVO.CFG is
// read (missing: "Unable to open ...", status 1, even for an empty command
// line); the command line is formed (arguments joined by blanks, a-z
// upper-cased, leading blanks removed); the S=name word is taken out; the
// rest is split into words. Then word 0 chooses the operation:
//
//   -U, -UD     unbatch word 1 into the selected system; after -UD the batch
//               file is deleted when the unbatching went through it
//   -EU, -EUD   expiry, then as -U / -UD
//   -E          expiry                  -C     health check
//   -SORT       every folder sorted     -NNTP  new folders from the nntp file
//   -X, -XO     export of system 01 (S=name is neither checked nor used)
//
// anything else prints the usage text (status 2), as does a missing batch
// file name, before the system name is looked up. An unknown system name
// ends the run with the systems file's message (status 1).
//
// Exit statuses: 0 done; 2 usage text; 1 every other end (unknown system,
// missing TARVO.CFG, a refused space check, an operation not available in
// this version, the error handler).
#pragma once

#include <string>
#include <vector>

namespace tarvo {

class Platform;

// args: the command-line arguments after the program name.
int KestaMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace tarvo
