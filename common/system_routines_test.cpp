/*
 * Checks the system routines and, where they need a platform, runs them on a fake one whose drive
 * C: is a fresh scratch directory. Files are laid out from the host side and then looked up by DOS
 * path, so the mapping between the two is exercised as well. The search tests keep one
 * SearchRecord across calls, because find next gets no pattern and continues from what find first
 * left in the record.
 */
#include "common/system_routines.h"

#include <gtest/gtest.h>

#include "common/test_fixture.h"

namespace tarvo {
namespace {

TEST(SystemRoutines, CurrentDirAndProgramPath) {
  FakeFixture f;
  EXPECT_EQ(CurrentDir(f.platform), "C:\\");
  f.dir.Write("Work/Deep/keep", "");
  f.platform.SetWorkingDirectory(f.dir / "Work/Deep");
  EXPECT_EQ(CurrentDir(f.platform), "C:\\Work\\Deep");  // host case kept, no '\' at the end
  // The working directory has moved by now, and the program's path does not follow it.
  EXPECT_EQ(ProgramPath(f.platform), "C:\\KESTA.EXE");
}

TEST(SystemRoutines, FindFirstAndNext) {
  FakeFixture f;
  f.dir.Write("A.TXT", "aaaa");
  f.dir.Write("b.txt", "");
  f.dir.Write("C.DAT", "");
  f.dir.Write("SUB.TXT/inner", "");  // a directory that matches the pattern
  SearchRecord record;
  ASSERT_EQ(FindEntry(f.platform, 1, "C:\\*.TXT", 0, &record), 0);
  EXPECT_EQ(record.name, "A.TXT");
  EXPECT_EQ(record.size, 4u);
  EXPECT_EQ(record.attribute, 0);
  ASSERT_EQ(FindEntry(f.platform, 2, "", 0, &record), 0);
  EXPECT_EQ(record.name, "b.txt");
  EXPECT_EQ(FindEntry(f.platform, 2, "", 0, &record), 18);  // directories need mask 16
  // The end of a search is stable: asking again gives 18 again and does not start over.
  EXPECT_EQ(FindEntry(f.platform, 2, "", 0, &record), 18);

  // Byte order of the names: upper case before lower case.
  ASSERT_EQ(FindEntry(f.platform, 1, "*.TXT", kAttrDirectory, &record), 0);
  // The directory mask adds directories to the plain files instead of replacing them. The order is
  // A.TXT, SUB.TXT, b.txt, since 'S' is 83 and 'b' is 98.
  ASSERT_EQ(FindEntry(f.platform, 2, "", 0, &record), 0);
  EXPECT_EQ(record.name, "SUB.TXT");
  EXPECT_EQ(record.attribute, kAttrDirectory);
  ASSERT_EQ(FindEntry(f.platform, 2, "", 0, &record), 0);
  EXPECT_EQ(record.name, "b.txt");

  EXPECT_EQ(FindEntry(f.platform, 1, "C:\\*.XYZ", 23, &record), 2);
  EXPECT_EQ(FindEntry(f.platform, 1, "C:\\NODIR\\*.*", 23, &record), 3);
  EXPECT_EQ(FindEntry(f.platform, 1, "Q:\\*.*", 23, &record), 15);
  SearchRecord fresh;
  // No find first has filled this record, so its pending list is empty and find next has nothing
  // to continue.
  EXPECT_EQ(FindEntry(f.platform, 2, "", 0, &fresh), 18);
  // An operation other than 1 and 2 gives code 1, whatever the pattern.
  EXPECT_EQ(FindEntry(f.platform, 7, "C:\\*.*", 0, &fresh), 1);
}

TEST(SystemRoutines, SizeIsCappedAt32Bits) {
  FakeFixture f;
  {
    auto file = f.OpenDos("C:\\BIG.BIN", OpenMode::kTruncate);
    file->WriteAt((uint64_t{1} << 32) + 10, "x");  // a sparse file of 4 GiB + 11 bytes
  }
  SearchRecord record;
  ASSERT_EQ(FindEntry(f.platform, 1, "C:\\BIG.BIN", 0, &record), 0);
  // Keeping just the low 32 bits of the size would give 11 here instead of the cap.
  EXPECT_EQ(record.size, 0xFFFFFFFFu);
}

TEST(SystemRoutines, SearchLast) {
  struct Case {
    size_t start;
    const char* text;
    const char* part;
    size_t position;
  };
  // An occurrence counts by where it ends: in "abcabc" the "bc" at 5 ends at 6, so start 5 falls
  // back to the one at 2. Occurrences may overlap, as "aa" in "aaa" shows, and an empty part is
  // never found.
  const Case cases[] = {
      {0, "C:\\A\\B.TXT", "\\", 5},  {99, "C:\\A\\B.TXT", "\\", 5}, {4, "C:\\A\\B.TXT", "\\", 3},
      {5, "C:\\A\\B.TXT", "\\", 5},  {2, "C:\\A\\B.TXT", "\\", 0},  {0, "abcabc", "bc", 5},
      {5, "abcabc", "bc", 2},        {6, "abcabc", "bc", 5},        {0, "abc", "", 0},
      {0, "", "x", 0},               {0, "ab", "abc", 0},           {0, "aaa", "aa", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchLast(c.start, c.text, c.part), c.position) << c.start << " " << c.text;
}

TEST(SystemRoutines, DriveSpace) {
  FakeFixture f;
  // The low 32 bits of this figure are all zero, so a free space cut to 32 bits anywhere would
  // show as 0.
  f.platform.SetFreeSpace(uint64_t{5} << 32);
  DriveSpaceInfo current = DriveSpace(f.platform, 0);
  EXPECT_EQ(current.sectors_per_cluster * current.bytes_per_sector * current.free_clusters, uint64_t{5} << 32);
  DriveSpaceInfo c = DriveSpace(f.platform, 3);
  EXPECT_EQ(c.free_clusters * c.sectors_per_cluster * c.bytes_per_sector, uint64_t{5} << 32);
  EXPECT_EQ(DriveSpace(f.platform, 27).sectors_per_cluster, 0u);
  EXPECT_EQ(DriveSpace(f.platform, -1).sectors_per_cluster, 0u);
  f.platform.SetFreeSpace(std::nullopt);
  EXPECT_EQ(DriveSpace(f.platform, 17).sectors_per_cluster, 0u);  // Q: is not mapped
  EXPECT_EQ(DriveSpace(f.platform, 17).error, 0);
  EXPECT_GT(DriveSpace(f.platform, 3).free_clusters, 0u);
}

TEST(SystemRoutines, SystemErrorCodes) {
  EXPECT_EQ(SystemErrorCode(53), 2);
  EXPECT_EQ(SystemErrorCode(76), 3);
  EXPECT_EQ(SystemErrorCode(67), 4);
  // Failures 70 and 75 share code 5, so a code cannot be turned back into its failure number.
  EXPECT_EQ(SystemErrorCode(70), 5);
  EXPECT_EQ(SystemErrorCode(75), 5);
  EXPECT_EQ(SystemErrorCode(68), 15);
  EXPECT_EQ(SystemErrorCode(57), -1);
}

}  // namespace
}  // namespace tarvo
