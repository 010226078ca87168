// Finishing a run that was killed while it filed articles (its journal,
// TV<nn>.JNL, is still there: database/commit_journal.h).
//
//  1. No journal: nothing to do.
//  2. A journal without a whole start record: the run filed nothing under
//     it; it is removed.
//  3. Unless its last commit was the run's last, a journal whose
//     TV<nn>.SYS or TV<nn>.IDS has changed since the run began no longer
//     fits the database (another program has written it since): it is
//     removed unused, with a line saying so.
//  4. Otherwise "Finishing the interrupted run recorded in <journal>" is
//     shown and the database is made what the run's committed part would
//     have left: unless the last commit was the run's last, the folder
//     index files are cut back to their committed lengths (to their start
//     when the run kept no IDs, since nothing could then tell its articles
//     from new ones); the committed message-ID changes are applied to
//     TV<nn>.IDS; the committed folder counts are set in TV<nn>.SYS; then
//     the journal is removed. A rerun of the same input then finds the
//     committed articles as duplicates and files the rest. Each step may be
//     repeated, so a recovery that is itself killed is finished by the next.
//     The blocks of articles cut off stay unreferenced for the health check.
//
// Programs call it for a system once they hold the database's lock, before
// they touch anything else. Failures of the file system raise Failure.
#pragma once

#include <string>

namespace tarvo {

struct Program;
struct Settings;

void RecoverInterruptedRun(Program& program, const Settings& settings, const std::string& nn);

}  // namespace tarvo
