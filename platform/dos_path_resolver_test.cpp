// How DOS paths find host files: drives, mappings, the current directory,
// "..", both separators and the case-insensitive lookup.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("News/DATA.TXT", "1");
    dir_.Write("News/Data.txt", "2");
    dir_.Write("News/data.txt", "3");
    dir_.Write("News/only.lower", "4");
    dir_.Write("sub/deep/file.txt", "5");
    dir_.Write("d-root/FILE.TXT", "6");
    platform_.SetEnv("TARVO_DRIVE_D", dir_ / "d-root");
    platform_.SetEnv("TARVO_DRIVE_E", dir_ / "no-such-dir");
  }
  ScratchDir dir_;
  FakePlatform platform_{dir_.path()};
};

struct PathCase {
  const char* working;  // below the scratch directory
  const char* path;
  const char* host;     // below the scratch directory; "" for no host path
  int open_result;      // of Open(kRead)
};

TEST_F(PathTest, ResolvesTable) {
  const PathCase cases[] = {
      // Exact match wins; otherwise the first name in byte order ignoring case.
      {"", "C:\\News\\DATA.TXT", "News/DATA.TXT", 0},
      {"", "C:\\News\\Data.txt", "News/Data.txt", 0},
      {"", "C:\\NEWS\\dAtA.tXt", "News/DATA.TXT", 0},
      {"", "C:\\NEWS\\ONLY.LOWER", "News/only.lower", 0},
      // Both separators, lower-case drive letter, doubled separators and ".".
      {"", "c:/news/only.lower", "News/only.lower", 0},
      {"", "C:\\NEWS\\\\.\\ONLY.LOWER", "News/only.lower", 0},
      // Relative to the current directory of the current drive.
      {"", "NEWS\\ONLY.LOWER", "News/only.lower", 0},
      {"sub", "DEEP\\FILE.TXT", "sub/deep/file.txt", 0},
      {"sub/deep", "FILE.TXT", "sub/deep/file.txt", 0},
      {"sub/deep", "..\\..\\NEWS\\DATA.TXT", "News/DATA.TXT", 0},
      // ".." stops at the drive's root.
      {"sub/deep", "..\\..\\..\\..\\NEWS\\DATA.TXT", "News/DATA.TXT", 0},
      {"", "C:\\..\\NEWS\\DATA.TXT", "News/DATA.TXT", 0},
      // A leading separator is the root of the current drive.
      {"sub/deep", "\\NEWS\\DATA.TXT", "News/DATA.TXT", 0},
      // A drive with no separator: the current directory when it is the
      // current drive, the root of any other drive.
      {"sub", "C:DEEP\\FILE.TXT", "sub/deep/file.txt", 0},
      {"sub", "D:FILE.TXT", "d-root/FILE.TXT", 0},
      {"sub", "d:\\file.txt", "d-root/FILE.TXT", 0},
      // Missing file 53, missing directory 76 (also a file used as one).
      {"", "C:\\NEWS\\NONE.TXT", "News/NONE.TXT", 53},
      {"", "C:\\NONE\\DATA.TXT", "NONE/DATA.TXT", 76},
      {"", "C:\\NEWS\\DATA.TXT\\X", "News/DATA.TXT/X", 76},
      {"sub", "C:NEWS\\DATA.TXT", "sub/NEWS/DATA.TXT", 76},
      // Unmapped drives and mappings to missing directories do not exist.
      {"", "E:\\X.TXT", "", 76},
      {"", "Q:X.TXT", "", 76},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.working) + " | " + c.path);
    platform_.SetWorkingDirectory(dir_ / c.working);
    std::string expected = *c.host ? dir_ / c.host : "";
    EXPECT_EQ(platform_.HostPath(c.path), expected);
    int h = -1;
    EXPECT_EQ(platform_.Open(c.path, OpenMode::kRead, &h), c.open_result);
    if (h >= 0) platform_.Close(h);
  }
}

TEST_F(PathTest, DriveZIsTheHostRoot) {
  std::string host = dir_ / "News/only.lower";
  std::string dos = ToDosPath(host);
  EXPECT_EQ(dos.substr(0, 3), "Z:\\");
  EXPECT_EQ(platform_.HostPath(dos), host);
  EXPECT_EQ(platform_.HostPath(host), host);  // a leading '/' is on Z:
  platform_.SetWorkingDirectory(dir_ / "sub");
  EXPECT_EQ(platform_.HostPath("Z:\\"), "/");
  EXPECT_EQ(platform_.HostPath(host), host);
}

TEST_F(PathTest, CurrentDirectoryIsOnTheClosestDrive) {
  EXPECT_EQ(platform_.CurrentDirectory(), "C:\\");
  platform_.SetWorkingDirectory(dir_ / "sub/deep");
  EXPECT_EQ(platform_.CurrentDirectory(), "C:\\sub\\deep");  // host case kept
  platform_.SetEnv("TARVO_DRIVE_F", dir_ / "sub");
  EXPECT_EQ(platform_.CurrentDirectory(), "F:\\deep");
  platform_.SetEnv("TARVO_DRIVE_B", dir_ / "sub/");  // a tie: the earlier letter
  EXPECT_EQ(platform_.CurrentDirectory(), "B:\\deep");
  platform_.SetWorkingDirectory(dir_ / "d-root");
  EXPECT_EQ(platform_.CurrentDirectory(), "D:\\");
  platform_.SetEnv("TARVO_DRIVE_C", dir_ / "gone");  // no mapping: Z: holds it
  platform_.SetEnv("TARVO_DRIVE_D", "");
  platform_.SetWorkingDirectory(dir_ / "News");
  EXPECT_EQ(platform_.CurrentDirectory(), ToDosPath(dir_ / "News"));
}

TEST_F(PathTest, ProgramPathIsUpperCase) {
  EXPECT_EQ(platform_.ProgramPath(), "C:\\KESTA.EXE");
  platform_.SetPackageDirectory(dir_ / "sub/deep");
  EXPECT_EQ(platform_.ProgramPath(), "C:\\SUB\\DEEP\\KESTA.EXE");
  FakePlatform other(dir_.path(), "SELVANTI");
  other.SetPackageDirectory("");
  other.SetEnv("TARVO_DIR", dir_ / "News");
  EXPECT_EQ(other.ProgramPath(), "C:\\NEWS\\SELVANTI.EXE");
}

TEST_F(PathTest, CreatesOnlyTheLastComponentWithTheGivenName) {
  int h;
  ASSERT_EQ(platform_.Open("C:\\news\\TV01.SYS", OpenMode::kReadWrite, &h), 0);
  ASSERT_EQ(platform_.Close(h), 0);
  EXPECT_TRUE(dir_.Exists("News/TV01.SYS"));
  EXPECT_EQ(platform_.Open("C:\\NEWDIR\\TV01.SYS", OpenMode::kTruncate, &h), 76);
  EXPECT_FALSE(dir_.Exists("NEWDIR"));
}

TEST_F(PathTest, NulByteIsABadName) {
  int h;
  std::string path("C:\\NEWS\\DATA.TXT\0X", 18);
  EXPECT_EQ(platform_.Open(path, OpenMode::kRead, &h), 64);
}

TEST(ToDosPathTest, TurnsSlashes) {
  EXPECT_EQ(ToDosPath("/home/me/batch.txt"), "Z:\\home\\me\\batch.txt");
  EXPECT_EQ(ToDosPath("sub/x.txt"), "sub\\x.txt");
  EXPECT_EQ(ToDosPath("C:\\TARVO"), "C:\\TARVO");
  EXPECT_EQ(ToDosPath("/"), "Z:\\");
  EXPECT_EQ(ToDosPath(""), "");
}

}  // namespace
}  // namespace tarvo
