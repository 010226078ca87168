/*
 * Turns a mode word into a FileMode and opens the file through the program's file table. INPUT
 * first looks the name up with the program's own listing, which ends a listing in progress. A
 * Failure from the open is passed on or, when trap_stores accepts its number, ends in ProgramExit.
 */
#include "common/open_file.h"

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/number_format.h"
#include "common/program.h"

namespace tarvo {

int OpenFile(Program& program, std::string_view name, std::string_view mode, int record_length) {
  // Cleared before the mode is examined, so a 0 result does not carry an error number from an
  // earlier call.
  program.file_error = 0;
  FileMode file_mode;
  if (mode == "INPUT") {
    file_mode = FileMode::kInput;
  } else if (mode == "OUTPUT") {
    file_mode = FileMode::kOutput;
  } else if (mode == "APPEND") {
    file_mode = FileMode::kAppend;
  } else if (mode == "BINARY") {
    file_mode = FileMode::kBinary;
  } else if (mode == "RANDOM") {
    file_mode = FileMode::kRandom;
  } else if (mode == "WORK") {
    file_mode = FileMode::kWork;
  } else {
    return 0;
  }
  std::string_view path = TrimLeft(name);
  if (file_mode == FileMode::kInput) {
    // Only an existing plain or read-only file is opened for input: a
    // missing name is an ordinary outcome, and directories are never read.
    program.listing.End();
    GetFileResult found = program.listing.Next(program.platform, UpperAscii(path), 1, 0);
    if (found.done) return 0;
  }
  try {
    return program.files.Open(path, file_mode, record_length);
  } catch (const Failure& failure) {
    int number = failure.number();
    // The empty trap is tested first because calling an empty std::function throws an exception of
    // its own.
    if (!program.trap_stores || !program.trap_stores(number)) throw;
    program.file_error = number;
    program.screen.PrintLine("Encountered error " + NumberItem(number) + " whilst trying to open " +
                             std::string(name));
    program.files.CloseAllQuietly();
    throw ProgramExit{kExitFailure};
  }
}

}  // namespace tarvo
