// VORMA's error handler, installed around the whole run.
//
// The trap: failure numbers 24, 25, 53, 54, 55, 57, 58, 59, 62, 63, 64,
// 68, 70, 71, 72, 75 and 76 of an open are stored in FileError, and
// OpenFile reports them ("Encountered error  n  whilst trying to open
// NAME") and ends the run with status 1. A failure of these numbers
// anywhere else (a failed write or read of a database file) does not
// resume after the failing statement, which would leave folder entries
// pointing at text never written: the migration is rolled back to its last
// commit and the run ends here, with the report below. A newsgroup file
// that cannot be read is handled by the migration itself (the file is
// skipped and the run goes on).
#pragma once

#include <functional>

namespace tarvo {

struct Program;

// True for the failure numbers the trap stores in FileError.
bool VormaTrapStores(int number);

// Installs the trap on program and runs body under the database programs'
// handler (common/failure_handler.h), named VORMA.
int RunVormaWithHandler(Program& program, const std::function<int()>& body);

}  // namespace tarvo
