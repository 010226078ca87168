#include "platform/background_transfers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

// Many transfers of several keys, started and finished in turn, each key's
// answer its own; a key without a transfer answers 0.
TEST(BackgroundTransfers, EachKeyGetsTheAnswerOfItsOwnTransfer) {
  BackgroundTransfers transfers;
  EXPECT_EQ(transfers.Finish(3), 0);
  std::vector<int> done(8, 0);
  for (int round = 0; round < 200; ++round) {
    for (int key = 0; key < 8; ++key) {
      transfers.Start(key, [&done, key, round] {
        if (key % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        done[static_cast<size_t>(key)] = round;
        return key * 100 + round % 7;
      });
    }
    for (int key = 7; key >= 0; --key) {
      EXPECT_EQ(transfers.Finish(key), key * 100 + round % 7);
      EXPECT_EQ(done[static_cast<size_t>(key)], round);  // over when Finish answers
      EXPECT_EQ(transfers.Finish(key), 0);               // answered once
    }
  }
}

// Starting a key's next transfer waits for its last one first.
TEST(BackgroundTransfers, ANewTransferOfAKeyWaitsForItsLast) {
  BackgroundTransfers transfers;
  std::atomic<int> running{0}, most{0};
  for (int i = 0; i < 50; ++i) {
    transfers.Start(1, [&] {
      const int now = ++running;
      if (now > most) most = now;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      --running;
      return 0;
    });
  }
  EXPECT_EQ(transfers.Finish(1), 0);
  EXPECT_EQ(most.load(), 1);
}

// Transfers still queued are carried out before the object goes, after
// the threads have slept (nothing queued for longer than they look).
TEST(BackgroundTransfers, QueuedTransfersAreCarriedOutBeforeTheEnd) {
  std::atomic<int> carried{0};
  {
    BackgroundTransfers transfers;
    transfers.Start(0, [&] { return ++carried, 0; });
    EXPECT_EQ(transfers.Finish(0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int key = 0; key < 6; ++key) {
      transfers.Start(key, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ++carried, 0;
      });
    }
  }
  EXPECT_EQ(carried.load(), 7);
}

}  // namespace
}  // namespace tarvo
