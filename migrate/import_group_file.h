// Migrating one newsgroup file of a spool into the database.
#pragma once

#include <string_view>

namespace tarvo {

struct MigrationRun;

enum class GroupFileResult {
  kDone,      // imported, empty, or skipped after a notice
  kNoSpace,   // the space check refused it: the migration ends
};

// Imports the newsgroup file at path (file: its name as the ACTIVE file
// gives it, for the screen) article by article. Raises Failure when a
// database file fails, after rolling the database back to its last
// commit; a newsgroup file that cannot be opened or read is skipped (the
// rest of it) with a notice, and run.failure_stored is set.
GroupFileResult ImportGroupFile(MigrationRun& run, std::string_view group, std::string_view file,
                                std::string_view path);

}  // namespace tarvo
