#include "mailconv/quentaro_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailconv/mail_test_support.h"
#include "mailconv/quentaro_command.h"

namespace tarvo {
namespace {

using mail_test::ArticleBytes;
using mail_test::ParseBatch;

const char kUsage[] =
    "quentaro newsgroup_file infile outfile [-d]\n"
    "  newsgroup_file = The file containing '@example.com'\n"
    "  infile = A file spec of your incomming mail\n"
    "  outfile = batch.txt (file is appended to)\n"
    "  -d = Delete input file when complete\n"
    "\n"
    "Eg:\n"
    "   quentaro inname.txt ..\\..\\*.txt batch.txt\n"
    "   DEL vesk.txt\n";

class Quentaro : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args) { return QuentaroMain(platform_, args); }
  // The Newsgroups lines of every article in BATCH.TXT.
  std::vector<std::string> NewsgroupsLines() {
    std::vector<std::string> found;
    auto parsed = ParseBatch(dir_.Read("BATCH.TXT"));
    EXPECT_EQ(parsed.error, "");
    for (const auto& article : parsed.articles) {
      for (const std::string& line : article) {
        if (line.rfind("Newsgroups:", 0) == 0) found.push_back(line);
      }
    }
    return found;
  }

  ScratchDir dir_;
  FakePlatform platform_{dir_.path(), "QUENTARO"};
};

TEST(QuentaroWords, SplitAtBlanksUpToFive) {
  EXPECT_EQ(QuentaroWords("  A   B C "), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(QuentaroWords("1 2 3 4 5 6 7").size(), 5u);
  EXPECT_TRUE(QuentaroWords("   ").empty());
}

TEST(QuentaroUsage, WrongWordsOrNoNewsgroupFile) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"groups.txt", "in.txt"}, {"groups.txt", "a", "b", "-d", "e"}, {"nosuch.txt", "in.txt", "batch.txt"}, {"", ""}};
  for (const auto& args : cases) {
    ScratchDir dir;
    FakePlatform platform(dir.path(), "QUENTARO");
    dir.Write("groups.txt", "mail\n");
    EXPECT_EQ(QuentaroMain(platform, args), 2) << args.size();
    EXPECT_EQ(platform.Transcript(), kUsage);
  }
}

TEST_F(Quentaro, NewsgroupFileLines) {
  dir_.Write("in.txt", "From a\nReceived: r\n\nx\n");
  dir_.Write("mail/other.txt", "From b\nReceived: r\nNewsgroups: a.b\n\ny\n");
  dir_.Write("groups.txt",
             "local.mail\r\n"              // infile
             "   \r\n"                     // skipped
             "=C:\\MAIL\\*.TXT\r\n"        // an empty group
             "  padded\r\n"                // blanks kept
             "list.x=" + dir_ / "mail/other.txt" + "\r\n"  // a host path, into DOS form
             "local.mail\r\n");  // the same group twice: converted twice
  EXPECT_EQ(Run({"groups.txt", "in.txt", "batch.txt"}), 0);
  EXPECT_EQ(NewsgroupsLines(), (std::vector<std::string>{"Newsgroups: local.mail", "Newsgroups: ,a.b",
                                                         "Newsgroups:   padded", "Newsgroups: list.x,a.b",
                                                         "Newsgroups: local.mail"}));
  EXPECT_TRUE(dir_.Exists("in.txt"));
}

TEST_F(Quentaro, DeleteFlagAndHostPaths) {
  dir_.Write("in.txt", "From a\nReceived: r\n\nx\n");
  dir_.Write("groups.txt", "one\ntwo\n");
  // Host paths on the command line work as DOS paths do.
  EXPECT_EQ(Run({dir_ / "groups.txt", dir_ / "in.txt", dir_ / "batch.txt", "-d"}), 0);
  // The second line finds the mail file deleted by the first.
  EXPECT_EQ(NewsgroupsLines(), (std::vector<std::string>{"Newsgroups: one"}));
  EXPECT_FALSE(dir_.Exists("in.txt"));
}

TEST_F(Quentaro, RunTimeFailureReportsTheErrorLineAndKeepsTheMail) {
  dir_.Write("in.txt", "From a\nReceived: r\n\nx\n");
  dir_.Write("groups.txt", "one\n");
  dir_.Write("batch.txt/inner", "");  // the batch is a directory
  EXPECT_EQ(Run({"groups.txt", "in.txt", "batch.txt", "-d"}), 1);
  EXPECT_NE(platform_.Transcript().find("\n A strange error has occurred. Are the filenames valid?\n"),
            std::string::npos);
  EXPECT_TRUE(dir_.Exists("in.txt"));
  // What failed, and on which file, goes to standard error.
  EXPECT_EQ(platform_.hints(),
            "quentaro: Error 75: Path/File access error: BATCH.TXT (" + dir_.path() + "/batch.txt)\n");
}

// SIGINT while the second mail file is converted: the first one's
// articles stay, the second is cut back out and kept, and the program ends
// with 130 and no error line.
TEST_F(Quentaro, InterruptEndsWithTheBatchCutBackToTheFileAtHand) {
  dir_.Write("a.txt", "From a\nReceived: r\n\nx\n");
  dir_.Write("b.txt", "From b\nReceived: r\n\ny\n");
  dir_.Write("groups.txt", "one=a.txt\ntwo=b.txt\n");
  ASSERT_EQ(Run({"groups.txt", "in.txt", "batch.txt", "-d"}), 0);
  const std::string whole = dir_.Read("BATCH.TXT");
  const std::string first = ArticleBytes({"From a", "Received: r", "Newsgroups: one", "", "", "x", ""});
  ASSERT_EQ(whole.substr(0, first.size()), first);
  // The calls of the second file's conversion, one by one.
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ScratchDir dir;
    FakePlatform platform(dir.path(), "QUENTARO");
    dir.Write("a.txt", "From a\nReceived: r\n\nx\n");
    dir.Write("b.txt", "From b\nReceived: r\n\ny\n");
    dir.Write("groups.txt", "one=a.txt\ntwo=b.txt\n");
    platform.InterruptAtCall(n, 2);
    const int status = QuentaroMain(platform, {"groups.txt", "in.txt", "batch.txt", "-d"});
    if (status == 0) {
      EXPECT_EQ(dir.Read("BATCH.TXT"), whole);
      break;
    }
    if (platform.interrupted_unheld()) continue;  // the real process ended there, by the signal
    EXPECT_EQ(status, 130);
    EXPECT_EQ(platform.Transcript().find("strange error"), std::string::npos);
    const std::string batch = dir.Read("BATCH.TXT");
    EXPECT_TRUE((batch == "" && dir.Exists("a.txt")) || (batch == first && dir.Exists("b.txt") && !dir.Exists("a.txt")) ||
                (batch == whole && !dir.Exists("b.txt")));
    ASSERT_LT(n, 500u);
  }
}

TEST_F(Quentaro, NewsgroupFileThatIsADirectoryIsAnError) {
  dir_.Write("groups/inner", "");
  EXPECT_EQ(Run({"groups", "in.txt", "batch.txt"}), 1);
  EXPECT_EQ(platform_.Transcript(), " A strange error has occurred. Are the filenames valid?\n");
}

TEST_F(Quentaro, WildcardsMatchingDirectoriesConvertOnlyFiles) {
  dir_.Write("mail/a.txt", "From a\nReceived: r\n\nx\n");
  dir_.Write("mail/sub.txt/b.txt", "From b\nReceived: r\n\ny\n");
  dir_.Write("groups.txt", "g=C:\\MAIL\\*.*\nh=C:\\*.*\n");
  EXPECT_EQ(Run({"groups.txt", "x", "C:\\OUT\\BATCH.TXT"}), 1);  // C:\OUT does not exist
  EXPECT_TRUE(dir_.Exists("mail/a.txt"));
  dir_.Write("out/keep", "");
  EXPECT_EQ(Run({"groups.txt", "x", "C:\\OUT\\BATCH.TXT"}), 0);
  auto parsed = ParseBatch(dir_.Read("out/BATCH.TXT"));
  ASSERT_EQ(parsed.error, "");
  // mail\a.txt, then groups.txt itself from C:\*.*: only files are listed.
  ASSERT_EQ(parsed.articles.size(), 2u);
  EXPECT_EQ(parsed.articles[0][0], "From a");
  EXPECT_EQ(parsed.articles[1][0], "g=C:\\MAIL\\*.*");
}

}  // namespace
}  // namespace tarvo
