// Export: every live message of a system's database written out as rnews
// batches (KESTA -x and -xo).
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// Writes the messages of system_number's folders, in table order, to
// first_name (every message), or, when second_name is not empty, the unread
// ones to second_name and the others to first_name. Each article is
// "#! rnews 0<count>" LF, "Status: Unread|Kept|Read" LF and the message text
// as stored; a message listed in several folders is written once, under the
// first. Entries whose effective status is D, d, Z or z, and entries that
// point at no block of TV<nn>.MSG, are skipped.
//
// Nothing of the database is changed. The outputs are written into work
// files beside them and renamed over first_name (second_name) only when
// complete, so a refused or failed run leaves earlier export files as they
// were. False when the space check refused the export (after its warning
// and a key); failures of the file system raise Failure.
bool Export(Program& program, const Settings& settings, std::string_view system_number,
            std::string_view first_name, std::string_view second_name);

}  // namespace tarvo
