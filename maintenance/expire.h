// Expire: removes old and deleted entries from every folder of a system and
// frees the messages no folder lists any more (KESTA -e, and before the
// unbatching of -eu / -eud).
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// Prints one line per folder of the table: its 50-character name, then
// "Insufficient Disk Space" when the folder's index file does not fit the
// space limits, or " <n>  deleted" when entries went. A folder is only ever
// replaced whole: the kept entries go into a work file beside its index
// file, which is renamed over it, and only then are the removed entries'
// messages freed. Folders beyond the table's 250 stay as they are.
// Failures of the file system raise Failure.
void Expire(Program& program, const Settings& settings, std::string_view system_number);

}  // namespace tarvo
