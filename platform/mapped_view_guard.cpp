#include "platform/mapped_view_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tarvo {
namespace {

constexpr int kSlots = 8;

// The slots are read by the signal handler: lock-free atomics only.
std::atomic<uintptr_t> slot_begin[kSlots];
std::atomic<uintptr_t> slot_end[kSlots];  // 0: the slot is free
std::atomic<bool> slot_faulted[kSlots];
std::atomic<bool> slot_taken[kSlots];

struct sigaction previous_action;
std::once_flag handler_once;
bool handler_set = false;

void OnBus(int signal_number, siginfo_t* info, void* context) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (info->si_code == BUS_ADRERR) {
    for (int i = 0; i < kSlots; ++i) {
      if (at >= slot_begin[i].load() && at < slot_end[i].load()) {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        void* where = reinterpret_cast<void*>(at & ~(page - 1));
        // The read starts again on the zero page once the handler returns.
        if (mmap(where, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
          slot_faulted[i].store(true);
          return;
        }
        break;
      }
    }
  }
  // Not ours: the disposition from before, as if the guard were not there.
  sigaction(SIGBUS, &previous_action, nullptr);
  if ((previous_action.sa_flags & SA_SIGINFO) != 0 && previous_action.sa_sigaction != nullptr) {
    previous_action.sa_sigaction(signal_number, info, context);
  } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN &&
             previous_action.sa_handler != nullptr) {
    previous_action.sa_handler(signal_number);
  } else {
    raise(SIGBUS);  // delivered once the handler returns, or taken again by the fault
  }
}

void SetHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnBus;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  handler_set = sigaction(SIGBUS, &action, &previous_action) == 0;
}

}  // namespace

int GuardView(char* begin, size_t size) {
  std::call_once(handler_once, SetHandler);
  if (!handler_set) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slot_taken[i].compare_exchange_strong(expected, true)) continue;
    slot_faulted[i].store(false);
    slot_begin[i].store(reinterpret_cast<uintptr_t>(begin));
    slot_end[i].store(reinterpret_cast<uintptr_t>(begin) + size);
    return i;
  }
  return -1;
}

bool ViewFaulted(int slot) { return slot >= 0 && slot < kSlots && slot_faulted[slot].load(); }

void UnguardView(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slot_end[slot].store(0);
  slot_begin[slot].store(0);
  slot_faulted[slot].store(false);
  slot_taken[slot].store(false);
}

}  // namespace tarvo
