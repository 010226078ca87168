// The group list of the exporters: one entry per usable ACTIVE line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct Program;

struct GroupEntry {
  std::string file;   // field 2 of the ACTIVE line, whole
  std::string group;  // field 1
  // As printed on the "File " line: the file, " => ", the group.
  std::string Label() const { return file + " => " + group; }
};

// Reads the ACTIVE file at path (read only). Lines empty after their
// leading blanks are skipped; a line without a file name field is skipped
// with a line naming it. There is no limit on the number of entries.
// Returns 0, or the failure number of the open or of a read (the list then
// holds what was read before it).
int ReadGroupList(Program& program, std::string_view path, std::vector<GroupEntry>* groups);

}  // namespace tarvo
