// The screen= setting of TARVO.CFG: the height of the text screen.
#pragma once

#include <string_view>

namespace tarvo {

class Screen;

// "25", "43" or "50" (exactly these two characters) switch the screen to
// 80 columns by that many lines, the whole screen scrolling. Any other
// value switches to 25 lines when the current height is below 26 and leaves
// a taller screen as it is, so screen=43 followed by screen=99 keeps 43. A
// change of height clears the screen. (There is no function-key line on
// this platform to hide.)
void SetScreenLines(Screen& screen, std::string_view value);

}  // namespace tarvo
