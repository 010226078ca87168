// QUENTARO: mail files converted into articles appended to an rnews batch.
//
//   quentaro newsgroup_file infile outfile [-d]
//
// Each line of newsgroup_file names a group, optionally with a file
// specification of its own ("group=spec"); the mail files matching it (or
// infile) are converted into articles for that group and appended to
// outfile; a fourth word -d (any case) deletes each converted mail file.
// Exit status: 0 done, 2 the usage text (not 3 or 4 words, or no such
// newsgroup file), 1 a run-time failure (" A strange error has occurred.
// Are the filenames valid?"; the batch keeps what it held before the mail
// file that failed, and that mail file is kept), 130, 143 or 129 after
// SIGINT, SIGTERM or SIGHUP (the batch cut back the same way).
#pragma once

#include <string>
#include <vector>

namespace tarvo {

class Platform;

int QuentaroMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace tarvo
