// Directory listings: order, what is never listed, attributes, errors.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

// Makes a file unwritable for us: without write permission, or (for root,
// whom permissions do not stop) immutable. False when neither can be done.
bool MakeUnwritable(const std::string& path, bool on) {
  // Sets the whole mode, so switching off gives 0644 whatever the file had before.
  if (geteuid() != 0) return chmod(path.c_str(), on ? 0444 : 0644) == 0;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that only the immutable bit changes; if they cannot be
  // read, nothing is set. A file system without these flags ends in false, and the caller skips
  // its test.
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

// Keeps the order of the listing, so comparing the result checks the sorting as well as the names.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

class ListTest : public ::testing::Test {
 protected:
  // The names that differ only in case have different sizes, 1 byte for A.TXT and 3 for a.txt, so
  // a size tells which one was reached. Link targets are relative and resolve from the scratch
  // directory, where the links lie.
  void SetUp() override {
    dir_.Write("b.txt", "bb");
    dir_.Write("A.TXT", "a");
    dir_.Write("a.txt", "aaa");
    dir_.Write("_x.txt", "");
    dir_.Write("noext", "");
    dir_.Write("sub/inner.txt", "i");
    ASSERT_EQ(mkfifo((dir_ / "pipe.txt").c_str(), 0666), 0);
    ASSERT_EQ(symlink("a.txt", (dir_ / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir_ / "dead.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir_ / "dirlink.txt").c_str()), 0);
  }
  ScratchDir dir_;
  FakePlatform platform_{dir_.path()};
  std::vector<DirEntry> entries_;
};

TEST_F(ListTest, ByteOrderWithoutFifosOrDanglingLinks) {
  ASSERT_EQ(platform_.List("C:\\*.TXT", 0, &entries_), 0);
  // Byte order puts 'A' (65) before '_' (95) before 'a' (97). Besides the fifo and the dangling
  // link, dirlink.txt is left out, because it leads to a directory and the mask is 0.
  EXPECT_EQ(Names(entries_), (std::vector<std::string>{"A.TXT", "_x.txt", "a.txt", "b.txt", "link.txt"}));
  EXPECT_EQ(entries_[2].size, 3u);
  EXPECT_EQ(entries_[4].size, 3u);  // a link to a file is that file
  for (const DirEntry& e : entries_) EXPECT_EQ(e.attributes, 0) << e.name;
}

TEST_F(ListTest, DirectoriesOnlyWithTheirBit) {
  ASSERT_EQ(platform_.List("*.*", 0, &entries_), 0);
  // As in DOS, *.* also matches a name without a dot, here noext.
  EXPECT_EQ(Names(entries_), (std::vector<std::string>{"A.TXT", "_x.txt", "a.txt", "b.txt", "link.txt", "noext"}));
  ASSERT_EQ(platform_.List("*.*", kAttrDirectory, &entries_), 0);
  // The directory bit adds directories to the files rather than selecting them alone. A link to a
  // directory counts as one.
  EXPECT_EQ(Names(entries_), (std::vector<std::string>{"A.TXT", "_x.txt", "a.txt", "b.txt", "dirlink.txt", "link.txt",
                                                       "noext", "sub"}));
  EXPECT_EQ(entries_[4].attributes, kAttrDirectory);
  EXPECT_EQ(entries_[7].attributes, kAttrDirectory);
  // A pattern ending in a dot matches only names without an extension.
  ASSERT_EQ(platform_.List("C:\\*.", kAttrDirectory, &entries_), 0);
  EXPECT_EQ(Names(entries_), (std::vector<std::string>{"noext", "sub"}));
}

TEST_F(ListTest, DirectoryPartAndErrors) {
  ASSERT_EQ(platform_.List("SUB\\*.*", 0, &entries_), 0);
  EXPECT_EQ(Names(entries_), std::vector<std::string>{"inner.txt"});
  ASSERT_EQ(platform_.List("c:/sub/*.TXT", 0, &entries_), 0);
  EXPECT_EQ(Names(entries_), std::vector<std::string>{"inner.txt"});
  platform_.SetWorkingDirectory(dir_ / "sub");
  // The drive root is still the scratch directory, so .. from sub leads up to it and finds b.txt.
  ASSERT_EQ(platform_.List("..\\B.*", 0, &entries_), 0);
  EXPECT_EQ(Names(entries_), std::vector<std::string>{"b.txt"});
  ASSERT_EQ(platform_.List("C:*.*", 0, &entries_), 0);  // the current directory of C:
  EXPECT_EQ(Names(entries_), std::vector<std::string>{"inner.txt"});

  // Error 3 means the directory part does not lead to a directory, whether it is missing or a
  // plain file; 15 means the drive has no directory behind it.
  EXPECT_EQ(platform_.List("C:\\NONE\\*.*", 0, &entries_), 3);
  EXPECT_EQ(platform_.List("C:\\B.TXT\\*.*", 0, &entries_), 3);
  EXPECT_EQ(platform_.List("Q:\\*.*", 0, &entries_), 15);
  // The entries of the last good listing are gone after the errors.
  EXPECT_TRUE(entries_.empty());
  // A pattern that matches nothing is no error when its directory exists.
  ASSERT_EQ(platform_.List("C:\\NOTHING.*", 0, &entries_), 0);
  EXPECT_TRUE(entries_.empty());
}

TEST_F(ListTest, PlainNameIsTheEntryLookupFinds) {
  ASSERT_EQ(platform_.List("C:\\a.TXT", 0, &entries_), 0);
  // A.TXT and a.txt both match when case is ignored and neither is spelled a.TXT, yet a name
  // without wildcards gives a single entry.
  EXPECT_EQ(Names(entries_), std::vector<std::string>{"A.TXT"});
  ASSERT_EQ(platform_.List("C:\\pipe.txt", 0, &entries_), 0);
  EXPECT_TRUE(entries_.empty());
  // A directory named outright still needs its bit; without it the answer is success with no
  // entries.
  ASSERT_EQ(platform_.List("C:\\SUB", 0, &entries_), 0);
  EXPECT_TRUE(entries_.empty());
  ASSERT_EQ(platform_.List("C:\\SUB", kAttrDirectory, &entries_), 0);
  EXPECT_EQ(Names(entries_), std::vector<std::string>{"sub"});
}

TEST_F(ListTest, StampAndSize) {
  // Packed DOS form: 19 * 512 + 12 * 32 + 31 = 10143 for 31 December 1999. The time counts seconds
  // in twos, so 29 stands for 23:59:58.
  const uint16_t kDate = (1999 - 1980) * 512 + 12 * 32 + 31;
  const uint16_t kTime = 23 * 2048 + 59 * 32 + 29;
  ASSERT_EQ(platform_.SetStamp("B.TXT", kDate, kTime), 0);
  ASSERT_EQ(platform_.List("B.*", 0, &entries_), 0);
  ASSERT_EQ(entries_.size(), 1u);
  EXPECT_EQ(entries_[0].date, kDate);
  EXPECT_EQ(entries_[0].time, kTime);
  EXPECT_EQ(entries_[0].size, 2u);
}

TEST_F(ListTest, UnwritableFileIsReadOnlyAndOpensForReading) {
  std::string path = dir_ / "b.txt";
  if (!MakeUnwritable(path, true)) GTEST_SKIP() << "cannot make a file unwritable here";
  ASSERT_EQ(platform_.List("B.TXT", 0, &entries_), 0);
  ASSERT_EQ(entries_.size(), 1u);
  EXPECT_EQ(entries_[0].attributes, kAttrReadOnly);
  int h;
  // Truncating needs write access and is refused at the open. kReadWrite opens the file all the
  // same, and the refusal comes with the first write or resize.
  EXPECT_EQ(platform_.Open("B.TXT", OpenMode::kTruncate, &h), 70);
  ASSERT_EQ(platform_.Open("B.TXT", OpenMode::kReadWrite, &h), 0);
  char buf[4];
  size_t got = 0;
  EXPECT_EQ(platform_.ReadAt(h, 0, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "bb");
  EXPECT_EQ(platform_.WriteAt(h, 0, "x", 1), 70);
  EXPECT_EQ(platform_.Resize(h, 0), 70);
  EXPECT_EQ(platform_.Close(h), 0);
  // Must come before dir_ is destroyed: an immutable file cannot be deleted, even by root.
  MakeUnwritable(path, false);
  EXPECT_EQ(dir_.Read("b.txt"), "bb");
}

TEST_F(ListTest, FreeSpace) {
  uint64_t bytes = 0;
  // Neither SUB\MISSING nor the file exists, yet the drive's free space is still answered.
  ASSERT_EQ(platform_.FreeSpace("C:\\SUB\\MISSING\\X.TXT", &bytes), 0);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(platform_.FreeSpace("Q:\\", &bytes), 15);
  // The failed call sets the figure to 0; it was above 0 after the call before.
  EXPECT_EQ(bytes, 0u);
  platform_.SetEnv("TARVO_DRIVE_E", dir_ / "gone");
  // Unlike a missing directory on a good drive, a drive whose own host directory is missing gives
  // 15.
  EXPECT_EQ(platform_.FreeSpace("E:", &bytes), 15);
}

}  // namespace
}  // namespace tarvo
