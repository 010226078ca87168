// kesta's command line and start-up checked from the outside, byte for
// byte: the whole usage text, where S=name may stand, how TARVO.SYS names
// a system, the -sort screen and the error handler's report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// The usage text as the transcript shows it: rows without their trailing
// blanks.
const char kUsage[] =
    "\n"
    "Usage:\n"
    "  KESTA               [S=name]\n"
    "        -u batch.txt\n"
    "        -sort            ''\n"
    "        -c               ''\n"
    "        -e               ''\n"
    "        -eu batch.txt    ''\n"
    "        -nntp            ''\n"
    "        -x              ''\n"
    "        -xo              ''\n"
    "\n"
    "   -u[d] = Add in new messages [d= & delete]\n"
    "-sort    = Sort all messages (not usually required)\n"
    "   -c    = Run a health Check\n"
    "  -eu[d] = Expire the database and then add new messages [d= & delete]\n"
    "   -e    = Expire the database\n"
    "  -xo    = Export entire database to EXPORT.RD and EXPORT.URD (Old version)\n"
    "  - x    = Export entire database to EXPORT.TXT\n"
    "-nntp    = add in any folders listed in nntp which are 'new'\n";

std::string FolderTable(const std::vector<std::string>& names) { return FolderTableBytes(names); }

std::string Entry(int32_t pos, const std::string& subject) {
  FolderEntry e;
  e.message_pos = pos;
  e.day_number = 5000;
  e.subject = subject;
  return e.Encode();
}

class AuditKesta : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=10\r\n");
    pkg.Write("NEWS/KEEP", "");
  }
  Package pkg;
};

TEST_F(AuditKesta, UsageTextForEveryWrongCommandLine) {
  // The systems file is never read on the way to the usage text: a batch
  // option without its file, with an unknown name, says nothing about it.
  const std::vector<std::vector<std::string>> lines = {
      {}, {"-sorted"}, {"-u"}, {"-ud", "S=NOBODY"}, {"S=NOBODY", "-eu"}, {"-eud", "S="}, {"-q", "x"}, {"S=NOBODY"},
  };
  for (const auto& args : lines) {
    RunResult r = pkg.Run("kesta", args);
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, kUsage) << shown;
    EXPECT_EQ(r.err, "") << shown;
  }
  EXPECT_FALSE(pkg.Exists("TARVO.SYS"));
  EXPECT_FALSE(pkg.Exists("NEWS/TV01.SYS"));
}

TEST_F(AuditKesta, EmptySystemNameMeansSystem01WithoutTheSystemsFile) {
  // S= followed by a blank, or at the very end: the name is empty, system 01
  // is used and TARVO.SYS is not even created.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-sort", "S="}, {"S=", "-sort"}, {"-sort S= "}, {"S= -sort"}}) {
    pkg.Remove("NEWS/TV01.SYS");
    RunResult r = pkg.Run("kesta", args);
    EXPECT_EQ(r.status, 0) << args[0] << r.out;
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_TRUE(pkg.Exists("NEWS/TV01.SYS")) << args[0];
    EXPECT_FALSE(pkg.Exists("TARVO.SYS")) << args[0];
  }
}

TEST_F(AuditKesta, SystemNamesAsTheSystemsFileHoldsThem) {
  pkg.Write("TARVO.SYS", SystemRecordBytes("07", "home", "first home") + SystemRecordBytes("08", "HOME", "second") +
                             SystemRecordBytes("09", " lead", "") + SystemRecordBytes("10", "EIGHTCHR", "") +
                             SystemRecordBytes("11", "PART", "").substr(0, 30));
  struct Case {
    const char* name;
    const char* table;  // the folder table the run made, or "" for a refusal
  };
  const Case cases[] = {
      {"S=HOME", "TV07.SYS"},         // the first of two equal names wins, lower case matches
      {"S=home", "TV07.SYS"},
      {"S=EIGHTCHR", "TV10.SYS"},
      {"S=EIGHTCHRS", ""},            // nine characters never match
      {"S=LEAD", ""},                 // a stored leading blank takes part
      {"S=PART", ""},                 // a partial last record is no record
  };
  for (const Case& c : cases) {
    for (const char* f : {"TV07.SYS", "TV10.SYS"}) pkg.Remove(std::string("NEWS/") + f);
    RunResult r = pkg.Run("kesta", {c.name, "-sort"});
    if (*c.table) {
      EXPECT_EQ(r.status, 0) << c.name << r.out;
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_TRUE(pkg.Exists(std::string("NEWS/") + c.table)) << c.name;
    } else {
      std::string name = std::string(c.name).substr(2);
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.out, "TVE: " + name + " is invalid.\n") << c.name;
    }
  }
  EXPECT_FALSE(pkg.Exists("NEWS/TV01.SYS"));
}

TEST_F(AuditKesta, SystemWordFoundAnywhereInTheLine) {
  // The first S= anywhere starts the name, even inside another word; the
  // rest of the line loses that word and the blank after it.
  pkg.Write("TARVO.SYS", SystemRecordBytes("03", "HOME", ""));
  RunResult r = pkg.Run("kesta", {"-u", "xs=home"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, " Unbatching from X\n");
  EXPECT_TRUE(pkg.Exists("X"));  // a missing batch is created empty by its binary open
  EXPECT_EQ(pkg.Read("X"), "");
}

TEST_F(AuditKesta, SortScreenAndThreadOrder) {
  // Thirty folders scroll the 25-row screen: each row names the folder (50
  // characters), a blank and the entry count; an empty folder shows no count.
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "grp%02d", i);
    names.push_back(name);
  }
  pkg.Write("NEWS/TV01.SYS", FolderTable(names));
  // x, y, x, z, y come out as x, x, y, y, z; a partial record stays at the end.
  std::string folder = Entry(1, "x") + Entry(257, "y") + Entry(513, "x") + Entry(769, "z") + Entry(1025, "y");
  pkg.Write("NEWS/TV010001.FLD", folder + "PART");
  pkg.Write("NEWS/TV010002.FLD", Entry(1, "X") + Entry(2, "x"));
  RunResult r = pkg.Run("kesta", {"-SoRt"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    std::string row = names[static_cast<size_t>(i)];
    if (i == 0) row += std::string(50 - row.size(), ' ') + "  5";
    if (i == 1) row += std::string(50 - row.size(), ' ') + "  2";
    expected += row + "\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(pkg.Read("NEWS/TV010001.FLD"),
            Entry(1, "x") + Entry(513, "x") + Entry(257, "y") + Entry(1025, "y") + Entry(769, "z") + "PART");
  EXPECT_EQ(pkg.Read("NEWS/TV010002.FLD"), Entry(1, "X") + Entry(2, "x"));  // case counts
  // -sort does not save the folder table, and sorting again changes nothing.
  EXPECT_EQ(pkg.Read("NEWS/TV01.SYS"), FolderTable(names));
  std::string once = pkg.Read("NEWS/TV010001.FLD");
  ASSERT_EQ(pkg.Run("kesta", {"-sort"}).status, 0);
  EXPECT_EQ(pkg.Read("NEWS/TV010001.FLD"), once);
}

TEST_F(AuditKesta, ErrorHandlerReport) {
  // A directory where the folder table should be: failure 75 is reported by
  // number and description, and the run ends with status 1.
  ASSERT_EQ(mkdir(pkg.Path("NEWS/TV01.SYS").c_str(), 0755), 0);
  RunResult r = pkg.Run("kesta", {"-sort"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error  75\nPath/File access error: C:\\NEWS\\TV01.SYS (" + pkg.Path("NEWS/TV01.SYS") + ")\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(AuditKesta, MissingConfigurationComesFirst) {
  pkg.Remove("TARVO.CFG");
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-sorted"}, {"-u", "b", "S=X"}}) {
    RunResult r = pkg.Run("kesta", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open C:\\TARVO.CFG\n");
  }
  EXPECT_FALSE(pkg.Exists("TARVO.SYS"));
  EXPECT_FALSE(pkg.Exists("B"));
}

}  // namespace
}  // namespace tarvo::e2e
