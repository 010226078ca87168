// ZANTO: trims a KA9Q history file to its last lines.
//
//   zanto filename [limit]     (limit 1000 when absent or 0)
//
// Every line keeps at most its first 50 characters and loses its trailing
// blanks. Limits up to 2000 are trimmed in memory, larger ones through the
// work file ZANTO.TMP in $TEMP (or the current directory). The new history
// is written as ZANTO.NEW beside the history file and renamed over it.
// Prints "History trimmed from  n to  k "; an empty (or missing, then
// created) history file ends the program silently.
// Exit status: 0 done or nothing to do, 2 usage text printed (an empty
// command line or a negative limit), 1 a failed file operation ("Error  n "
// and the failure's description printed; the history file is untouched).
#pragma once

#include <string>
#include <vector>

namespace tarvo {

class Platform;

int ZantoMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace tarvo
