// The fake: fault injection, settable free space and clock, keys, screen
// capture and shell commands.
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include "platform/screen.h"

namespace tarvo {
namespace {

class FakePlatformTest : public ::testing::Test {
 protected:
  // Counts as one open call, which tests that number their calls must allow for. EXPECT_EQ only
  // records a failure, so a refused open lets the test run on.
  int OpenNew(std::string_view name) {
    int h = -1;
    EXPECT_EQ(platform_.Open(name, OpenMode::kTruncate, &h), 0);
    return h;
  }
  // Declared before platform_ because the platform is built from its path; destruction runs in
  // reverse, so the directory outlives the platform.
  ScratchDir dir_;
  FakePlatform platform_{dir_.path()};
};

TEST_F(FakePlatformTest, NthWriteFailsOnceAndWritesNothing) {
  // With a kind given, n counts that kind alone: the open before it does not shift the second
  // write.
  platform_.FailCall(2, 61, false, CallKind::kWrite);
  int h = OpenNew("C:\\OUT.DAT");
  EXPECT_EQ(platform_.WriteAt(h, 0, "one", 3), 0);
  EXPECT_EQ(platform_.WriteAt(h, 3, "two", 3), 61);
  // Goes to offset 3 again, since the failed write left nothing there: "one" plus "six" gives
  // "onesix".
  EXPECT_EQ(platform_.WriteAt(h, 3, "six", 3), 0);
  EXPECT_EQ(platform_.Close(h), 0);
  EXPECT_EQ(dir_.Read("OUT.DAT"), "onesix");
  EXPECT_EQ(platform_.CallCount(CallKind::kWrite), 3u);
  EXPECT_EQ(platform_.CallCount(CallKind::kOpen), 1u);
  // One open, three writes and one close make 5; the failed write is counted too.
  EXPECT_EQ(platform_.CallCount(), 5u);
}

TEST_F(FakePlatformTest, PersistentFaultCountsCallsOfAnyKind) {
  platform_.FailCall(3, 57, true);
  int h = OpenNew("C:\\OUT.DAT");                   // call 1
  EXPECT_EQ(platform_.WriteAt(h, 0, "a", 1), 0);    // call 2
  EXPECT_EQ(platform_.WriteAt(h, 1, "b", 1), 57);   // call 3
  EXPECT_EQ(platform_.Flush(h), 57);                // call 4
  EXPECT_EQ(platform_.Close(h), 57);                // call 5, handle released anyway
  EXPECT_EQ(platform_.Close(h), 57);
  int other;
  EXPECT_EQ(platform_.Open("C:\\OUT.DAT", OpenMode::kRead, &other), 57);
  EXPECT_EQ(platform_.Rename("C:\\OUT.DAT", "C:\\NEW.DAT"), 57);
  EXPECT_EQ(platform_.Delete("C:\\OUT.DAT"), 57);
  // Only call 2 reached the file; the failed rename and delete left it under its old name.
  EXPECT_EQ(dir_.Read("OUT.DAT"), "a");
  platform_.ClearFaults();
  EXPECT_EQ(platform_.Rename("C:\\OUT.DAT", "C:\\NEW.DAT"), 0);
  // ClearFaults drops the fault but not the counts: one failed rename and one good one make 2.
  EXPECT_EQ(platform_.CallCount(CallKind::kRename), 2u);
  EXPECT_EQ(platform_.CallCount(CallKind::kClose), 2u);
}

TEST_F(FakePlatformTest, FailedRenameAndDeleteChangeNothing) {
  dir_.Write("A.TXT", "a");
  dir_.Write("B.TXT", "b");
  // Two faults can be pending together. Each counts its own kind, so both name call 1.
  platform_.FailCall(1, 70, false, CallKind::kRename);
  platform_.FailCall(1, 70, false, CallKind::kDelete);
  EXPECT_EQ(platform_.Rename("A.TXT", "B.TXT"), 70);
  EXPECT_EQ(platform_.Delete("A.TXT"), 70);
  EXPECT_EQ(dir_.Read("A.TXT"), "a");
  EXPECT_EQ(dir_.Read("B.TXT"), "b");
  EXPECT_EQ(platform_.Rename("A.TXT", "B.TXT"), 0);
  EXPECT_EQ(dir_.Read("B.TXT"), "a");
}

TEST_F(FakePlatformTest, FreeSpaceClockAndEnvironment) {
  uint64_t bytes = 0;
  platform_.SetFreeSpace(12345);
  EXPECT_EQ(platform_.FreeSpace("C:\\", &bytes), 0);
  EXPECT_EQ(bytes, 12345u);
  platform_.SetFreeSpace(std::nullopt);
  EXPECT_EQ(platform_.FreeSpace("C:\\", &bytes), 0);
  // 12345 is odd, so a real figure made of even-sized blocks cannot equal it.
  EXPECT_NE(bytes, 12345u);

  platform_.SetClock(3661.5, LocalDate{1999, 12, 31});
  EXPECT_EQ(platform_.SecondsSinceMidnight(), 3661.5);
  EXPECT_EQ(platform_.Today().year, 1999);
  EXPECT_EQ(platform_.Today().day, 31);

  EXPECT_EQ(platform_.GetEnv("PATH"), std::nullopt);  // the process environment is not seen
  // Set without any SetEnv: the fake itself maps drive C: to the scratch directory.
  EXPECT_EQ(platform_.GetEnv("TARVO_DRIVE_C"), dir_.path());
  platform_.SetEnv("SNEWS", "C:\\SNEWS");
  EXPECT_EQ(platform_.GetEnv("SNEWS"), "C:\\SNEWS");
}

TEST_F(FakePlatformTest, TranscriptAndKeyWaits) {
  platform_.SetKeys("y");
  platform_.screen().PrintLine("first");
  platform_.screen().Print("Press any Key....");
  EXPECT_EQ(platform_.Transcript(), "first\nPress any Key....\n");
  platform_.WaitKey();  // writes out the screen, which then counts as cleared
  platform_.WaitKey();  // no key left: returns all the same
  platform_.screen().Locate(2, 3);
  platform_.screen().Print("now");
  // Text written out by the first wait appears once. On the cleared screen, row 2, column 3 gives
  // an empty line, then two spaces before "now".
  EXPECT_EQ(platform_.Transcript(), "first\nPress any Key....\n\n  now\n");
}

TEST_F(FakePlatformTest, RunsShellCommandsInTheWorkingDirectory) {
  platform_.screen().Print("before");
  EXPECT_EQ(platform_.RunShell("echo hi > made.txt"), 0);
  // The command's exit status comes back as the result.
  EXPECT_EQ(platform_.RunShell("exit 3"), 3);
  EXPECT_EQ(platform_.commands(), (std::vector<std::string>{"echo hi > made.txt", "exit 3"}));
  EXPECT_EQ(dir_.Read("made.txt"), "hi\n");
  platform_.screen().Print("after");  // the screen was written out before the command
  EXPECT_EQ(platform_.Transcript(), "before\nafter\n");
}

}  // namespace
}  // namespace tarvo
