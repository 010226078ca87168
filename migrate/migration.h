// Migration of a SNEWS or CPPNEWS spool into one system's database.
#pragma once

#include <string>

namespace tarvo {

struct Program;
struct Settings;

// Migrates the spool named by active (the ACTIVE file) and news_dir (the
// news directory) into system nn; when either is empty the spool is found
// through the environment (LocateSpool). Returns the exit status: 0 done;
// 1 when the spool was not found, the ACTIVE file is missing or empty, a
// space check refused a newsgroup file, a newsgroup file could not be
// read, an ACTIVE line had no file name, or the folder table refused a
// newsgroup. Failures of database files raise Failure (see ImportGroupFile).
int Migrate(Program& program, const Settings& settings, const std::string& nn, std::string active,
            std::string news_dir);

}  // namespace tarvo
