#include "import/incoming_mail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/program.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

// The Newsgroups lines of a batch as the converter writes it.
std::vector<std::string> NewsgroupsLines(const std::string& batch) {
  std::vector<std::string> found;
  size_t at = 0;
  while (at < batch.size()) {
    size_t end = batch.find("\r\n", at);
    if (end == std::string::npos) break;
    std::string line = batch.substr(at, end - at);
    if (line.rfind("Newsgroups: ", 0) == 0) found.push_back(line);
    at = end + 2;
  }
  return found;
}

const char kMail[] = "From a@example.org Tue\nReceived: by x\n\nhello\n";

class IncomingMailTest : public ::testing::Test {
 protected:
  IncomingMailTest() {
    settings_.database_dir = "C:\\NEWS\\";
    settings_.temp_dir = "C:\\TMP\\";
    settings_.in_tray = "mail.in";
    dir_.Write("news/keep", "");
    dir_.Write("tmp/keep", "");
  }
  void Run() { IncomingMail(program_, settings_, "C:\\BATCH.TXT", "01"); }
  std::string Batch() const { return dir_.Read("BATCH.TXT"); }

  ScratchDir dir_;
  FakePlatform platform_{dir_.path()};
  Program program_{platform_};
  Settings settings_;
};

TEST_F(IncomingMailTest, MailInListThenInTray) {
  dir_.Write("mail/x=y.txt", kMail);
  dir_.Write("lists/l1.txt", kMail);
  dir_.Write("tray/t.txt", kMail);
  dir_.Write("news/TV01.MIN",
             "work.mail=C:\\MAIL\\X=Y.TXT\r\n"           // the folder ends at the first '='
             "no equals sign C:\\TRAY\\T.TXT\r\n"         // converts nothing
             "list.l1=" + dir_ / "lists/*.txt" + "\r\n");  // a host path
  settings_.in_tray_filespec = "C:\\TRAY\\*.TXT";
  Run();
  EXPECT_EQ(NewsgroupsLines(Batch()),
            (std::vector<std::string>{"Newsgroups: work.mail", "Newsgroups: list.l1", "Newsgroups: mail.in"}));
  EXPECT_FALSE(dir_.Exists("mail/x=y.txt"));
  EXPECT_FALSE(dir_.Exists("lists/l1.txt"));
  EXPECT_FALSE(dir_.Exists("tray/t.txt"));
  EXPECT_TRUE(platform_.commands().empty());
}

TEST_F(IncomingMailTest, NoMatchingFileLeavesTheBatchUnchanged) {
  dir_.Write("BATCH.TXT", "#! rnews 0000000003\r\nab\r\n");
  dir_.Write("news/TV01.MIN", "work.mail=C:\\MAIL\\*.TXT\r\n");
  settings_.in_tray_filespec = "C:\\TRAY\\*.TXT";
  Run();
  EXPECT_EQ(Batch(), "#! rnews 0000000003\r\nab\r\n");
  std::remove((dir_ / "BATCH.TXT").c_str());
  Run();
  EXPECT_FALSE(dir_.Exists("BATCH.TXT"));
}

TEST_F(IncomingMailTest, MailInCommands) {
  const std::string list_host = platform_.HostPath("C:\\TMP\\$$$.$$$");
  struct Case {
    const char* mailin;
    const char* mailserver;
    std::vector<std::string> commands;
    bool list_file;
  } cases[] = {
      {": as written", "server", {": as written"}, false},
      {": %m %f %g %m %f", "", {": C:\\TRAY\\%F.TXT C:\\BATCH.TXT %g %m %f"}, false},
      {": %g %f", "   ", {": %g C:\\BATCH.TXT"}, false},
      {": '%g' %m", "mail.example.org", {": '" + list_host + "' C:\\TRAY\\%F.TXT"}, true},
      {": %m", "mail.example.org", {": C:\\TRAY\\%F.TXT"}, false},
  };
  settings_.in_tray_filespec = "C:\\TRAY\\%F.TXT";  // a value is not searched for placeholders
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mailin);
    ScratchDir dir;
    FakePlatform platform(dir.path());
    Program program(platform);
    dir.Write("news/TV01.MIN", "a=C:\\NONE\\*.*\r\nno equals\r\n");
    dir.Write("tmp/keep", "");
    settings_.mailin = c.mailin;
    settings_.mailserver = c.mailserver;
    IncomingMail(program, settings_, "C:\\BATCH.TXT", "01");
    std::vector<std::string> expected;
    for (std::string command : c.commands) {
      size_t at = command.find(dir_.path());
      if (at != std::string::npos) command.replace(at, dir_.path().size(), dir.path());
      expected.push_back(command);
    }
    EXPECT_EQ(platform.commands(), expected);
    EXPECT_EQ(dir.Exists("tmp/$$$.$$$"), c.list_file);
    if (c.list_file) {
      EXPECT_EQ(dir.Read("tmp/$$$.$$$"), "a=C:\\NONE\\*.*\r\nno equals\r\nmail.in\r\n");
    }
  }
}

// A long list: every line is looked at once, the files it names converted.
TEST_F(IncomingMailTest, TenThousandLineMailInList) {
  std::string list;
  for (int i = 0; i < 10000; ++i) {
    list += i % 100 == 0 ? "g" + std::to_string(i) + "=C:\\MAIL\\M" + std::to_string(i) + ".TXT\r\n"
                         : "line without an equals sign " + std::to_string(i) + "\r\n";
    if (i % 100 == 0) dir_.Write("mail/m" + std::to_string(i) + ".txt", kMail);
  }
  dir_.Write("news/TV01.MIN", list);
  Run();
  std::vector<std::string> lines = NewsgroupsLines(Batch());
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[99], "Newsgroups: g9900");
  EXPECT_FALSE(dir_.Exists("mail/m9900.txt"));
}

TEST_F(IncomingMailTest, CommandsJoinedBySemicolonsAllRun) {
  settings_.in_tray_filespec = "C:\\TRAY\\*.TXT";
  settings_.mailin = " echo one > one.out;echo two > two.out ";
  Run();
  EXPECT_EQ(platform_.commands(), (std::vector<std::string>{"echo one > one.out", "echo two > two.out"}));
  EXPECT_EQ(dir_.Read("one.out"), "one\n");
  EXPECT_EQ(dir_.Read("two.out"), "two\n");
}

// The list file in a shared temporary directory is made anew: a symbolic
// link planted under its name is replaced, not written through. Without
// TV<nn>.MIN it holds only the in-tray line.
TEST_F(IncomingMailTest, ListFileIsAFreshWorkFile) {
  dir_.Write("victim.txt", "precious\n");
  dir_.Symlink("victim.txt", "tmp/$$$.$$$");
  settings_.in_tray_filespec = "C:\\TRAY\\*.TXT";
  settings_.mailin = "true %g";
  settings_.mailserver = "mail.example.org";
  Run();
  EXPECT_EQ(dir_.Read("victim.txt"), "precious\n");
  EXPECT_EQ(dir_.Read("tmp/$$$.$$$"), "mail.in\r\n");
}

}  // namespace
}  // namespace tarvo
