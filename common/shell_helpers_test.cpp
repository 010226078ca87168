/*
 * Covers the helpers one by one: deleting a file if it is there, reading a drive letter, running a
 * list of commands and judging a value for use in a shell command. The fake platform counts its
 * calls and records the commands, so the tests can tell a step that was skipped from one that
 * failed.
 */
#include "common/shell_helpers.h"

#include <gtest/gtest.h>

#include "common/program.h"
#include "common/test_fixture.h"

namespace tarvo {
namespace {

TEST(DeleteIfPresent, DeletesOnlyAnExistingFile) {
  FakeFixture f;
  Program program(f.platform);
  f.dir.Write("batch.txt", "x");
  f.dir.Write("A.DAT", "");
  f.dir.Write("B.DAT", "");
  f.dir.Write("DIR/keep", "");
  // Leaves a listing in progress on the program; the last check expects B, which a lookup through
  // this same listing would upset.
  EXPECT_EQ(program.listing.Next(f.platform, "*.DAT", 1, 0).base, "A");
  DeleteIfPresent(program, "C:\\MISSING.TXT");
  DeleteIfPresent(program, "C:\\DIR");
  DeleteIfPresent(program, "");
  // Counting the calls shows that none of the three names got as far as a delete, rather than
  // failing in it.
  EXPECT_EQ(f.platform.CallCount(CallKind::kDelete), 0u);
  EXPECT_TRUE(f.dir.Exists("DIR/keep"));
  DeleteIfPresent(program, "BATCH.TXT");
  EXPECT_FALSE(f.dir.Exists("batch.txt"));
  // The program's own listing went on undisturbed.
  EXPECT_EQ(program.listing.Next(f.platform, "*.DAT", 1, 0).base, "B");
}

TEST(DeleteIfPresent, FailedDeleteRaises) {
  FakeFixture f;
  Program program(f.platform);
  f.dir.Write("X.TXT", "x");
  f.platform.FailCall(1, failure::kPermissionDenied, false, CallKind::kDelete);
  try {
    DeleteIfPresent(program, "X.TXT");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 70);
  }
  EXPECT_TRUE(f.dir.Exists("X.TXT"));
}

TEST(DriveNumber, OnlyALetterNamesADrive) {
  struct Case {
    const char* path;
    int drive;
  };
  // '@' and '[' stand just before 'A' and just after 'Z', so they test both ends of the letter
  // range. "CD" has a second character that is no colon and gives 0; 'C' is 67, and 67 - 64 gives
  // 3.
  const Case cases[] = {
      {"A", 1},      {"a", 1},        {"C:", 3},       {"c:\\TEMP\\", 3}, {"Z:\\", 26},  {"z:x", 26},
      {"", 0},       {"\\", 0},       {"\\TMP\\", 0},  {"TMP\\", 0},      {"CD", 0},     {"1:", 0},
      {":", 0},      {"\\:", 0},      {"[:", 0},       {"@", 0},          {"/", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DriveNumber(c.path), c.drive) << '"' << c.path << '"';
}

TEST(RunCommandList, PiecesInOrder) {
  struct Case {
    const char* list;
    std::vector<std::string> commands;
  };
  // The list is trimmed once as a whole and its pieces are not, so ": a " keeps its blank. Each
  // semicolon runs the piece before it, even an empty one, while an empty rest after the last
  // semicolon is not run: ";" gives one empty command.
  const Case cases[] = {
      {"  : a ; : b;;: c  ", {": a ", " : b", "", ": c"}},
      {": one;", {": one"}},
      {";", {""}},
      {";: x", {"", ": x"}},
      {": only", {": only"}},
      {"", {}},
      {"    ", {}},
  };
  // A new fixture for each row, so commands() starts out empty.
  for (const Case& c : cases) {
    FakeFixture f;
    RunCommandList(f.platform, c.list);
    EXPECT_EQ(f.platform.commands(), c.commands) << '"' << c.list << '"';
  }
}

TEST(RunCommandList, EachPieceRunsThroughTheShellInTurn) {
  FakeFixture f;
  std::string out = f.dir / "out.txt";
  RunCommandList(f.platform, "echo one >> '" + out + "'; echo two >> '" + out + "'");
  EXPECT_EQ(f.dir.Read("out.txt"), "one\ntwo\n");
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

TEST(IsShellSafeValue, DosPathsPassAndShellSyntaxDoesNot) {
  for (std::string_view safe : {"", "BATCH.TXT", "C:\\TARVO\\IN TRAY\\MAIL.MSG", "/home/me/dos-c/TMP/MAIL.LST",
                                "a-b_c.d,e+f=g@h%i^j"}) {
    EXPECT_TRUE(IsShellSafeValue(safe)) << safe;
  }
  // Each character is tried alone in an otherwise plain name, so one missing from the set is
  // noticed by itself.
  for (char c : std::string_view("'\"`$;&|<>(){}*?[]!#~\n\r")) {
    EXPECT_FALSE(IsShellSafeValue(std::string("b") + c + ".txt")) << c;
  }
  EXPECT_FALSE(IsShellSafeValue("b';$SHELL<P;'.txt"));
}

}  // namespace
}  // namespace tarvo
