// One writer at a time on a system's database: a program that writes the
// database holds an exclusive lock on the database directory for its run.
#pragma once

#include <string>

namespace tarvo {

struct Program;
struct Settings;

// How long a second writer waits for the first before it gives up.
inline constexpr double kDatabaseLockWait = 30.0;

// Takes the lock on settings.database_dir for the rest of the run. When
// another program holds it, prints "Waiting for another program using
// <dir>" and waits up to kDatabaseLockWait seconds. When it stays taken,
// prints
//   "The database <dir> is in use by another program; try again later."
// and raises ProgramExit{1}, nothing having been touched. A database
// directory that does not exist holds nothing to protect: the operation
// then meets the missing directory itself and reports it.
void LockDatabase(Program& program, const Settings& settings);
// The same for a database directory given as it stands (SELVANTI works on
// the database of every system, each in its own directory).
void LockDatabaseDirectory(Program& program, const std::string& database_dir);

}  // namespace tarvo
