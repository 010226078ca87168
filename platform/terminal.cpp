#include "platform/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ansi_screen.h"
#include "platform/interrupts.h"

namespace tarvo {
namespace {

// The keyboard mode to restore while a raw key wait is in progress; read by
// the signal handler, so kept in plain globals.
volatile sig_atomic_t g_raw_fd = -1;
struct termios g_saved_mode;

// Safe in a signal handler: write and tcsetattr only.
void RestoreTerminal() {
  static const char kNewLine[] = "\r\n";
  const ssize_t restored = write(STDOUT_FILENO, AnsiScreen::kRestore, sizeof(AnsiScreen::kRestore) - 1);
  const ssize_t ended = write(STDOUT_FILENO, kNewLine, sizeof kNewLine - 1);
  (void)restored;
  (void)ended;
  if (g_raw_fd >= 0) tcsetattr(g_raw_fd, TCSANOW, &g_saved_mode);
}

}  // namespace

bool IsTerminal(int fd) { return isatty(fd) == 1; }

void InstallTerminalSignalHandlers() { SetInterruptTerminalRestore(RestoreTerminal); }

int ReadByte(int fd) {
  unsigned char byte;
  for (;;) {
    ssize_t n = read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

int ReadRawKey(int fd) {
  struct termios saved;
  if (tcgetattr(fd, &saved) != 0) return ReadByte(fd);
  struct termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved_mode = saved;
  g_raw_fd = fd;
  tcsetattr(fd, TCSANOW, &raw);
  // One read takes the whole key, so the rest of an escape sequence
  // (an arrow or function key) does not answer the next wait.
  unsigned char bytes[16];
  ssize_t n;
  do {
    n = read(fd, bytes, sizeof bytes);
  } while (n < 0 && errno == EINTR);
  int key = n > 0 ? bytes[0] : -1;
  tcsetattr(fd, TCSANOW, &saved);
  g_raw_fd = -1;
  return key;
}

}  // namespace tarvo
