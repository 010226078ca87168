// NewFoldersFromNntp on the fake platform: the report lines, the folders it
// adds, when the table is saved, and nntp files that hold no list or junk.
#include "maintenance/nntp_folders.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "database/database_test_fixture.h"
#include "database/folder_record.h"

namespace tarvo {
namespace {

class NntpFoldersTest : public DatabaseTest {
 protected:
  NntpFoldersTest() {
    settings.nntpfile = "C:\\NNTP.LST";
    settings.expire = 21;
  }
  void Run() {
    NewFoldersFromNntp(program, settings, "01");
    program.files.CloseAll();
  }
  std::vector<std::string> TableNames() {
    const std::string sys = ReadFile("TV01.SYS");
    std::vector<std::string> names;
    for (size_t at = 0; at + FolderRecord::kSize <= sys.size(); at += FolderRecord::kSize) {
      names.push_back(std::string(TrimRight(FolderRecord::DecodeFrom(sys.data() + at).name)));
    }
    return names;
  }
  static std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  }
  static std::string Shown(const std::string& line) { return line + std::string(40 - line.size(), ' '); }
};

// Existing folders are " OK", new ones " added (<21)" and get expire= days;
// a group with leading blanks finds its folder and is shown as read; blank
// lines name no group. A second run finds every folder and saves nothing.
TEST_F(NntpFoldersTest, AddsMissingFoldersAndReportsEachLine) {
  WriteFile("TV01.SYS", Records({Folder("alt.old", "0007", 5, 3, 1)}));
  WriteFile("NNTP.LST", "240601 120000\r\nsecond line\r\nalt.new\r\n   alt.old\r\n\r\n    \r\ncomp.x");
  Run();
  EXPECT_EQ(platform.Transcript(), "\nCreating folder set from C:\\NNTP.LST\n\n" + Shown("alt.new") +
                                       " added (<21)\n" + Shown("   alt.old") + " OK\n" + Shown("comp.x") +
                                       " added (<21)\n");
  EXPECT_EQ(ReadFile("TV01.SYS"), Records({Folder("alt.new", "0008", 21), Folder("alt.old", "0007", 5, 3, 1),
                                           Folder("comp.x", "0009", 21)}));

  const uint64_t renames = platform.CallCount(CallKind::kRename);
  Run();
  EXPECT_EQ(platform.CallCount(CallKind::kRename), renames);  // the table was not saved again
  EXPECT_EQ(TableNames(), (std::vector<std::string>{"alt.new", "alt.old", "comp.x"}));
}

// No setting, a file gone since the configuration was read, a file of one
// byte, a file of the two heading lines only: nothing is changed, and only
// the missing file is named.
TEST_F(NntpFoldersTest, NoListChangesNothing) {
  struct Case {
    std::string setting;
    std::optional<std::string> file;
    std::string transcript;
  };
  const Case cases[] = {
      {"", "240601 120000\r\n\r\nalt.x\r\n", ""},
      {"C:\\NNTP.LST", std::nullopt, "C:\\NNTP.LST\n"},
      {"C:\\NNTP.LST", "x", ""},
      // (trailing empty rows leave no trace in the transcript)
      {"C:\\NNTP.LST", "240601 120000\r\nsecond\r\n", "\nCreating folder set from C:\\NNTP.LST\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    ScratchDir scratch;
    FakePlatform fake(scratch.path());
    Program run(fake);
    Settings s = settings;
    s.nntpfile = c.setting;
    if (c.file) scratch.Write("NNTP.LST", *c.file);
    NewFoldersFromNntp(run, s, "01");
    run.files.CloseAll();
    EXPECT_EQ(fake.Transcript(), c.transcript);
    EXPECT_EQ(fake.CallCount(CallKind::kRename), 0u);
  }
}

// Junk in the list (random bytes with NULs and CRs, 100,000 lines, a line
// of 10 MB) neither crashes nor hangs: the table fills to 250 folders and
// refuses the rest with its own line, and is saved whole.
TEST_F(NntpFoldersTest, HostileListsFillTheTableAndNoMore) {
  std::mt19937 random(7);
  std::string junk = "header\nsecond\n";
  for (int i = 0; i < 200000; ++i) junk += static_cast<char>(random() % 256);
  for (int i = 0; i < 100000; ++i) junk += "group." + std::to_string(i) + "\n";
  junk += std::string(10 << 20, 'L') + "\n";
  WriteFile("NNTP.LST", junk);
  Run();
  const std::vector<std::string> names = TableNames();
  EXPECT_EQ(names.size(), 250u);
  const std::string transcript = platform.Transcript();
  EXPECT_NE(transcript.find("Folder table full - group.99999 not added\n"), std::string::npos);
  EXPECT_EQ(ReadFile("TV01.SYS").size(), 250 * FolderRecord::kSize);
}

}  // namespace
}  // namespace tarvo
