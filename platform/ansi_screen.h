// The 80-column screen drawn on a terminal with ANSI sequences.
//
// The cursor is tracked as on the virtual screen (wrap after column 80, no
// extra row for a line end right after it). Wraps are sent as CR LF, so a
// terminal wider than 80 columns shows the same rows. Clear and SetHeight
// make rows 1 to height the scrolling region of the terminal. Output is
// collected within one call and written at its end (cursor placement waits
// for the next print), so there is one write per Print, not per byte.
// Destruction shows the cursor again, lifts the scrolling region and leaves
// the cursor on a fresh line.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace tarvo {

class AnsiScreen : public Screen {
 public:
  explicit AnsiScreen(int fd);
  ~AnsiScreen() override;
  AnsiScreen(const AnsiScreen&) = delete;
  AnsiScreen& operator=(const AnsiScreen&) = delete;

  void Clear() override;
  void Locate(int row, int column) override;
  int Row() const override;
  int Column() const override;
  void Print(std::string_view text) override;
  void ShowCursor(bool visible) override;
  void SetHeight(int lines) override;
  int Height() const override { return height_; }
  void Flush() override;

  // The bytes that put the terminal back as it was (cursor shown, no
  // scrolling region), safe to write from a signal handler.
  // Save cursor, lift the scrolling region (which homes the cursor),
  // restore cursor, show cursor.
  static constexpr char kRestore[] = "\x1b" "7\x1b[r\x1b" "8\x1b[?25h";

 private:
  void Send(std::string_view bytes);
  void WriteOut();
  void LineEnd();

  int fd_;
  int height_ = 25;
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;
  bool region_set_ = false;
  std::string out_;
};

}  // namespace tarvo
