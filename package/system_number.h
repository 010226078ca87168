// SystemNumber: the system number for the name given with S=name, taken
// from the package's systems file TARVO.SYS (records: package/system_record.h).
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

struct Program;

// An empty name gives "01" at once, without opening TARVO.SYS. Otherwise
// TARVO.SYS (PackageFilePath(program_name, "SYS")) is opened for binary
// access, which creates it empty when it is missing, and its whole records
// are read in file order (a partial last record is ignored): the first
// whose name field, upper-cased and with trailing blanks removed, equals
// name gives its number field as stored. Leading blanks of the field count.
// With no record the program ends (ProgramExit{1}) after the line
// "TVE: NO systems are yet defined. Therefore <name> is invalid."; with no
// match after "TVE: <name> is invalid.". The file is closed in every case;
// file system failures raise Failure.
std::string SystemNumber(Program& program, std::string_view program_name, std::string_view name);

}  // namespace tarvo
