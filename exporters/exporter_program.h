// DORVANE and MIRKEL: a CPPNEWS (DORVANE) or SNEWS (MIRKEL) spool copied
// into one rnews batch, EXPORT.RD, in the current directory.
//
//   dorvane [active_file news_directory]     (nothing: CPPNEWS detection)
//   mirkel  [active_file news_directory]     (nothing: SNEWS detection)
//
// Every article of every newsgroup file named by the ACTIVE file is
// followed by the header "#! rnews 0000000000"; MIRKEL blanks the last one.
// The spool is only read. EXPORT.RD is written under a work name and
// renamed over the old one when complete.
// Exit status: 0 done; 2 the usage text was printed (bad arguments, failed
// detection); 1 anything else that did not do the whole job (the ACTIVE
// file unreadable, a newsgroup file that exists but could not be read,
// a failed write; after a failed write the old EXPORT.RD stays).
#pragma once

#include <string>
#include <vector>

namespace tarvo {

class Platform;
struct ExporterProfile;

int ExporterMain(Platform& platform, const ExporterProfile& profile, const std::vector<std::string>& args);
int DorvaneMain(Platform& platform, const std::vector<std::string>& args);
int MirkelMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace tarvo
