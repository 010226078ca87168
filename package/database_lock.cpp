/*
 * Asks for the directory lock without waiting first, so the waiting message appears only when
 * another program holds it, and then asks again with a time limit. Both functions return normally
 * when the caller may go on, and leave by ProgramExit otherwise.
 */
#include "package/database_lock.h"

#include <string>

#include "common/failure.h"
#include "common/program.h"
#include "package/settings.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace tarvo {

void LockDatabase(Program& program, const Settings& settings) {
  LockDatabaseDirectory(program, settings.database_dir);
}

void LockDatabaseDirectory(Program& program, const std::string& database_dir) {
  int result = program.platform.LockDirectory(database_dir, 0);
  if (result == failure::kPermissionDenied) {
    program.screen.PrintLine("Waiting for another program using " + database_dir);
    result = program.platform.LockDirectory(database_dir, kDatabaseLockWait);
  }
  if (result == 0 || result == failure::kPathNotFound) return;
  // Tested on the final result, so a second try that fails for another reason gets the other
  // message.
  if (result == failure::kPermissionDenied) {
    program.screen.PrintLine("The database " + database_dir +
                             " is in use by another program; try again later.");
  } else {
    program.screen.PrintLine("The database " + database_dir + " cannot be locked: " +
                             FailureDescription(result));
  }
  program.files.CloseAllQuietly();
  throw ProgramExit{kExitFailure};
}

}  // namespace tarvo
