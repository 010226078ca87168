// One line of TARVO.CFG (or of a system's TV<nn>.CFG) split into key and
// value. The key is everything up to and including the first '=', the value
// everything after it, unchanged: no blanks are removed, a further '=' stays
// in the value (killfile=A=B gives "A=B"). Keys are compared exactly by the
// readers, case included.
#pragma once

#include <string_view>

namespace tarvo {

struct SettingLine {
  std::string_view key;    // "home=", or empty for a line without '='
  std::string_view value;  // the rest of the line
};

// Splits line; a line without '=' gives an empty key (and is no setting).
// The views point into line.
SettingLine SplitSettingLine(std::string_view line);

}  // namespace tarvo
