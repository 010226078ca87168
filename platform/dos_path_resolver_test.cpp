// How DOS paths find host files: drives, mappings, the current directory,
// "..", both separators and the case-insensitive lookup.
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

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

// The lookups kept for the run never hide a change: what the program itself
// creates, renames or deletes, a file someone else made or removed since,
// and what a shell command did are all seen as the lookup rules say.
class PathCacheTest : public PathTest {
 protected:
  // The bytes of the file path opens for reading, or "53" and the like.
  std::string Contents(std::string_view path) {
    int h = -1;
    if (int failure = platform_.Open(path, OpenMode::kRead, &h)) return std::to_string(failure);
    char bytes[64];
    size_t got = 0;
    platform_.ReadAt(h, 0, bytes, sizeof bytes, &got);
    platform_.Close(h);
    return std::string(bytes, got);
  }
  int Create(std::string_view path) {
    int h = -1;
    int result = platform_.Open(path, OpenMode::kReadWrite, &h);
    if (result == 0) platform_.Close(h);
    return result;
  }
};

TEST_F(PathCacheTest, NamesMadeOrRemovedBySomeoneElseAreSeen) {
  EXPECT_EQ(Contents("C:\\NEWS\\LATER.TXT"), "53");
  dir_.Write("News/later.txt", "made");
  EXPECT_EQ(Contents("C:\\NEWS\\LATER.TXT"), "made");
  // The first spelling in byte order goes; the lookup finds the other.
  dir_.Write("News/Two.txt", "first");
  dir_.Write("News/two.TXT", "second");
  EXPECT_EQ(Contents("C:\\NEWS\\TWO.TXT"), "first");
  dir_.Remove("News/Two.txt");
  EXPECT_EQ(Contents("C:\\NEWS\\TWO.TXT"), "second");
  // A new file may take a name whose file someone else removed.
  dir_.Remove("News/two.TXT");
  int h = -1;
  EXPECT_EQ(platform_.Open("C:\\NEWS\\TWO.TXT", OpenMode::kNewFile, &h), 0);
  if (h >= 0) platform_.Close(h);
  EXPECT_TRUE(dir_.Exists("News/TWO.TXT"));
  // A directory that goes away, and comes back.
  dir_.Write("sub/deep/file.txt", "5");
  EXPECT_EQ(Contents("C:\\SUB\\DEEP\\FILE.TXT"), "5");
  EXPECT_EQ(Contents("C:\\SUB\\DEEP\\OTHER.TXT"), "53");
  ASSERT_EQ(std::system(("rm -r '" + dir_ / "sub/deep" + "'").c_str()), 0);
  EXPECT_EQ(Contents("C:\\SUB\\DEEP\\FILE.TXT"), "76");
  EXPECT_EQ(Contents("C:\\SUB\\DEEP\\OTHER.TXT"), "76");
  dir_.Write("sub/Deep/File.txt", "6");
  EXPECT_EQ(Contents("C:\\SUB\\DEEP\\FILE.TXT"), "6");
}

TEST_F(PathCacheTest, TheProgramsOwnChangesAreSeen) {
  dir_.Write("News/Move.txt", "m");
  EXPECT_EQ(Contents("C:\\NEWS\\MOVE.TXT"), "m");
  ASSERT_EQ(platform_.Rename("C:\\NEWS\\MOVE.TXT", "C:\\NEWS\\MOVED.TXT"), 0);
  EXPECT_EQ(Contents("C:\\NEWS\\MOVE.TXT"), "53");
  EXPECT_EQ(Contents("C:\\news\\moved.txt"), "m");
  EXPECT_TRUE(dir_.Exists("News/MOVED.TXT"));
  ASSERT_EQ(platform_.Delete("C:\\NEWS\\MOVED.TXT"), 0);
  EXPECT_EQ(Contents("C:\\NEWS\\MOVED.TXT"), "53");
  // Created under the name given, then found under any spelling.
  EXPECT_EQ(Create("C:\\NEWS\\fresh.dat"), 0);
  EXPECT_TRUE(dir_.Exists("News/fresh.dat"));
  EXPECT_EQ(Contents("C:\\NEWS\\FRESH.DAT"), "");
  std::vector<DirEntry> entries;
  ASSERT_EQ(platform_.List("C:\\NEWS\\FRESH.DAT", 0, &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "fresh.dat");
}

// The listing kept for names that are missing follows the program's own
// creates, renames and deletes, and is read again once someone else
// changes the directory.
TEST_F(PathCacheTest, KeptListingFollowsOwnChangesAndSeesOthers) {
  EXPECT_EQ(Create("C:\\NEWS\\A1.FLD"), 0);
  EXPECT_EQ(Create("C:\\NEWS\\A1.SRT"), 0);
  ASSERT_EQ(platform_.Rename("C:\\NEWS\\A1.SRT", "C:\\NEWS\\A1.FLD"), 0);
  EXPECT_EQ(Create("C:\\NEWS\\A1.SRT"), 0);
  EXPECT_TRUE(dir_.Exists("News/A1.SRT"));
  ASSERT_EQ(platform_.Delete("C:\\NEWS\\A1.SRT"), 0);
  EXPECT_FALSE(dir_.Exists("News/A1.SRT"));
  // Someone else's spelling, made after all that, is the one opened.
  dir_.Write("News/b1.fld", "theirs");
  EXPECT_EQ(Create("C:\\NEWS\\B1.FLD"), 0);
  EXPECT_FALSE(dir_.Exists("News/B1.FLD"));
  EXPECT_EQ(Contents("C:\\NEWS\\B1.FLD"), "theirs");
  // Removing one of two spellings leaves the other to be found.
  dir_.Write("News/C2.FLD", "upper");
  dir_.Write("News/c2.fld", "lower");
  EXPECT_EQ(Contents("C:\\NEWS\\c2.FLD"), "upper");
  ASSERT_EQ(platform_.Delete("C:\\NEWS\\C2.FLD"), 0);
  EXPECT_EQ(Contents("C:\\NEWS\\c2.FLD"), "lower");
  ASSERT_EQ(platform_.Delete("C:\\NEWS\\c2.FLD"), 0);
  EXPECT_EQ(Contents("C:\\NEWS\\c2.FLD"), "53");
}

TEST_F(PathCacheTest, AShellCommandMayChangeAnyName) {
  dir_.Write("News/Shell.txt", "old");
  EXPECT_EQ(Contents("C:\\NEWS\\SHELL.TXT"), "old");
  // An exact spelling made by the command wins over the one found before.
  EXPECT_EQ(platform_.RunShell("echo new > News/SHELL.TXT"), 0);
  EXPECT_EQ(Contents("C:\\NEWS\\SHELL.TXT"), "new\n");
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
