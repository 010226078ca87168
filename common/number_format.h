// Numbers on the screen, as the DOS programs printed them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvo {

// A number as an item of a line: a blank (or '-') before the digits and one
// blank after them: 5 -> " 5 ", -3 -> "-3 ".
std::string NumberItem(long long value);

// PRINT USING: each run of '#' (with an optional '.' and further '#') in
// format is one right-aligned field with as many decimals as '#' after the
// point, filled by the values in order (rounded half away from zero as
// PRINT USING did); other characters print as they stand. A value too wide
// for its field is printed whole with a leading '%'. The format is reused
// from its start when more values than fields are given.
// PrintUsing("####.## K/sec", {12.5}) == "  12.50 K/sec".
std::string PrintUsing(std::string_view format, std::initializer_list<double> values);

}  // namespace tarvo
