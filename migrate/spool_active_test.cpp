/*
 * Checks how ACTIVE lines are split and read. The splitting cases are plain strings run through
 * one table, while the reader works on a scratch directory behind the fake platform, so that
 * failed opens can be told apart and shown to create nothing.
 */
#include "migrate/spool_active.h"

#include <gtest/gtest.h>

#include "common/program.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

TEST(SplitActiveLineTest, Fields) {
  struct Case {
    const char* line;
    bool empty;
    const char* group;
    const char* file;
    bool has_file;
  } cases[] = {
      {"comp.lang.c 00000012 0000000010 0000000001 y", false, "comp.lang.c", "00000012", true},
      {"  alt.test 7 rest", false, "alt.test", "7", true},
      {"misc.x  00000003 z", false, "misc.x", "", true},
      {"misc.x 0003 ", false, "misc.x", "0003", true},
      {"misc.x 00000003", false, "misc.x", "", false},
      {"lonely", false, "lonely", "", false},
      {"", true, "", "", false},
      {"     ", true, "", "", false},
  };
  for (const Case& c : cases) {
    ActiveFields f = SplitActiveLine(c.line);
    EXPECT_EQ(f.empty, c.empty) << c.line;
    EXPECT_EQ(f.group, c.group) << c.line;
    EXPECT_EQ(f.file, c.file) << c.line;
    EXPECT_EQ(f.has_file, c.has_file) << c.line;
  }
}

TEST(SplitActiveLineTest, SkippedLineNamesTheLine) {
  EXPECT_EQ(SkippedActiveLine("  lonely.group 12"), "Skipped ACTIVE line without a file name: lonely.group 12");
  // The prefix has 41 characters, and 60 of the 100 are kept.
  EXPECT_EQ(SkippedActiveLine(std::string(100, 'q')).size(), 41u + 60u);
}

TEST(ActiveReaderTest, MissingActiveIsNotCreated) {
  ScratchDir dir;
  FakePlatform platform(dir.path());
  Program program(platform);
  ActiveReader reader;
  // 76 because the directory SPOOL does not exist; in the existing root directory the missing file
  // gives 53.
  EXPECT_EQ(reader.Open(program, "C:\\SPOOL\\ACTIVE"), 76);
  EXPECT_EQ(reader.Open(program, "C:\\ACTIVE"), 53);
  EXPECT_FALSE(dir.Exists("ACTIVE"));
  dir.Write("ACTIVE", "a 1 2\nb 2 3");
  ASSERT_EQ(reader.Open(program, "C:\\ACTIVE"), 0);
  // Two lines of 5 bytes and one line end; the last line has none and is still returned.
  EXPECT_EQ(reader.length(), 11u);
  std::string line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "a 1 2");
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "b 2 3");
  EXPECT_FALSE(reader.Next(&line));
}

}  // namespace
}  // namespace tarvo
