/*
 * Looks up a system name by reading the systems file record by record until one matches. Both
 * failure paths close the file, print their line on the screen and leave by ProgramExit.
 */
#include "package/system_number.h"

#include <cstdint>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/open_file.h"
#include "common/program.h"
#include "package/package_files.h"
#include "package/system_record.h"

namespace tarvo {

std::string SystemNumber(Program& program, std::string_view program_name, std::string_view name) {
  if (name.empty()) return "01";
  const std::string path = PackageFilePath(program.platform, program_name, "SYS");
  const int number = OpenFile(program, path, "BINARY", SystemRecord::kSize);
  DosFile& file = program.files[number];
  // Whole division drops a partial last record: 112 bytes give 2 records.
  const uint64_t count = file.Length() / SystemRecord::kSize;
  if (count == 0) {
    program.files.Close(number);
    program.screen.PrintLine("TVE: NO systems are yet defined. Therefore " + std::string(name) +
                             " is invalid.");
    throw ProgramExit{kExitFailure};
  }
  char bytes[SystemRecord::kSize];
  for (uint64_t i = 0; i < count; ++i) {
    // A short read ends the search, which then counts as no match.
    if (file.ReadAt(i * SystemRecord::kSize, bytes, sizeof bytes) != sizeof bytes) break;
    const SystemRecord record = SystemRecord::DecodeFrom(bytes);
    // The stored name alone is upper-cased here, so name must arrive in upper case: "home" cannot
    // match.
    if (TrimRight(UpperAscii(record.name)) == name) {
      program.files.Close(number);
      return record.number;
    }
  }
  program.files.Close(number);
  program.screen.PrintLine("TVE: " + std::string(name) + " is invalid.");
  throw ProgramExit{kExitFailure};
}

}  // namespace tarvo
