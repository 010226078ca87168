#include "import/kill_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dos_text.h"
#include "common/program.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

// A header line as the unbatcher hands it over: upper-cased, twelve blanks
// appended.
std::string TestLine(std::string_view line) { return UpperAscii(line) + std::string(12, ' '); }

KillMatcher MatcherOf(const std::vector<std::string>& patterns) {
  KillMatcher matcher;
  for (const std::string& p : patterns) matcher.Add(UpperAscii(p));
  return matcher;
}

struct MatchCase {
  const char* what;
  std::vector<std::string> patterns;
  std::string line;
  bool killed;
};

TEST(KillMatcher, Matching) {
  const std::string a80(80, 'A');
  const MatchCase cases[] = {
      {"word between asterisks", {"*MONEY*"}, "Subject: make money fast", true},
      {"word between asterisks, any case", {"*money*"}, "Subject: MoNeY", true},
      {"word absent", {"*MONEY*"}, "Subject: make cash fast", false},
      {"anchored header", {"FROM: BOB"}, "From: bob@example.com", true},
      {"anchored header, name continues", {"FROM: BOB"}, "From: Bobby Jones", true},
      {"anchored header later in a line", {"FROM: BOB"}, "Subject: From: Bob", false},
      {"anchored header, other header", {"FROM: BOB"}, "Reply-To: bob", false},
      {"pieces in order", {"*FREE*OFFER"}, "Subject: free gift offer", true},
      {"pieces in the wrong order", {"*FREE*OFFER"}, "Subject: offer of free gifts", false},
      {"single blank, line led by a tab", {" "}, "\tor not:", false},
      {"single blank, continuation line", {" "}, "  continued text", true},
      {"single blank, ordinary header", {" "}, "Subject: a b c", false},
      {"trailing asterisk matches anything after", {"SUBJECT:*"}, "Subject:", true},
      {"anchored piece then floating", {"SUBJECT:*SALE"}, "Subject: for sale", true},
      {"anchored piece must start the line", {"SUBJECT:*SALE"}, "X-Subject: for sale", false},
      // The next piece is sought from the last byte of the one found.
      {"pieces share a byte", {"*AB*BC"}, "xABCx", true},
      {"anchored and floating share a byte", {"A*A"}, "AZ", true},
      {"doubled asterisk", {"*A**B*"}, "xAyB", true},
      // A piece longer than 80 bytes is sought by its first 80.
      {"long piece cut to 80", {"*" + a80 + "B"}, "x" + a80 + "C", true},
      {"long piece, first 80 absent", {"*" + a80 + "B"}, "x" + std::string(79, 'A') + "C", false},
      {"no pattern", {}, "Subject: anything", false},
      {"one of several patterns", {"*NOPE*", "NEWSGROUPS: ALT.", "*SPAM*"}, "Subject: Spam", true},
      {"empty pattern stores nothing", {""}, "Subject: anything", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatcherOf(c.patterns).Test(TestLine(c.line)), c.killed) << c.what << ": " << c.line;
  }
}

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(KillMatcher, LimitsOfTheTables) {
  // The 51st pattern is not stored.
  KillMatcher fifty;
  for (int i = 0; i < 50; ++i) fifty.Add("*NOPE" + std::to_string(i) + "*");
  fifty.Add("*HELLO*");
  EXPECT_FALSE(fifty.Test(TestLine("Subject: hello")));
  EXPECT_TRUE(fifty.Test(TestLine("Subject: nope49")));

  // 148 pieces take entries 1 to 148, the end entry 149: the next pattern
  // would get no piece and is not stored (its end entry alone would kill
  // every article).
  KillMatcher full;
  full.Add(Repeat("*Q", 148));
  full.Add("AB");
  EXPECT_FALSE(full.empty());
  EXPECT_FALSE(full.Test(TestLine("Subject: hello")));
  EXPECT_FALSE(full.Test(TestLine("AB")));
  EXPECT_TRUE(full.Test(TestLine("q")));  // floating pieces may share the one Q

  // A pattern cut short by the full table keeps its pieces; no later
  // pattern is stored.
  KillMatcher cut;
  cut.Add(Repeat("*Z", 147));  // entries 1 to 147, end entry 148
  cut.Add("AB*CD*EF");         // piece AB at 149, end entry 150
  cut.Add("HELLO");
  EXPECT_TRUE(cut.Test(TestLine("ABxx")));
  EXPECT_FALSE(cut.Test(TestLine("HELLO")));

  KillMatcher none;
  EXPECT_TRUE(none.empty());
  none.Add("");
  EXPECT_TRUE(none.empty());
}

class LoadKillFileTest : public ::testing::Test {
 protected:
  KillMatcher Load(std::string_view killfile) {
    Settings settings;
    settings.killfile = std::string(killfile);
    KillMatcher matcher;
    LoadKillFile(program_, settings, matcher);
    return matcher;
  }

  ScratchDir dir_;
  FakePlatform platform_{dir_.path()};
  Program program_{platform_};
};

TEST_F(LoadKillFileTest, FirstFiftyNonEmptyLinesUpperCased) {
  std::string text = "\r\n*money*\r\n\n";
  for (int i = 1; i < 50; ++i) text += "*nope" + std::to_string(i) + "*\n";
  text += "*hello*\n";  // the 51st non-empty line
  dir_.Write("KILL.TXT", text);
  KillMatcher matcher = Load("C:\\KILL.TXT");
  EXPECT_TRUE(matcher.Test(TestLine("Subject: MONEY")));
  EXPECT_TRUE(matcher.Test(TestLine("Subject: nope49")));
  EXPECT_FALSE(matcher.Test(TestLine("Subject: hello")));
  EXPECT_EQ(program_.files.FreeNumber(), 1);  // the file is closed again
  EXPECT_EQ(platform_.Transcript(), "");
}

TEST_F(LoadKillFileTest, BlanksBelongToThePattern) {
  dir_.Write("KILL.TXT", " \r\nfrom: bob \n*last");  // the last line has no line end
  KillMatcher matcher = Load("C:\\KILL.TXT");
  EXPECT_TRUE(matcher.Test(TestLine(" continued")));
  EXPECT_TRUE(matcher.Test(TestLine("From: Bob ")));
  EXPECT_FALSE(matcher.Test(TestLine("From: Bobby")));
  EXPECT_TRUE(matcher.Test(TestLine("Subject: the last")));
}

TEST_F(LoadKillFileTest, NothingWithoutAFile) {
  EXPECT_TRUE(Load("").empty());
  EXPECT_TRUE(Load("   ").empty());
  EXPECT_TRUE(Load("C:\\MISSING.TXT").empty());
  EXPECT_EQ(platform_.Transcript(), "");
}

TEST_F(LoadKillFileTest, EndlessLineIsTakenByItsStart) {
  // A 10 MB line without an asterisk: one anchored piece of 32767 bytes,
  // sought by its first 80.
  dir_.Write("KILL.TXT", std::string(10 << 20, 'a') + "\n*spam*\n");
  KillMatcher matcher = Load("C:\\KILL.TXT");
  EXPECT_TRUE(matcher.Test(TestLine(std::string(100, 'a'))));
  EXPECT_FALSE(matcher.Test(TestLine(std::string(79, 'a'))));
  EXPECT_TRUE(matcher.Test(TestLine("Subject: Spam")));
}

}  // namespace
}  // namespace tarvo
