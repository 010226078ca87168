// The error handler of the programs that write a database (KESTA and
// VORMA), installed around the whole run.
#pragma once

#include <functional>
#include <string_view>

namespace tarvo {

struct Program;

// Runs body and returns its exit status, turning what ends the run early
// into a status:
//   ProgramExit{s}  the message is already printed: all files closed, s.
//   Failure 61      "Warning - disk is now full. Please run a -e to validate
//                   the database.", all files closed, 1; the file it names
//                   goes to standard error as a hint.
//   Failure n       "Error " + NumberItem(n) on one line, the description
//                   line (FailureDescriptionLine: the description and the
//                   file) on the next, all files closed, 1. Running out of
//                   memory is failure 7. The number is stored in FileError.
//   other exceptions name + ": internal error: " + what(), files closed, 1.
// Closing after a failure ignores further failures.
int RunWithFailureHandler(Program& program, std::string_view name, const std::function<int()>& body);

// The report of failure number on the file path (empty: none), both forms
// above; closes all files and returns 1.
int ReportFailure(Program& program, int number, std::string_view path = {});

}  // namespace tarvo
