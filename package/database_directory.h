// The database directory, where every file of a system's database lives,
// formed from the home= setting once TARVO.CFG has been read.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// home is the stored home= setting (its value with trailing blanks removed
// and "\" added) or empty when home= was not given; then the directory is
// current_dir + "\NEWS\". Either way the first doubled backslash loses its
// second backslash: "C:\TARVO\NEWS\\" -> "C:\TARVO\NEWS\", "C:\\NEWS\" (from
// the root) -> "C:\NEWS\".
std::string DatabaseDirectory(std::string_view home, std::string_view current_dir);

// The stored form of a home= value: trailing blanks removed, a path typed the
// Linux way turned into DOS form, and "\" added; empty (as if home= were not
// given) when the value is empty or all blanks.
std::string HomeSetting(std::string_view value);

}  // namespace tarvo
