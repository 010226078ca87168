// One ZANTO at a time on a history file, from the outside: two at once
// leave the file trimmed as if they had run one after the other, and a
// program killed while it holds the history lets the next one go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

std::string Ids(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "<" + std::to_string(i) + ".lock@news.example.org>\r\n";
  return text;
}

TEST(ZantoLockE2E, TwoAtOnceLeaveACorrectlyTrimmedFile) {
  Package pkg;
  pkg.Write("tmp/KEEP", "");
  pkg.env["TEMP"] = pkg.Path("tmp");
  const int lines = 300000;
  const std::string original = Ids(1, lines);
  // Limits in each method; whichever runs second trims the first's result.
  const std::pair<const char*, const char*> pairs[] = {{"1000", "500"}, {"2500", "3000"}, {"400", "2600"}};
  for (int round = 0; round < 6; ++round) {
    // Plain names, not a structured binding: the lambda below takes a.
    const char* a = pairs[round % 3].first;
    const char* b = pairs[round % 3].second;
    SCOPED_TRACE(std::string(a) + " and " + b);
    pkg.Write("HISTORY", original);
    RunResult first, second;
    std::thread other([&] { first = pkg.Run("zanto", {"HISTORY", a}); });
    second = pkg.Run("zanto", {"HISTORY", b});
    other.join();
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(second.status, 0) << second.out;
    const int kept = std::min(std::stoi(a), std::stoi(b));
    EXPECT_EQ(pkg.Read("HISTORY"), Ids(lines - kept + 1, kept));
    // Each run read either the whole file or the other's result.
    for (const RunResult* r : {&first, &second}) {
      EXPECT_NE(r->out.find("History trimmed from "), std::string::npos) << r->out;
    }
    EXPECT_EQ(pkg.Read("tmp/KEEP"), "");
  }
}

TEST(ZantoLockE2E, AKilledHolderLetsTheNextOneGoOn) {
  Package pkg;
  pkg.Write("HISTORY", Ids(1, 5000));
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int fd = open(pkg.Path("HISTORY").c_str(), O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    for (;;) pause();
  }
  // Give the holder time to take the lock, then kill it while zanto waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::thread killer([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(holder, SIGKILL);
  });
  RunResult r = pkg.Run("zanto", {"HISTORY", "10"});
  killer.join();
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Waiting for another program using HISTORY\nHistory trimmed from 5000 to 10\n");
  EXPECT_EQ(pkg.Read("HISTORY"), Ids(4991, 10));
}

}  // namespace
}  // namespace tarvo::e2e
