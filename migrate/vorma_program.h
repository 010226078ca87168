// VORMA: migrates a SNEWS or CPPNEWS spool into one system's database.
//
//   VORMA [active_file news_directory] [S=name]
//
// Start-up, in this order: the error handler is installed (VormaTrapStores);
// TARVO.CFG is read (missing: "Unable to open ...", status 1); the command
// line is formed (arguments joined by blanks, a-z upper-cased, leading
// blanks removed), the S=name word taken out and the rest split; the system
// is selected (an unknown name ends the run, status 1); the database is
// locked for the run (one writer at a time); then the migration.
//
// Exit statuses: 0 done; 1 every other end (see Migrate and the handler).
#pragma once

#include <string>
#include <vector>

namespace tarvo {

class Platform;

// args: the command-line arguments after the program name.
int VormaMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace tarvo
