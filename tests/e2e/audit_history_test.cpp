// SELVANTI and ZANTO checked from the outside: the exact files they leave
// and what they print, on the edge cases a user meets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// Compared whole with the output of each refused command line, so any change of wording or blanks
// fails the test.
const char kSelvantiUsage[] =
    "SELVANTI {-up,-down}\n"
    "\n"
    " This program converts the tarvo history file to the correct format.\n"
    "\n"
    "  -up converts a 1.04 format file to a 1.1 format file.\n"
    "  -down converts a 1.1 format file to a 1.04 format file.\n";

// Starts each test with two systems, 01 and 02, that share the NEWS directory and have history
// switched on. Tests that need other systems or settings write the files again before the run.
class AuditSelvanti : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.Write("TARVO.CFG", "home=" + pkg.Path("NEWS") + "\r\nhistory=10\r\n");
    // The 40-character description must come out uncut in the heading for system 02.
    pkg.Write("TARVO.SYS", SystemRecordBytes("01", "HOME", "Home system") +
                               SystemRecordBytes("02", "WORK", std::string(40, 'w')));
  }
  Package pkg;
};

TEST_F(AuditSelvanti, DownDropsMarksAndShortLines) {
  // Going down takes the first character off each line, whether a blank or G. The lines " ", ""
  // and "X" have nothing left after that and vanish. The last line ends in LF alone and is still
  // written with CR LF.
  pkg.Write("NEWS/TV01.IDS", " <a@x>\r\nG<pending@x>\r\n \r\n\r\nX\r\n <b@x>\n");
  pkg.Write("NEWS/TV02.IDS", "");
  RunResult r = pkg.Run("selvanti", {"-down"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nDOWNgrading ID file for Home system\n\nDOWNgrading ID file for " + std::string(40, 'w') + "\n");
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), "<a@x>\r\n<pending@x>\r\n<b@x>\r\n");
  EXPECT_EQ(pkg.Read("NEWS/TV02.IDS"), "");  // an empty file stays as it is
  EXPECT_FALSE(pkg.Exists("NEWS/TV01.NEW"));
}

TEST_F(AuditSelvanti, UpMarksEveryLineEvenEmptyOnes) {
  // The last line has no line end, yet it is marked and gets CR LF. The empty line becomes a
  // single blank, which a later -down would drop.
  pkg.Write("NEWS/TV01.IDS", "<a@x>\r\n\r\n<b@x>");
  // Upper case is accepted for the option.
  RunResult r = pkg.Run("selvanti", {"-UP"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), " <a@x>\r\n \r\n <b@x>\r\n");
  EXPECT_EQ(pkg.Read("NEWS/TV02.IDS"), "");  // a missing file is created empty, nothing to convert
}

TEST_F(AuditSelvanti, SystemSettingsFiles) {
  // TV01.CFG switches the conversion off for system 01 only; TV02.CFG moves
  // system 02's database directory; the next system starts again from the
  // global settings.
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "A", "a") + SystemRecordBytes("02", "B", "b") +
                             SystemRecordBytes("03", "C", "c"));
  pkg.Write("NEWS/TV01.CFG", "history=0\r\n");
  pkg.Write("NEWS/TV02.CFG", "home=" + pkg.Path("OTHER") + "\r\n");
  // NEWS/TV02.IDS is a decoy: with system 02 moved to OTHER, the copy in NEWS must stay unmarked.
  // TV03.IDS is marked in NEWS only if both the history and the home setting are back to the
  // global ones.
  for (const char* f : {"NEWS/TV01.IDS", "NEWS/TV02.IDS", "OTHER/TV02.IDS", "NEWS/TV03.IDS"}) pkg.Write(f, "<id>\r\n");
  RunResult r = pkg.Run("selvanti", {"-up"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), "<id>\r\n");
  EXPECT_EQ(pkg.Read("NEWS/TV02.IDS"), "<id>\r\n");
  EXPECT_EQ(pkg.Read("OTHER/TV02.IDS"), " <id>\r\n");
  EXPECT_EQ(pkg.Read("NEWS/TV03.IDS"), " <id>\r\n");
}

TEST_F(AuditSelvanti, NoSystemsMeansSystem01) {
  pkg.Write("TARVO.SYS", "");
  pkg.Write("NEWS/TV01.IDS", "<id>\r\n");
  RunResult r = pkg.Run("selvanti", {"-up"});
  EXPECT_EQ(r.status, 0);
  // Without a system record the heading has no "for" and no description.
  EXPECT_EQ(r.out, "\nUPgrading ID file\n");
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), " <id>\r\n");
  // history=0 converts nothing.
  pkg.Write("TARVO.CFG", "home=" + pkg.Path("NEWS") + "\r\nhistory=0\r\n");
  // The run succeeds but must leave the mark in place; a real conversion would have removed the
  // leading blank.
  ASSERT_EQ(pkg.Run("selvanti", {"-down"}).status, 0);
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), " <id>\r\n");
}

TEST_F(AuditSelvanti, TheWordMustStandAlone) {
  pkg.Write("NEWS/TV01.IDS", "<id>\r\n");
  // Near misses: a trailing blank, a longer word, a missing or doubled dash, and an empty second
  // argument.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-up "}, {"-upx"}, {"up"}, {"-down", ""}, {"--up"}}) {
    RunResult r = pkg.Run("selvanti", args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, kSelvantiUsage) << args[0];
  }
  // Leading blanks are stripped before the comparison.
  EXPECT_EQ(pkg.Run("selvanti", {"  -up"}).status, 0);
  // Exactly one mark shows that none of the refused runs above touched the file.
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), " <id>\r\n");
}

// Gives count numbered lines starting at first, so the expected rest of a trimmed file is again a
// call of Lines.
std::string Lines(int first, int count, const std::string& suffix = "\r\n") {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "<" + std::to_string(i) + "@h>" + suffix;
  return text;
}

TEST(AuditZanto, MemoryAndDiskRingsKeepTheLastLines) {
  Package pkg;
  pkg.Write("tmp/KEEP", "");
  pkg.env["TEMP"] = pkg.Path("tmp");
  struct Case {
    const char* limit;
    int first, kept;
  };
  // The first line kept is 2500 - limit + 1, so 2000 gives 501 and 2001 gives 500. A limit above
  // the line count keeps everything, and the message then says 2500 twice.
  for (const Case& c : {Case{"2000", 501, 2000}, Case{"2001", 500, 2001}, Case{"3000", 1, 2500}}) {
    // Written anew in each round, because the run before has trimmed it.
    pkg.Write("history", Lines(1, 2500, "\n"));  // LF alone is read too; CR LF is written
    RunResult r = pkg.Run("zanto", {"history", c.limit});
    EXPECT_EQ(r.status, 0) << c.limit;
    EXPECT_EQ(r.out, "History trimmed from 2500 to " + std::to_string(c.kept) + "\n") << c.limit;
    EXPECT_EQ(pkg.Read("history"), Lines(c.first, c.kept)) << c.limit;
    EXPECT_FALSE(pkg.Exists("tmp/ZANTO.TMP")) << c.limit;
  }
}

TEST(AuditZanto, LimitWords) {
  Package pkg;
  struct Case {
    std::vector<std::string> args;
    int kept;
  };
  // No limit, 0 and a word that is no number all mean 1000. Halves go to the even number, so 2.5
  // gives 2 and 3.5 gives 4. Reading stops at the x of 12x and at the second number of "5 6".
  const Case cases[] = {
      {{"h"}, 1000}, {{"h", "0"}, 1000}, {{"h", "abc"}, 1000}, {{"h", "5 6"}, 5}, {{"h", "  7  "}, 7},
      {{"h", "2.5"}, 2}, {{"h", "3.5"}, 4}, {{"h", "12x"}, 12},
  };
  for (const Case& c : cases) {
    pkg.Write("h", Lines(1, 1200));
    RunResult r = pkg.Run("zanto", c.args);
    std::string shown = c.args.size() > 1 ? c.args[1] : "(none)";
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_EQ(r.out, "History trimmed from 1200 to " + std::to_string(c.kept) + "\n") << shown;
    // With 1200 lines and 5 kept, the rest starts at 1201 - 5 = 1196.
    EXPECT_EQ(pkg.Read("h"), Lines(1201 - c.kept, c.kept)) << shown;
  }
}

TEST(AuditZanto, LinesAreCutAndTrimmed) {
  Package pkg;
  // The line of B's shows that the cut at 50 comes before the trim: the cut leaves 49 B's and one
  // blank, which the trim removes. Trimming first would leave that blank, as the C still follows
  // it. The empty line counts as one of the five.
  pkg.Write("h", std::string(60, 'A') + "\r\n" + "blanks   \r\n" + std::string(49, 'B') + "  C\r\n" + "\r\n" + "last");
  RunResult r = pkg.Run("zanto", {"h", "10"});
  EXPECT_EQ(r.out, "History trimmed from 5 to 5\n");
  EXPECT_EQ(pkg.Read("h"), std::string(50, 'A') + "\r\nblanks\r\n" + std::string(49, 'B') + "\r\n\r\nlast\r\n");
}

TEST(AuditZanto, WorkFileInTempOnAMappedDrive) {
  // TEMP=C:\TMP and C:\TMP\ name the same work directory.
  for (const char* temp : {"C:\\TMP", "C:\\TMP\\"}) {
    Package pkg;
    // Maps drive C: to the package directory, so C:\TMP is its TMP directory.
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.env["TEMP"] = temp;
    pkg.Write("TMP/KEEP", "");
    pkg.Write("h", Lines(1, 2600));
    RunResult r = pkg.Run("zanto", {"h", "2100"});
    EXPECT_EQ(r.status, 0) << temp << r.out;
    EXPECT_EQ(pkg.Read("h"), Lines(501, 2100)) << temp;
    EXPECT_FALSE(pkg.Exists("TMP/ZANTO.TMP"));
  }
}

TEST(AuditZanto, HostileHistoryFiles) {
  // NUL bytes, a 10 MB line and no line ends: no crash, the file is kept
  // line by line.
  Package pkg;
  // The length is given because the text would otherwise end at its first NUL. These 8 bytes make
  // two lines, and the long line and the tail bring the count to four.
  std::string nul("a\0b\r\n\0\r\n", 8);
  pkg.Write("h", nul + std::string(10 * 1024 * 1024, 'x') + "\r\n" + "tail");
  RunResult r = pkg.Run("zanto", {"h", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "History trimmed from 4 to 2\n");
  // The long line is cut to 50 characters like any other.
  EXPECT_EQ(pkg.Read("h"), std::string(50, 'x') + "\r\ntail\r\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tarvo::e2e
