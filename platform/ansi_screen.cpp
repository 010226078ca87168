#include "platform/ansi_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarvo {
namespace {
constexpr int kColumns = 80;
}  // namespace

AnsiScreen::AnsiScreen(int fd) : fd_(fd) {}

AnsiScreen::~AnsiScreen() {
  if (column_ > 1 || wrap_pending_) Send("\r\n");
  Send(kRestore);
  WriteOut();
}

void AnsiScreen::Send(std::string_view bytes) { out_.append(bytes); }

void AnsiScreen::WriteOut() {
  size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a terminal that is gone: nothing more to show
    done += static_cast<size_t>(n);
  }
  out_.clear();
}

void AnsiScreen::Clear() {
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
  Send("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "H");
}

int AnsiScreen::Row() const { return wrap_pending_ && row_ < height_ ? row_ + 1 : row_; }

int AnsiScreen::Column() const { return wrap_pending_ ? 1 : column_; }

void AnsiScreen::LineEnd() {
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
    if (wrap_pending_) LineEnd();
    out_ += c;
    if (column_ == kColumns)
      wrap_pending_ = true;
    else
      ++column_;
  }
  // Written at once, so a count that stays on the screen during a long
  // step is the one shown.
  WriteOut();
}

void AnsiScreen::ShowCursor(bool visible) {
  Send(visible ? "\x1b[?25h" : "\x1b[?25l");
  WriteOut();
}

void AnsiScreen::Flush() { WriteOut(); }

}  // namespace tarvo
