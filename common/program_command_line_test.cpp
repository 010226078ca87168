/*
 * Checks how arguments become one command line and how the S= word is cut out, with each blank
 * that stays or goes.
 */
#include "common/program_command_line.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ProgramCommandLineTest, ArgumentsJoinedUpperCasedLeadingBlanksGone) {
  EXPECT_EQ(ProgramCommandLine({"-u", "batch.txt", "S=home"}), "-U BATCH.TXT S=HOME");
  // The empty word, the blank word and the two joining blanks put three blanks before -SORT.
  EXPECT_EQ(ProgramCommandLine({"", " ", "-sOrt"}), "-SORT");  // leading blanks go, empty words count
  EXPECT_EQ(ProgramCommandLine({"-u", "", "b"}), "-U  B");
  EXPECT_EQ(ProgramCommandLine({"caf\xe9", "\xff"}), "CAF\xe9 \xff");  // a to z only
  EXPECT_EQ(ProgramCommandLine({}), "");
}

TEST(ProgramCommandLineTest, SystemNameWordTakenOut) {
  // In the middle of a line the blank before S= stays and parts the neighbours; at the end it
  // stays as a trailing blank. In "-XS=A B" none stands before it, so -X and B join.
  struct Case {
    const char* line;
    const char* name;
    const char* rest;
  } cases[] = {
      {"-U B.TXT S=HOME", "HOME", "-U B.TXT "},
      {"S=HOME -U B.TXT", "HOME", "-U B.TXT"},
      {"-U S=HOME B.TXT", "HOME", "-U B.TXT"},
      {"-U S= B.TXT", "", "-U B.TXT"},
      {"-U B.TXT S=", "", "-U B.TXT "},
      {"-XS=A B", "A", "-XB"},  // anywhere in the line, first occurrence
      {"-U B.TXT", "", "-U B.TXT"},
  };
  for (const Case& c : cases) {
    const SystemNameWord word = TakeSystemName(c.line);
    EXPECT_EQ(word.name, c.name) << c.line;
    EXPECT_EQ(word.rest, c.rest) << c.line;
  }
}

}  // namespace
}  // namespace tarvo
