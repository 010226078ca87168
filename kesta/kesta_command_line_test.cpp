#include "kesta/kesta_command_line.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct SplitCase {
  const char* line;
  const char* system_name;
  int word_count;
  const char* word0;
  const char* word1;
};

TEST(KestaCommandLine, SystemNameAndWords) {
  const SplitCase cases[] = {
      {"S=HOME -U B", "HOME", 2, "-U", "B"},
      {"-U B S=HOME", "HOME", 2, "-U", "B"},
      {"-U S=HOME B", "HOME", 2, "-U", "B"},
      {"S= -U B", "", 2, "-U", "B"},   // S= and a blank: empty name
      {"-U B S=", "", 2, "-U", "B"},   // S= at the very end
      {"-U B", "", 2, "-U", "B"},
      {"-U   B   ", "", 2, "-U", "B"},  // runs of blanks are one delimiter
      {"-X S=NOWHERE", "NOWHERE", 1, "-X", ""},
      {"S=A S=B -E", "A", 2, "S=B", "-E"},  // only the first S= is taken
      {"-UD C:\\NEWS=S=X.TXT", "S=X.TXT", 2, "-UD", "C:\\NEW"},  // wherever it stands
      {"", "", 0, "", ""},
  };
  for (const SplitCase& c : cases) {
    const KestaCommandLine command = ParseKestaLine(c.line);
    EXPECT_EQ(command.system_name, c.system_name) << c.line;
    EXPECT_EQ(command.word_count, c.word_count) << c.line;
    EXPECT_EQ(command.words[0], c.word0) << c.line;
    EXPECT_EQ(command.words[1], c.word1) << c.line;
  }
}

TEST(KestaCommandLine, ElevenWordsAtMost) {
  const KestaCommandLine command = ParseKestaLine("0 1 2 3 4 5 6 7 8 9 10 11 12");
  EXPECT_EQ(command.word_count, 11);
  EXPECT_EQ(command.words[10], "10");
}

}  // namespace
}  // namespace tarvo
