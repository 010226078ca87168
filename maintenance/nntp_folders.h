// NewFoldersFromNntp: a folder for every group of the nntp file that has
// none yet (KESTA -nntp).
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// Does nothing when nntpfile= is empty; prints the file's name alone when
// it has gone, and nothing for a file of at most one byte. Otherwise the
// first two lines (date and time, and one more) are passed over and each
// further line names a group (leading blanks dropped; a line that is empty
// or all blanks names none). Each is reported as read, cut or padded to 40
// characters, then " OK" when its folder exists or " added (<expire>)"
// when it was added with the expire= days; a folder the table refuses is
// reported by the table's own line. The table is saved only when it
// changed. Failures of the file system raise Failure.
void NewFoldersFromNntp(Program& program, const Settings& settings, std::string_view system_number);

}  // namespace tarvo
