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
  struct Case {
    const char* mailin;
    const char* mailserver;
    std::vector<std::string> commands;  // "<list>" stands for the list file's host path
  } cases[] = {
      {": as written", "server", {": as written"}},
      {": %m %f %g %m %f", "", {": C:\\TRAY\\%F.TXT C:\\BATCH.TXT %g %m %f"}},
      {": %g %f", "   ", {": %g C:\\BATCH.TXT"}},
      {"cp '%g' list.copy; : %m", "mail.example.org", {"cp '<list>' list.copy", " : C:\\TRAY\\%F.TXT"}},
      {": %m", "mail.example.org", {": C:\\TRAY\\%F.TXT"}},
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
    ASSERT_EQ(platform.commands().size(), c.commands.size());
    for (size_t i = 0; i < c.commands.size(); ++i) {
      std::string want = c.commands[i];
      const std::string& got = platform.commands()[i];
      size_t at = want.find("<list>");
      if (at != std::string::npos) {
        // A name of the run's own: MAIL + four hex digits + .LST.
        const std::string prefix = platform.HostPath("C:\\TMP") + "/MAIL";
        ASSERT_EQ(got.substr(at, prefix.size()), prefix) << got;
        EXPECT_EQ(got.substr(at + prefix.size() + 4, 4), ".LST") << got;
        want.replace(at, 6, got.substr(at, prefix.size() + 8));
      }
      EXPECT_EQ(got, want);
    }
    if (std::string(c.mailin).rfind("cp", 0) == 0) {
      EXPECT_EQ(dir.Read("list.copy"), "a=C:\\NONE\\*.*\r\nno equals\r\nmail.in\r\n");
    }
    EXPECT_EQ(dir.Names("tmp"), (std::vector<std::string>{"tmp/keep"}));  // the list file is gone
  }
}

// No value put into the command may change what it does: a batch name, an
// in-tray file specification or a temporary directory holding shell syntax
// stops the command, and the mail stays for the next run.
TEST_F(IncomingMailTest, ValuesHoldingShellSyntaxAreNeverPutIn) {
  dir_.Write("tray/a.txt", kMail);
  struct Case {
    const char* mailin;
    const char* filespec;
    const char* batch;
    const char* placeholder;
  } cases[] = {
      {"echo '%f' > out.txt", "C:\\TRAY\\A.TXT", "C:\\B';$SHELL<P;'.TXT", "%f"},
      {"echo %m > out.txt", "C:\\TRAY\\`id`.TXT", "C:\\BATCH.TXT", "%m"},
      {"echo %m > out.txt", "C:\\TRAY\\*.TXT", "C:\\BATCH.TXT", "%m"},
      {"echo %f > out.txt", "C:\\TRAY\\A.TXT", "C:\\B$(X).TXT", "%f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mailin);
    const size_t mark = platform_.Transcript().size();
    settings_.mailin = c.mailin;
    settings_.in_tray_filespec = c.filespec;
    IncomingMail(program_, settings_, c.batch, "01");
    EXPECT_TRUE(platform_.commands().empty());
    EXPECT_FALSE(dir_.Exists("out.txt"));
    EXPECT_EQ(dir_.Read("tray/a.txt"), kMail);
    const std::string value = std::string(c.placeholder) == "%f" ? c.batch : c.filespec;
    EXPECT_EQ(platform_.Transcript().substr(mark), "The mailin= command is not run: the value for " + std::string(c.placeholder) +
                                          ", \"" + value + "\", holds a character the shell treats specially.\n");
  }
  // The same placeholder value without a placeholder to take it is no harm.
  settings_.mailin = "echo fixed > out.txt";
  IncomingMail(program_, settings_, "C:\\B;X.TXT", "01");
  EXPECT_EQ(dir_.Read("out.txt"), "fixed\n");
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

// The list file in a shared temporary directory gets a name nobody holds:
// names planted there beforehand, as a link to a victim, a directory or a
// file of another user's, are passed over, never written through.
TEST_F(IncomingMailTest, ListFileTakesANameNobodyHolds) {
  dir_.Write("victim.txt", "precious\n");
  for (int i = 0; i < 65536; i += 1) {
    char name[32];
    std::snprintf(name, sizeof name, "tmp/MAIL%04X.LST", i);
    if (i % 3 == 0) dir_.Symlink("../victim.txt", name);
  }
  settings_.in_tray_filespec = "C:\\TRAY\\A.TXT";
  settings_.mailin = "cp %g list.copy";
  settings_.mailserver = "mail.example.org";
  Run();
  EXPECT_EQ(dir_.Read("victim.txt"), "precious\n");
  EXPECT_EQ(dir_.Read("list.copy"), "mail.in\r\n");
  ASSERT_EQ(platform_.commands().size(), 1u);
  EXPECT_EQ(dir_.Names("tmp").size(), 1u + 21846u);  // keep and the planted links
}

}  // namespace
}  // namespace tarvo
