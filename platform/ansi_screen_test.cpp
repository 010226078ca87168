// The terminal screen's throttle: what a terminal shows after the bytes of
// a throttled screen equals what it shows after every print written at
// once, with far fewer bytes and writes.
#include "platform/ansi_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// The bytes a screen sends, caught in an unlinked temporary file.
class CaughtOutput {
 public:
  CaughtOutput() {
    char name[] = "/tmp/tarvo-ansi-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
  }
  ~CaughtOutput() { close(fd_); }
  int fd() const { return fd_; }
  std::string Bytes() const {
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      ssize_t n = pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return bytes;
  }

 private:
  int fd_ = -1;
};

// Just enough of a terminal to show what the screen's bytes draw: cursor
// placement, clearing, CR, LF (scrolling at the bottom) and autowrap.
std::vector<std::string> Render(const std::string& bytes, int height = 25) {
  std::vector<std::string> rows(height, std::string(80, ' '));
  int row = 0, column = 0;
  bool pending = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1b') {
      if (i + 1 < bytes.size() && bytes[i + 1] != '[') {
        ++i;  // save or restore of the cursor: the cells stay
        continue;
      }
      size_t end = i + 2;
      while (end < bytes.size() && !((bytes[end] >= 'A' && bytes[end] <= 'Z') || (bytes[end] >= 'a' && bytes[end] <= 'z'))) ++end;
      std::string args = bytes.substr(i + 2, end - i - 2);
      char op = bytes[end];
      if (op == 'H') {
        int r = 1, col = 1;
        std::sscanf(args.c_str(), "%d;%d", &r, &col);
        row = r - 1;
        column = col - 1;
        pending = false;
      } else if (op == 'J') {
        for (std::string& line : rows) line.assign(80, ' ');
      }
      i = end;
      continue;
    }
    if (c == '\r') {
      column = 0;
      pending = false;
    } else if (c == '\n') {
      if (row == height - 1) {
        rows.erase(rows.begin());
        rows.emplace_back(80, ' ');
      } else {
        ++row;
      }
    } else {
      if (pending) {
        column = 0;
        pending = false;
        if (row == height - 1) {
          rows.erase(rows.begin());
          rows.emplace_back(80, ' ');
        } else {
          ++row;
        }
      }
      rows[row][column] = c;
      if (column == 79)
        pending = true;
      else
        ++column;
    }
  }
  return rows;
}

// A run as the programs print: counts redrawn in place, lines that wrap
// and scroll, shorter text over longer, a count left at a column.
void Script(Screen& screen) {
  screen.Clear();
  screen.PrintLine(" Unbatching from BATCH.TXT");
  screen.Locate(3, 1);
  screen.Print("Read Folds ");
  screen.Locate(3, 1);
  screen.Print("Completed: ");
  for (int i = 1; i <= 3000; ++i) {
    screen.Locate(3, 13);
    screen.Print(" " + std::to_string(i) + " ");
  }
  screen.Locate(3, 13);
  screen.Print("x");  // shorter than what it covers
  screen.PrintLine("");
  screen.PrintLine(std::string(70, 'a') + " NEW messages");  // wraps at column 80
  for (int folder = 0; folder < 30; ++folder) {  // scrolls the screen
    screen.Print("Sorting group." + std::to_string(folder));
    for (const char* step : {"S 1 ", "S 2 ", "P 1 ", "W00 "}) {
      screen.Locate(screen.Row(), 66);
      screen.Print(step);
    }
    screen.Locate(screen.Row(), 66);
    screen.Print("    ");
    screen.Print("\n");
  }
  screen.Locate(25, 75);
  screen.Print("12345678");  // runs into column 80 and wraps
}

TEST(AnsiScreenThrottle, FinalScreenIsTheSameWithFarFewerBytes) {
  CaughtOutput every, throttled;
  {
    // A clock that moves a second at every look: every print is written.
    double t = 0;
    AnsiScreen screen(every.fd(), [&t] { return t += 1.0; });
    Script(screen);
  }
  {
    double t = 0;  // a stopped clock: nothing is written before a clear or the end
    AnsiScreen screen(throttled.fd(), [&t] { return t; });
    Script(screen);
  }
  EXPECT_EQ(Render(throttled.Bytes()), Render(every.Bytes()));
  EXPECT_LT(throttled.Bytes().size() * 10, every.Bytes().size());
  // The last count alone reaches the terminal.
  EXPECT_EQ(throttled.Bytes().find(" 2999 "), std::string::npos);
  EXPECT_NE(every.Bytes().find(" 2999 "), std::string::npos);
}

TEST(AnsiScreenThrottle, WritesAtMostEveryIntervalAndAtFlush) {
  CaughtOutput out;
  double t = 100.0;
  AnsiScreen screen(out.fd(), [&t] { return t; });
  screen.Clear();  // written at once
  const size_t cleared = out.Bytes().size();
  screen.Locate(3, 13);
  screen.Print(" 1 ");
  t += 0.01;
  screen.Locate(3, 13);
  screen.Print(" 2 ");
  screen.Poll();
  EXPECT_EQ(out.Bytes().size(), cleared);  // within the interval: it waits
  t += AnsiScreen::kWriteInterval;
  screen.Poll();
  EXPECT_EQ(out.Bytes().substr(cleared), "\x1b[3;13H 2 ");
  const size_t polled = out.Bytes().size();
  screen.Locate(3, 13);
  screen.Print(" 3 ");
  EXPECT_EQ(out.Bytes().size(), polled);
  screen.Flush();  // a key wait or a shell command comes: written at once
  EXPECT_EQ(out.Bytes().substr(polled), "\x1b[3;13H 3 ");
  // The first print after a quiet interval goes out at once.
  t += 1.0;
  screen.Print("!");
  EXPECT_EQ(out.Bytes().substr(polled), "\x1b[3;13H 3 !");
}

}  // namespace
}  // namespace tarvo
