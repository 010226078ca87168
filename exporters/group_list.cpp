/*
 * Builds the exporters' group list by splitting the ACTIVE file line by line, in file order.
 */
#include "exporters/group_list.h"

#include "common/failure.h"
#include "common/program.h"
#include "migrate/spool_active.h"

namespace tarvo {

int ReadGroupList(Program& program, std::string_view path, std::vector<GroupEntry>* groups) {
  ActiveReader active;
  if (int rc = active.Open(program, path); rc != 0) return rc;
  std::string line;
  // Open reports a failure by its return value, Next by raising Failure; caught here, both reach
  // Export as a number for its "Cannot read" line.
  try {
    while (active.Next(&line)) {
      ActiveFields fields = SplitActiveLine(line);
      if (fields.empty) continue;
      if (!fields.has_file) {
        program.screen.PrintLine(SkippedActiveLine(line));
        continue;
      }
      groups->push_back(GroupEntry{std::string(fields.file), std::string(fields.group)});
    }
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace tarvo
