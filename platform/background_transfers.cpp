#include "platform/background_transfers.h"

#include <pthread.h>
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

}  // namespace

template <typename Ready>
bool BackgroundTransfers::LookAwhile(Ready&& ready) {
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

BackgroundTransfers::~BackgroundTransfers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

BackgroundTransfers::Slot& BackgroundTransfers::SlotFor(int key) {
  while (slots_.size() <= static_cast<size_t>(key)) slots_.push_back(std::make_unique<Slot>());
  return *slots_[static_cast<size_t>(key)];
}

void BackgroundTransfers::Start(int key, Work work) {
  Finish(key);
  std::unique_lock<std::mutex> lock(mutex_);
  if (threads_.empty()) {
    // Threads made while every signal is blocked keep them blocked, so
    // interrupts and their handlers stay with the program's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  Slot& slot = SlotFor(key);
  slot.busy = true;
  slot.done.store(false, std::memory_order_relaxed);
  slot.result = 0;
  slot.work = std::move(work);
  queue_.push_back(key);
  queued_count_.store(queue_.size(), std::memory_order_release);
  // A thread that is looking takes it; one that gives up looking sees it
  // before it sleeps.
  const bool wake = sleeping_threads_ > 0 && looking_threads_ == 0;
  lock.unlock();
  if (wake) queued_.notify_one();
}

int BackgroundTransfers::Finish(int key) {
  if (key < 0) return 0;
  std::unique_lock<std::mutex> lock(mutex_);
  if (static_cast<size_t>(key) >= slots_.size() || !slots_[static_cast<size_t>(key)]->busy) return 0;
  Slot& slot = *slots_[static_cast<size_t>(key)];
  if (!slot.done.load(std::memory_order_acquire)) {
    lock.unlock();
    const bool done = LookAwhile([&] { return slot.done.load(std::memory_order_acquire); });
    lock.lock();
    if (!done) {
      ++sleeping_finishers_;
      finished_.wait(lock, [&] { return slot.done.load(std::memory_order_acquire); });
      --sleeping_finishers_;
    }
  }
  slot.busy = false;
  slot.work = nullptr;
  return slot.result;
}

void BackgroundTransfers::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      ++looking_threads_;
      lock.unlock();
      const bool more = LookAwhile([&] { return queued_count_.load(std::memory_order_acquire) > 0; });
      lock.lock();
      --looking_threads_;
      if (!more) {
        ++sleeping_threads_;
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --sleeping_threads_;
      }
    }
    // Queued transfers are carried out even when stopping: their callers
    // may still be waiting for them.
    if (queue_.empty()) {
      if (stopping_) return;
      continue;
    }
    const int key = queue_.front();
    queue_.pop_front();
    queued_count_.store(queue_.size(), std::memory_order_release);
    Slot& slot = *slots_[static_cast<size_t>(key)];
    Work work = std::move(slot.work);
    lock.unlock();
    const int result = work();
    lock.lock();
    slot.result = result;
    slot.done.store(true, std::memory_order_release);
    if (sleeping_finishers_ > 0) finished_.notify_all();
  }
}

}  // namespace tarvo
