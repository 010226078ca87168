// The 80-column text screen.
//
// On a terminal it is drawn with ANSI sequences. Otherwise it is a virtual
// screen whose rows are written to standard output as they leave it: a row
// that scrolls off the top, the whole screen when it is cleared or written
// out, and the whole screen at the end of the program; trailing blanks of a
// row and trailing empty rows are left out, rows end in LF.
#pragma once

#include <string_view>

namespace tarvo {

class Screen {
 public:
  virtual ~Screen() = default;

  // Blanks the screen and puts the cursor at row 1, column 1.
  virtual void Clear() = 0;
  // Puts the cursor at row, column (both 1-based).
  virtual void Locate(int row, int column) = 0;
  virtual int Row() const = 0;
  virtual int Column() const = 0;
  // Prints bytes at the cursor, one cell each; '\n' ends the line. Text
  // wraps at column 80; a line end right after column 80 adds no empty row;
  // a line end or a wrap on the last row scrolls.
  virtual void Print(std::string_view text) = 0;
  void PrintLine(std::string_view text) {
    Print(text);
    Print("\n");
  }
  virtual void ShowCursor(bool visible) = 0;
  // 25, 43 or 50 lines; a change acts as a clear.
  virtual void SetHeight(int lines) = 0;
  virtual int Height() const = 0;
  // Writes out what the screen shows; on the virtual screen it then counts
  // as cleared. Done before a key wait, a shell command and at the end.
  virtual void Flush() = 0;
};

}  // namespace tarvo
