#include "platform/interrupts.h"

#include <signal.h>
#include <unistd.h>

namespace tarvo {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Read and written by the signal handler, so plain globals.
volatile sig_atomic_t g_held = 0;
volatile sig_atomic_t g_noted = 0;
void (*volatile g_restore)() = nullptr;

// Ends the process as the signal would have, the terminal restored first.
[[noreturn]] void EndBy(int signal_number) {
  void (*restore)() = g_restore;
  if (restore != nullptr) {
    restore();
    _exit(128 + signal_number);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

void OnInterrupt(int signal_number) {
  if (g_held) {
    if (g_noted == 0) g_noted = signal_number;
    return;
  }
  EndBy(signal_number);
}

void InstallOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : kInterrupts) {
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int other : kInterrupts) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

// Blocks the interrupts while the noted one is read and cleared.
class BlockInterrupts {
 public:
  BlockInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kInterrupts) sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~BlockInterrupts() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

}  // namespace

void SetInterruptTerminalRestore(void (*restore)()) {
  g_restore = restore;
  InstallOnce();
}

void HoldProcessInterrupts(bool hold) {
  InstallOnce();
  if (hold) {
    g_held = 1;
    return;
  }
  g_held = 0;
  // One noted and not taken ends the process now, as it would have then.
  int noted = TakeProcessInterrupt();
  if (noted != 0) EndBy(noted);
}

int TakeProcessInterrupt() {
  if (g_noted == 0) return 0;  // the common case: no system call
  BlockInterrupts block;
  int noted = g_noted;
  g_noted = 0;
  return noted;
}

}  // namespace tarvo
