#include "platform/background_transfers.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Work started ahead is taken before the work queued behind: with both
// threads held, then one let go, it takes the read started last.
TEST(BackgroundTransfers, WorkStartedAheadIsTakenFirst) {
  BackgroundTransfers transfers;
  std::atomic<bool> release_first{false}, release_second{false};
  std::atomic<int> holding{0};
  auto hold = [&](std::atomic<bool>& release) {
    return [&] {
      ++holding;
      while (!release.load()) std::this_thread::yield();
      return 0;
    };
  };
  transfers.Start(0, hold(release_first));
  transfers.Start(1, hold(release_second));
  while (holding.load() < 2) std::this_thread::yield();  // both threads busy
  std::vector<int> order;
  std::atomic<int> taken{0};
  for (int key = 2; key < 6; ++key) {
    transfers.Start(key, [&, key] {
      order.push_back(key);  // one thread at a time: the other is held
      ++taken;
      return 0;
    });
  }
  transfers.Start(
      6,
      [&] {
        order.push_back(6);
        ++taken;
        return 0;
      },
      BackgroundTransfers::Place::kAhead);
  release_second = true;
  while (taken.load() < 5) std::this_thread::yield();
  EXPECT_EQ(order, (std::vector<int>{6, 2, 3, 4, 5}));
  release_first = true;
  for (int key = 0; key < 7; ++key) EXPECT_EQ(transfers.Finish(key), 0);
}

// Work put aside runs one piece at a time, in order, beside keyed
// transfers; FinishAside waits for it, and the last piece is done when the
// transfers are destroyed.
TEST(BackgroundTransfers, WorkAsideRunsInTurnAndIsDoneAtTheEnd) {
  std::vector<int> order;
  std::atomic<int> running{0}, most{0};
  {
    BackgroundTransfers transfers;
    for (int i = 0; i < 20; ++i) {
      transfers.StartAside([&, i] {
        most.store(std::max(most.load(), ++running));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        order.push_back(i);
        --running;
        return 0;
      });
      transfers.Start(0, [] { return 7; });
      EXPECT_EQ(transfers.Finish(0), 7);
    }
    transfers.FinishAside();
    EXPECT_EQ(order.size(), 20u);
    transfers.StartAside([&] {
      order.push_back(20);
      return 0;
    });
  }
  EXPECT_EQ(most.load(), 1);
  std::vector<int> all(21);
  for (int i = 0; i < 21; ++i) all[static_cast<size_t>(i)] = i;
  EXPECT_EQ(order, all);
}

}  // namespace
}  // namespace tarvo
