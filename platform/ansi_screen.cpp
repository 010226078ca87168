/*
 * Tracks the cursor in row_ and column_ while collecting terminal bytes in out_ and freshly placed
 * text in run_cells_. The run is newer than everything in out_, so a method that adds its own
 * sequence calls SealRun first, which moves the run to out_ behind its cursor placement. WriteOut
 * seals the run, sends out_ to the terminal and notes the time, from which Poll decides whether
 * the next write is due.
 */
#include "platform/ansi_screen.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tarvo {
namespace {
constexpr int kColumns = 80;

double MonotonicSeconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

AnsiScreen::AnsiScreen(int fd, Clock clock) : fd_(fd), clock_(clock ? std::move(clock) : Clock(MonotonicSeconds)) {}

AnsiScreen::~AnsiScreen() {
  // Sealed first so that the waiting cells come before the line end and the restore bytes.
  SealRun();
  if (column_ > 1 || wrap_pending_) Send("\r\n");
  Send(kRestore);
  WriteOut();
}

void AnsiScreen::Send(std::string_view bytes) { out_.append(bytes); }

std::string AnsiScreen::CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Redrawing "x" over a waiting "ABC" sends "xBC", then puts the cursor back just after the x.
void AnsiScreen::SealRun() {
  if (!run_active_) return;
  run_active_ = false;
  Send(CursorTo(run_row_, run_column_));
  Send(run_cells_);
  // The cursor as the prints left it, when the last of them did not end the run.
  if (run_at_ != run_cells_.size()) Send(CursorTo(row_, column_));
  run_cells_.clear();
}

void AnsiScreen::WriteOut() {
  SealRun();
  last_write_ = clock_();
  size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a terminal that is gone: nothing more to show
    done += static_cast<size_t>(n);
  }
  // Cleared even when the write failed, so bytes for a lost terminal do not pile up.
  out_.clear();
}

void AnsiScreen::Clear() {
  SealRun();
  // A region past the terminal's last row would be ignored: keep it inside.
  int bottom = height_;
  struct winsize size {};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) bottom = std::min<int>(bottom, size.ws_row);
  Send("\x1b[1;" + std::to_string(bottom) + "r");
  region_set_ = true;
  Send("\x1b[2J\x1b[H");
  row_ = column_ = 1;
  wrap_pending_ = false;
  WriteOut();
}

void AnsiScreen::SetHeight(int lines) {
  height_ = (lines == 43 || lines == 50) ? lines : 25;
  Clear();
}

void AnsiScreen::Locate(int row, int column) {
  row_ = std::clamp(row, 1, height_);
  column_ = std::clamp(column, 1, kColumns);
  wrap_pending_ = false;
  // Back into the run that waits (a count redrawn at its place): the run
  // takes the new text over its cells.
  if (run_active_ && row_ == run_row_ && column_ >= run_column_ &&
      column_ <= run_column_ + static_cast<int>(run_cells_.size())) {
    // Column 15 in a run that starts at column 13 is cell 2.
    run_at_ = static_cast<size_t>(column_ - run_column_);
    return;
  }
  SealRun();
  run_active_ = true;
  run_row_ = row_;
  run_column_ = column_;
  run_at_ = 0;
}

// After 80 characters on row 3 the wrap is still pending: row_ stays 3, while Row gives 4 and
// Column gives 1. On the last row Row stays put, since the wrap scrolls.
int AnsiScreen::Row() const { return wrap_pending_ && row_ < height_ ? row_ + 1 : row_; }

int AnsiScreen::Column() const { return wrap_pending_ ? 1 : column_; }

void AnsiScreen::LineEnd() {
  SealRun();
  wrap_pending_ = false;
  column_ = 1;
  if (row_ < height_) ++row_;
  Send("\r\n");
}

void AnsiScreen::Print(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      LineEnd();
      continue;
    }
    // The wrap waits for the next character, so a '\n' right after column 80 ends the line once.
    if (wrap_pending_) LineEnd();
    if (run_active_) {
      if (run_at_ < run_cells_.size())
        run_cells_[run_at_] = c;
      else
        run_cells_ += c;
      ++run_at_;
    } else {
      out_ += c;
    }
    if (column_ == kColumns)
      wrap_pending_ = true;
    else
      ++column_;
  }
  Poll();
}

void AnsiScreen::Poll() {
  if (out_.empty() && !run_active_) return;
  if (clock_() - last_write_ >= kWriteInterval) WriteOut();
}

void AnsiScreen::ShowCursor(bool visible) {
  SealRun();
  Send(visible ? "\x1b[?25h" : "\x1b[?25l");
  WriteOut();
}

void AnsiScreen::Flush() { WriteOut(); }

}  // namespace tarvo
