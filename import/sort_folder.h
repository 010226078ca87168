// Sorting a folder index file into thread order.
#pragma once

#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// Sorts TV<nn><ffff>.FLD of the database directory in place: entries of
// the same subject gathered, groups in the order of their first entry,
// entries in their order inside a group. Prints its progress at the cursor
// (the caller has printed the folder's name).
void SortFolder(Program& program, const Settings& settings, std::string_view system_number,
                std::string_view folder_number);

}  // namespace tarvo
