// Reads and writes carried out on threads of their own, so that a file's
// next window is filled while the last one is written, and a batch's next
// chunk is read while the last one is parsed.
//
// A transfer is one pread or pwrite loop on a descriptor, started by Start
// and waited for by Finish, which answers its failure number. Each key (a
// platform's file handle) has at most one transfer at a time. The threads
// start with the first transfer, take no signals (they stay with the
// program's own thread) and end with the object, after the transfers it
// holds.
//
// Waking a sleeping thread costs more than a transfer of a few hundred
// kilobytes saves, so both sides look again for a short while before they
// sleep: a thread for the next transfer, Finish for the end of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {

class BackgroundTransfers {
 public:
  // The work of one transfer: answers its failure number (0 for success).
  using Work = std::function<int()>;

  BackgroundTransfers() = default;
  ~BackgroundTransfers();
  BackgroundTransfers(const BackgroundTransfers&) = delete;
  BackgroundTransfers& operator=(const BackgroundTransfers&) = delete;

  // Queues work for key, which has no transfer already (one it has is
  // waited for first).
  void Start(int key, Work work);
  // Waits for key's transfer and answers its failure number; 0 when key
  // has none.
  int Finish(int key);

 private:
  struct Slot {
    bool busy = false;  // started and not finished
    std::atomic<bool> done{false};
    int result = 0;
    Work work;
  };
  void Run();
  Slot& SlotFor(int key);
  // Looks at ready for about kLookFor before giving up.
  template <typename Ready>
  static bool LookAwhile(Ready&& ready);

  static constexpr int kThreads = 2;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<int> queue_;
  std::atomic<size_t> queued_count_{0};
  std::vector<std::unique_ptr<Slot>> slots_;  // by key
  int looking_threads_ = 0;                   // in LookAwhile
  int sleeping_threads_ = 0;                  // in queued_.wait
  int sleeping_finishers_ = 0;                // in finished_.wait
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace tarvo
