// The Linux platform's new-file creation and file lock on a scratch drive C:.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

class LinuxNewFileAndLockTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  FakePlatform platform_{dir_.path()};
};

// A new file is made only under a name nobody holds: whatever has the name
// (a file, a directory, a link, dangling or not, to any case of it) is left
// as it is.
TEST_F(LinuxNewFileAndLockTest, NewFileNeverTakesAName) {
  dir_.Write("victim", "theirs");
  dir_.Write("FILE.TMP", "someone's");
  dir_.Write("DIR.TMP/inside", "");
  dir_.Symlink("victim", "LINK.TMP");
  dir_.Symlink("nowhere", "DANGLING.TMP");
  int h = -1;
  for (const char* name : {"C:\\FILE.TMP", "C:\\file.tmp", "C:\\DIR.TMP", "C:\\LINK.TMP", "C:\\DANGLING.TMP"}) {
    EXPECT_EQ(platform_.Open(name, OpenMode::kNewFile, &h), 58) << name;
    EXPECT_EQ(h, -1);
  }
  EXPECT_EQ(dir_.Read("victim"), "theirs");
  EXPECT_EQ(dir_.Read("FILE.TMP"), "someone's");
  EXPECT_FALSE(dir_.Exists("nowhere"));

  ASSERT_EQ(platform_.Open("C:\\FRESH.TMP", OpenMode::kNewFile, &h), 0);
  EXPECT_EQ(platform_.WriteAt(h, 0, "ours", 4), 0);
  EXPECT_EQ(platform_.Close(h), 0);
  EXPECT_EQ(dir_.Read("FRESH.TMP"), "ours");
  EXPECT_EQ(platform_.Open("C:\\NO\\SUCH\\X.TMP", OpenMode::kNewFile, &h), 76);
}

TEST_F(LinuxNewFileAndLockTest, LockFileHeldAgainstOthersUntilUnlocked) {
  dir_.Write("H.TXT", "lines\r\n");
  dir_.Write("D/inside", "");
  FakePlatform other(dir_.path());
  ASSERT_EQ(platform_.LockFile("C:\\H.TXT", 0), 0);
  EXPECT_EQ(platform_.LockFile("C:\\h.txt", 0), 0);  // held already
  EXPECT_EQ(other.LockFile("C:\\H.TXT", 0.1), 70);
  platform_.UnlockFile("C:\\H.TXT");
  EXPECT_EQ(other.LockFile("C:\\H.TXT", 0), 0);
  EXPECT_EQ(platform_.LockFile("C:\\H.TXT", 0), 70);

  EXPECT_EQ(platform_.LockFile("C:\\MISSING.TXT", 0), 53);
  EXPECT_EQ(platform_.LockFile("C:\\D", 0), 75);
}

// A holder that replaces the file (a new one renamed over it) leaves the
// waiter with the file now under the name, which it locks.
TEST_F(LinuxNewFileAndLockTest, LockFollowsAFileReplacedWhileWaiting) {
  dir_.Write("H.TXT", "old\r\n");
  FakePlatform other(dir_.path());
  ASSERT_EQ(other.LockFile("C:\\H.TXT", 0), 0);
  dir_.Write("NEW.TXT", "new\r\n");
  ASSERT_EQ(other.Rename("C:\\NEW.TXT", "C:\\H.TXT"), 0);
  // The old file's lock guards nothing now: the new file is free.
  EXPECT_EQ(platform_.LockFile("C:\\H.TXT", 0), 0);
  FakePlatform third(dir_.path());
  EXPECT_EQ(third.LockFile("C:\\H.TXT", 0), 70);
}

}  // namespace
}  // namespace tarvo
