// The 80-column screen drawn on a terminal with ANSI sequences.
//
// The cursor is tracked as on the virtual screen (wrap after column 80, no
// extra row for a line end right after it). Wraps are sent as CR LF, so a
// terminal wider than 80 columns shows the same rows. Clear and SetHeight
// make rows 1 to height the scrolling region of the terminal.
//
// Output is collected and written at most every 50 ms (kWriteInterval):
// a Print that comes sooner after the last write only adds to what waits,
// so a count redrawn for every article reaches the terminal about 20 times
// a second, not once per article. Poll writes what waits once the interval
// is over (the platform polls on its file calls, so text printed before a
// long silent step shows); Clear, SetHeight, ShowCursor, Flush (before a
// key wait and a shell command) and destruction write at once, so the
// final screen is the same as with every print written.
//
// Text printed after a cursor placement, up to the next line end, wrap or
// placement elsewhere, waits as a run of cells; placing the cursor back
// inside the run (or at its end) prints over those cells, not after them.
// So a count redrawn a thousand times between two writes goes out once,
// as its last value, with the cells the terminal would show. Destruction shows
// the cursor again, lifts the scrolling region and leaves the cursor on a
// fresh line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace tarvo {

class AnsiScreen : public Screen {
 public:
  // Seconds on a steady clock; unset: the process's monotonic clock.
  using Clock = std::function<double()>;
  static constexpr double kWriteInterval = 0.05;

  explicit AnsiScreen(int fd, Clock clock = {});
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
  // Writes what waits when kWriteInterval has passed since the last write.
  void Poll();

  // The bytes that put the terminal back as it was (cursor shown, no
  // scrolling region), safe to write from a signal handler.
  // Save cursor, lift the scrolling region (which homes the cursor),
  // restore cursor, show cursor.
  static constexpr char kRestore[] = "\x1b" "7\x1b[r\x1b" "8\x1b[?25h";

 private:
  void Send(std::string_view bytes);
  void WriteOut();
  void LineEnd();
  // Sends the run that waits, if any, and the cursor where it is now.
  void SealRun();
  static std::string CursorTo(int row, int column);

  int fd_;
  Clock clock_;
  double last_write_ = -1e9;
  int height_ = 25;
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;
  bool region_set_ = false;
  std::string out_;
  // The run of cells that waits: its place, its cells, the cursor in it.
  bool run_active_ = false;
  int run_row_ = 1;
  int run_column_ = 1;
  std::string run_cells_;
  size_t run_at_ = 0;
};

}  // namespace tarvo
