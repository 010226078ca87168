/*
 * Holds the usage text as a constant table and prints it row by row on the screen it is given; the
 * exit status is left to the caller.
 */
#include "kesta/usage_text.h"

#include "platform/screen.h"

namespace tarvo {

// The row count is part of the type: a row too many does not compile, but a row too few leaves an
// empty view at the end, which prints as a blank line.
const std::array<std::string_view, 20> kKestaUsageLines = {
    "",
    "Usage:",
    "  KESTA               [S=name]",
    "        -u batch.txt          ",
    "        -sort            ''   ",
    "        -c               ''   ",
    "        -e               ''   ",
    "        -eu batch.txt    ''   ",
    "        -nntp            ''   ",
    "        -x              ''   ",
    "        -xo              ''   ",
    "",
    "   -u[d] = Add in new messages [d= & delete]",
    "-sort    = Sort all messages (not usually required)",
    "   -c    = Run a health Check",
    "  -eu[d] = Expire the database and then add new messages [d= & delete]",
    "   -e    = Expire the database",
    "  -xo    = Export entire database to EXPORT.RD and EXPORT.URD (Old version)",
    "  - x    = Export entire database to EXPORT.TXT",
    "-nntp    = add in any folders listed in nntp which are 'new'",
};

void PrintKestaUsage(Screen& screen) {
  for (std::string_view line : kKestaUsageLines) screen.PrintLine(line);
}

}  // namespace tarvo
