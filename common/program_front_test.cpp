/*
 * Checks which arguments ProgramFront answers itself and which it leaves to the run. Screen output
 * is read from the transcript and hints from a separate text, so each test can show that nothing
 * went to the wrong one.
 */
#include "common/program_front.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/fake_platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

class ProgramFrontTest : public ::testing::Test {
 protected:
  std::optional<int> Front(const std::vector<std::string>& args) {
    return ProgramFront(platform, "ZANTO", args, [](Screen& screen) { screen.PrintLine("ZANTO filename limit"); });
  }
  // Comes before platform, which is built from its path.
  ScratchDir dir;
  FakePlatform platform{dir.path(), "ZANTO"};
};

TEST_F(ProgramFrontTest, LoneHelpAndVersionAnswer) {
  EXPECT_EQ(Front({"--help"}), kExitOk);
  EXPECT_EQ(Front({"--version"}), kExitOk);
  // Both calls write to one transcript, so the usage line stands before the version line.
  EXPECT_EQ(platform.Transcript(), "ZANTO filename limit\nzanto (TARVO tools) " + std::string(ToolsVersion()) + "\n");
  EXPECT_EQ(ToolsVersion(), "1.0.0");
  EXPECT_EQ(platform.hints(), "");
}

TEST_F(ProgramFrontTest, EverythingElseGoesOnToTheRun) {
  // Near misses of the two words. "--help " holds a blank and so causes a hint, yet the transcript
  // stays empty.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--help", "x"}, {"x", "--version"}, {"--HELP"}, {"-help"}, {"--help "}, {""}}) {
    EXPECT_EQ(Front(args), std::nullopt);
  }
  EXPECT_EQ(platform.Transcript(), "");
}

TEST_F(ProgramFrontTest, ArgumentWithABlankGetsOneHint) {
  EXPECT_EQ(Front({"-u", "batch.txt"}), std::nullopt);
  EXPECT_EQ(platform.hints(), "");
  // Two arguments hold blanks, but the hint names just the first.
  EXPECT_EQ(Front({"-u", "my batch.rnews", "other one"}), std::nullopt);
  EXPECT_EQ(platform.hints(),
            "zanto: the argument \"my batch.rnews\" holds a blank, and the command line is split at blanks (the DOS "
            "rule): it is taken as more than one word\n");
  EXPECT_EQ(platform.Transcript(), "");  // the transcript keeps its form
}

}  // namespace
}  // namespace tarvo
