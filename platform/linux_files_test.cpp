// The file calls of the Linux platform on a scratch drive C:.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

class LinuxFilesTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  FakePlatform platform_{dir_.path()};

  std::string ReadAll(std::string_view path) {
    int h;
    EXPECT_EQ(platform_.Open(path, OpenMode::kRead, &h), 0);
    uint64_t size = 0;
    EXPECT_EQ(platform_.FileSize(h, &size), 0);
    std::string bytes(size, '\0');
    size_t got = 0;
    EXPECT_EQ(platform_.ReadAt(h, 0, bytes.data(), bytes.size(), &got), 0);
    EXPECT_EQ(got, size);
    EXPECT_EQ(platform_.Close(h), 0);
    return bytes;
  }
};

TEST_F(LinuxFilesTest, WritesReadsAndExtendsWithZeros) {
  int h;
  ASSERT_EQ(platform_.Open("C:\\NEW.DAT", OpenMode::kReadWrite, &h), 0);
  ASSERT_EQ(platform_.WriteAt(h, 0, "abc", 3), 0);
  ASSERT_EQ(platform_.WriteAt(h, 6, "xy", 2), 0);
  uint64_t size = 0;
  ASSERT_EQ(platform_.FileSize(h, &size), 0);
  EXPECT_EQ(size, 8u);
  char buf[16];
  size_t got = 0;
  ASSERT_EQ(platform_.ReadAt(h, 2, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), std::string("c\0\0\0xy", 6));
  ASSERT_EQ(platform_.Resize(h, 4), 0);
  ASSERT_EQ(platform_.Flush(h), 0);
  ASSERT_EQ(platform_.Close(h), 0);
  EXPECT_EQ(platform_.Close(h), 52);  // the handle is gone
  // Created with the name as the program formed it.
  EXPECT_EQ(dir_.Read("NEW.DAT"), std::string("abc\0", 4));
}

TEST_F(LinuxFilesTest, OpenModes) {
  dir_.Write("old.txt", "hello");
  int h;
  EXPECT_EQ(platform_.Open("C:\\MISSING.TXT", OpenMode::kRead, &h), 53);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(platform_.Open("C:\\NODIR\\X.TXT", OpenMode::kRead, &h), 76);
  EXPECT_EQ(platform_.Open("C:\\NODIR\\X.TXT", OpenMode::kReadWrite, &h), 76);
  EXPECT_EQ(platform_.Open("Q:\\X.TXT", OpenMode::kRead, &h), 76);
  EXPECT_FALSE(dir_.Exists("MISSING.TXT"));

  EXPECT_EQ(ReadAll("OLD.TXT"), "hello");
  ASSERT_EQ(platform_.Open("old.TXT", OpenMode::kReadWrite, &h), 0);  // kept, not emptied
  ASSERT_EQ(platform_.WriteAt(h, 5, "!", 1), 0);
  ASSERT_EQ(platform_.Close(h), 0);
  EXPECT_EQ(dir_.Read("old.txt"), "hello!");
  EXPECT_FALSE(dir_.Exists("OLD.TXT"));  // acted on the host name found

  ASSERT_EQ(platform_.Open("C:\\OLD.TXT", OpenMode::kTruncate, &h), 0);
  ASSERT_EQ(platform_.Close(h), 0);
  EXPECT_EQ(dir_.Read("old.txt"), "");
  EXPECT_EQ(platform_.Open("C:\\", OpenMode::kRead, &h), 75);
}

TEST_F(LinuxFilesTest, NeverOpensFifoOrDirectory) {
  ASSERT_EQ(mkfifo((dir_ / "PIPE").c_str(), 0666), 0);
  ASSERT_EQ(mkdir((dir_ / "SUB").c_str(), 0777), 0);
  int h;
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kTruncate}) {
    EXPECT_EQ(platform_.Open("PIPE", mode, &h), 75);
    EXPECT_EQ(platform_.Open("SUB", mode, &h), 75);
  }
  EXPECT_EQ(platform_.Open("SUB", OpenMode::kWorkFile, &h), 75);
}

TEST_F(LinuxFilesTest, WorkFileNeverFollowsSymlink) {
  dir_.Write("victim.txt", "keep me");
  ASSERT_EQ(symlink((dir_ / "victim.txt").c_str(), (dir_ / "WORK.TMP").c_str()), 0);
  int h;
  ASSERT_EQ(platform_.Open("C:\\WORK.TMP", OpenMode::kWorkFile, &h), 0);
  ASSERT_EQ(platform_.WriteAt(h, 0, "new", 3), 0);
  ASSERT_EQ(platform_.Close(h), 0);
  EXPECT_EQ(dir_.Read("victim.txt"), "keep me");
  struct stat st;
  ASSERT_EQ(lstat((dir_ / "WORK.TMP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir_.Read("WORK.TMP"), "new");

  // An old regular file of that name is replaced by a fresh, empty one.
  ASSERT_EQ(platform_.Open("C:\\work.tmp", OpenMode::kWorkFile, &h), 0);
  uint64_t size = 1;
  ASSERT_EQ(platform_.FileSize(h, &size), 0);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(platform_.Close(h), 0);
}

TEST_F(LinuxFilesTest, DeleteAndRename) {
  dir_.Write("a.txt", "A");
  dir_.Write("B.TXT", "B");
  EXPECT_EQ(platform_.Delete("C:\\NOPE.TXT"), 53);
  EXPECT_EQ(platform_.Delete("C:\\NODIR\\NOPE.TXT"), 76);
  EXPECT_EQ(platform_.Rename("C:\\NOPE.TXT", "C:\\X.TXT"), 53);
  EXPECT_EQ(platform_.Rename("A.TXT", "C:\\NODIR\\X.TXT"), 76);
  ASSERT_EQ(platform_.Rename("A.TXT", "b.txt"), 0);  // replaces B.TXT
  EXPECT_FALSE(dir_.Exists("a.txt"));
  EXPECT_EQ(dir_.Read("B.TXT"), "A");
  EXPECT_FALSE(dir_.Exists("b.txt"));
  ASSERT_EQ(platform_.Delete("c:/b.TXT"), 0);
  EXPECT_FALSE(dir_.Exists("B.TXT"));
}

// A file that replaces another keeps the permissions of the one it
// replaces, both ways of replacing: a private file stays private.
TEST_F(LinuxFilesTest, AReplacementKeepsThePermissionsOfTheFileItReplaces) {
  auto mode = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(lstat((dir_ / name).c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  for (bool unflushed : {false, true}) {
    SCOPED_TRACE(unflushed);
    dir_.Write("HIST.TXT", "old");
    ASSERT_EQ(chmod((dir_ / "HIST.TXT").c_str(), 0600), 0);
    dir_.Write("HIST.NEW", "new");
    ASSERT_EQ(chmod((dir_ / "HIST.NEW").c_str(), 0644), 0);
    ASSERT_EQ(unflushed ? platform_.ReplaceUnflushed("C:\\HIST.NEW", "C:\\HIST.TXT")
                        : platform_.Rename("C:\\HIST.NEW", "C:\\HIST.TXT"),
              0);
    EXPECT_EQ(dir_.Read("HIST.TXT"), "new");
    EXPECT_EQ(mode("HIST.TXT"), 0600u);
  }
  // A rename onto no file keeps the file's own mode.
  dir_.Write("OWN.NEW", "x");
  ASSERT_EQ(chmod((dir_ / "OWN.NEW").c_str(), 0640), 0);
  ASSERT_EQ(platform_.Rename("C:\\OWN.NEW", "C:\\OWN.TXT"), 0);
  EXPECT_EQ(mode("OWN.TXT"), 0640u);
}

// ReplaceUnflushed ends as Rename does: the new file under the old name,
// nothing left under the new one, a link in the way replaced, not followed.
TEST_F(LinuxFilesTest, ReplaceUnflushedEndsAsRenameDoes) {
  dir_.Write("sorted.srt", "new");
  dir_.Write("FOLDER.FLD", "old");
  ASSERT_EQ(platform_.ReplaceUnflushed("C:\\SORTED.SRT", "C:\\folder.fld"), 0);
  EXPECT_EQ(dir_.Read("FOLDER.FLD"), "new");
  EXPECT_FALSE(dir_.Exists("sorted.srt"));
  EXPECT_FALSE(dir_.Exists("folder.fld"));
  // No file to replace: a plain rename.
  dir_.Write("two.srt", "2");
  ASSERT_EQ(platform_.ReplaceUnflushed("C:\\TWO.SRT", "C:\\TWO.FLD"), 0);
  EXPECT_EQ(dir_.Read("TWO.FLD"), "2");
  EXPECT_FALSE(dir_.Exists("two.srt"));
  // A link where the file goes is replaced; what it points at stays.
  dir_.Write("victim.txt", "keep");
  ASSERT_EQ(symlink((dir_ / "victim.txt").c_str(), (dir_ / "LINK.FLD").c_str()), 0);
  dir_.Write("three.srt", "3");
  ASSERT_EQ(platform_.ReplaceUnflushed("C:\\THREE.SRT", "C:\\LINK.FLD"), 0);
  EXPECT_EQ(dir_.Read("victim.txt"), "keep");
  struct stat st {};
  ASSERT_EQ(lstat((dir_ / "LINK.FLD").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir_.Read("LINK.FLD"), "3");
  EXPECT_FALSE(dir_.Exists("three.srt"));
  EXPECT_EQ(platform_.ReplaceUnflushed("C:\\NOPE.SRT", "C:\\X.FLD"), 53);
  // A directory in the way stays where it is, as with Rename.
  dir_.Write("DIR.FLD/inside.txt", "in");
  dir_.Write("five.srt", "5");
  EXPECT_NE(platform_.ReplaceUnflushed("C:\\FIVE.SRT", "C:\\DIR.FLD"), 0);
  EXPECT_EQ(dir_.Read("DIR.FLD/inside.txt"), "in");
  EXPECT_EQ(dir_.Read("five.srt"), "5");
  // Counted as a rename, so that the fault loops reach it.
  platform_.FailCall(platform_.CallCount() + 1, 61);
  dir_.Write("four.srt", "4");
  EXPECT_EQ(platform_.ReplaceUnflushed("C:\\FOUR.SRT", "C:\\FOLDER.FLD"), 61);
  EXPECT_EQ(dir_.Read("FOLDER.FLD"), "new");
}

TEST_F(LinuxFilesTest, Stamps) {
  dir_.Write("f.txt", "x");
  uint16_t date = 0, time = 0;
  // 17 March 2003 13:45:58
  const uint16_t kDate = (2003 - 1980) * 512 + 3 * 32 + 17;
  const uint16_t kTime = 13 * 2048 + 45 * 32 + 58 / 2;
  ASSERT_EQ(platform_.SetStamp("F.TXT", kDate, kTime), 0);
  ASSERT_EQ(platform_.GetStamp("F.TXT", &date, &time), 0);
  EXPECT_EQ(date, kDate);
  EXPECT_EQ(time, kTime);
  EXPECT_EQ(platform_.GetStamp("G.TXT", &date, &time), 53);
}

}  // namespace
}  // namespace tarvo
