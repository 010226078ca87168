#include "platform/background_transfers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarvo {
namespace {

// About the time the program's thread takes to fill a window.
constexpr auto kLookFor = std::chrono::microseconds(200);

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// The processors this process may run on.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// Looks at ready for about kLookFor, when look; true as soon as it holds.
template <typename Ready>
bool LookAwhile(bool look, Ready&& ready) {
  if (!look) return ready();
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

}  // namespace

BackgroundTransfers::BackgroundTransfers() : look_(UsableProcessors() > kThreads) {}

bool BackgroundTransfers::Worthwhile() { return UsableProcessors() > 1; }

BackgroundTransfers::~BackgroundTransfers() {
  stopping_.store(true);
  wake_.fetch_add(1);
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BackgroundTransfers::Lock() {
  while (locked_.exchange(true, std::memory_order_acquire)) {
    while (locked_.load(std::memory_order_relaxed)) Pause();
  }
}

void BackgroundTransfers::Start(int key, Work work, Place place) {
  Finish(key);
  Lock();
  while (slots_.size() <= static_cast<size_t>(key)) slots_.push_back(std::make_unique<Slot>());
  Slot& slot = *slots_[static_cast<size_t>(key)];
  Unlock();
  Queue(slot, std::move(work), place);
}

void BackgroundTransfers::StartAside(Work work) {
  FinishAside();
  Queue(aside_, std::move(work), Place::kBehind);
}

void BackgroundTransfers::FinishAside() {
  if (aside_.busy) Wait(aside_, look_);
}

void BackgroundTransfers::Queue(Slot& slot, Work work, Place place) {
  if (threads_.empty()) {
    // Threads made while every signal is blocked keep them blocked, so
    // interrupts and their handlers stay with the program's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  Lock();
  slot.busy = true;
  slot.done.store(false, std::memory_order_relaxed);
  slot.result = 0;
  slot.work = std::move(work);
  if (place == Place::kAhead) {
    queue_.push_front(&slot);
  } else {
    queue_.push_back(&slot);
  }
  Unlock();
  queued_.fetch_add(1);
  // A thread that is looking takes it; one that goes to sleep looks at
  // queued_ once more after saying so.
  if (sleeping_.load() > 0 && looking_.load() == 0) {
    wake_.fetch_add(1);
    wake_.notify_one();
  }
}

int BackgroundTransfers::Finish(int key) {
  // slots_ changes only in Start, on this thread.
  if (key < 0 || static_cast<size_t>(key) >= slots_.size()) return 0;
  Slot& slot = *slots_[static_cast<size_t>(key)];
  if (!slot.busy) return 0;
  return Wait(slot, look_);
}

int BackgroundTransfers::Wait(Slot& slot, bool look) {
  const auto done = [&] { return slot.done.load(std::memory_order_acquire); };
  if (!done() && !LookAwhile(look, done)) {
    while (!done()) slot.done.wait(false, std::memory_order_acquire);
  }
  slot.busy = false;
  slot.work = nullptr;
  return slot.result;
}

void BackgroundTransfers::Run() {
  for (;;) {
    Lock();
    if (!queue_.empty()) {
      Slot* slot = queue_.front();
      queue_.pop_front();
      Work work = std::move(slot->work);
      Unlock();
      queued_.fetch_sub(1);
      slot->result = work();
      slot->done.store(true, std::memory_order_release);
      slot->done.notify_all();  // no system call when nobody waits
      continue;
    }
    Unlock();
    // Queued transfers are carried out even when stopping: their callers
    // may still be waiting for them.
    if (stopping_.load()) return;
    looking_.fetch_add(1);
    const bool more = LookAwhile(look_, [&] { return queued_.load() > 0 || stopping_.load(); });
    looking_.fetch_sub(1);
    if (more) continue;
    const uint32_t seen = wake_.load();
    sleeping_.fetch_add(1);
    if (queued_.load() == 0 && !stopping_.load()) wake_.wait(seen);
    sleeping_.fetch_sub(1);
  }
}

}  // namespace tarvo
