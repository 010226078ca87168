/*
 * Turns the screen= value into a height by comparing the whole text, so "043" counts as any other
 * value.
 */
#include "package/screen_lines.h"

#include "platform/screen.h"

namespace tarvo {

void SetScreenLines(Screen& screen, std::string_view value) {
  if (value == "25" || value == "43" || value == "50") {
    screen.SetHeight(value == "25" ? 25 : value == "43" ? 43 : 50);
  } else if (screen.Height() < 26) {
    screen.SetHeight(25);
  }
}

}  // namespace tarvo
