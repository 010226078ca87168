// Reads and writes carried out on threads of their own, so that a file's
// next window is filled while the last one is written, and a batch's next
// chunk is read while the last one is parsed.
//
// A transfer is one pread or pwrite loop on a descriptor, started by Start
// and waited for by Finish, which answers its failure number. Each key (a
// platform's file handle) has at most one transfer at a time, and only the
// program's own thread calls Start and Finish. The threads start with the
// first transfer, take no signals (they stay with the program's thread)
// and end with the object, after the transfers it holds.
//
// Waking a sleeping thread, or being woken, costs more than a transfer of a
// few hundred kilobytes saves, so both sides look again for a short while
// before they sleep (a thread for the next transfer, Finish for the end of
// its own), and no call sleeps or wakes while the other side is looking:
// the queue is held by a spin lock for a few instructions at a time. They
// look only where the process has a processor for each.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tarvo {

class BackgroundTransfers {
 public:
  // The work of one transfer: answers its failure number (0 for success).
  using Work = std::function<int()>;

  BackgroundTransfers();
  ~BackgroundTransfers();
  BackgroundTransfers(const BackgroundTransfers&) = delete;
  BackgroundTransfers& operator=(const BackgroundTransfers&) = delete;

  // False where the process may run on one processor only: a transfer
  // beside it would only take turns with it.
  static bool Worthwhile();

  // Queues work for key, which has no transfer already (one it has is
  // waited for first). Work that is ahead goes before the work queued: a
  // read that the program will soon wait for is not held up behind the
  // writes of a commit (there may be hundreds, one per folder file).
  enum class Place { kBehind, kAhead };
  void Start(int key, Work work, Place place = Place::kBehind);
  // Waits for key's transfer and answers its failure number; 0 when key
  // has none.
  int Finish(int key);
  // Queues work that nobody waits for and whose failure does not matter
  // (closing a file whose last close makes the system drop its pages), one
  // at a time: the one before is waited for first. The destructor waits
  // for the last.
  void StartAside(Work work);
  // Waits for the work put aside, if any.
  void FinishAside();

 private:
  struct Slot {
    bool busy = false;  // started and not finished (the program's thread only)
    std::atomic<bool> done{false};
    int result = 0;  // set before done
    Work work;
  };
  void Queue(Slot& slot, Work work, Place place);
  static int Wait(Slot& slot, bool look);
  void Run();
  void Lock();
  void Unlock() { locked_.store(false, std::memory_order_release); }

  static constexpr int kThreads = 2;
  // Looking only pays where the threads and the program's own each have a
  // processor; elsewhere it takes time from the program.
  bool look_ = false;
  std::atomic<bool> locked_{false};
  std::deque<Slot*> queue_;                   // under the lock
  std::vector<std::unique_ptr<Slot>> slots_;  // by key; grown under the lock
  Slot aside_;                                // StartAside's
  std::atomic<int> queued_{0};                // transfers queued and not taken
  std::atomic<int> looking_{0};               // threads looking for one
  std::atomic<int> sleeping_{0};              // threads asleep on wake_
  std::atomic<uint32_t> wake_{0};             // changed to wake them
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace tarvo
