// VORMA's migration run whole on the fake platform: the database files it
// leaves, byte for byte, the article split at both terminators, the
// transcript, and the ends of a run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/datum.h"
#include "common/dos_text.h"
#include "database/database_test_fixture.h"
#include "database/folder_table.h"
#include "migrate/vorma_test_support.h"

namespace tarvo::vorma_test {
namespace {

// The day that newly filed entries are expected to carry. The 14 in the expected folder records
// matches its day of the month.
const int kToday = DayNumber(14, 3, 95);

// Adds to the fixture a check that follows each folder entry to its message, so one comparison
// covers the entries, their order and the positions they hold.
class MigrationTest : public VormaFixture {
 protected:
  // The texts filed into folder 1, in order.
  std::vector<std::string> Texts(int folder = 1) const {
    std::vector<std::string> out;
    for (const auto& e : Entries(folder)) out.push_back(MessageText(e.message_pos));
    return out;
  }
};

// No folders are set up beforehand, so both must come from the ACTIVE lines. Article b stands in
// the first file but is also posted to comp.misc, so that folder has to exist before its own
// newsgroup file is reached.
TEST_F(MigrationTest, SmallSpoolGivesTheseDatabaseFilesByteForByte) {
  const std::string a = Lines({"Newsgroups: alt.test", "Subject: Re: Hello", "Message-ID: <1@x>", "Status: R", "",
                               "one"});
  std::string b = "Newsgroups: alt.test,comp.misc\nSubject: re:  Two\nMessage-ID: <2@x>\n\n";
  b += std::string(242 - b.size() - 1, 'b') + "\n";  // exactly one first block of text
  // With its line end d has 299 bytes, more than the 242 that a first block takes, so this is the
  // article that needs a second block.
  std::string d = "Newsgroups: comp.misc\nSubject: Four\nMessage-ID: <4@x>\nStatus: K\n\n";
  d += std::string(299 - d.size() - 1, 'd') + "\n";
  Spool("alt.test 01 0000000005 0000000001 y\r\ncomp.misc 02 5 1 y\r\n", {{"01", a + kEnd + b + kOnes}, {"02", d}});

  ASSERT_EQ(RunSpool(), 0) << transcript;

  // The screen keeps just the last newsgroup's Unbatching line. The count is 3 although four
  // entries are written, because b is one article in two folders.
  EXPECT_EQ(transcript, " Unbatching comp.misc from 02\n\nCompleted:   3\n" + Counts(3, 0, 0) + "\n");
  EXPECT_EQ(File("NEWS/TV01.SYS"), Records({Folder("alt.test", "0001", 14, 2, 2), Folder("comp.misc", "0002", 14, 2, 2)}));
  // The status letter comes from the Status line, with U where there is none. A leading "Re:" is
  // dropped from the subject whatever its case, together with the blanks after it, so "re:  Two"
  // is stored as "Two".
  EXPECT_EQ(File("NEWS/TV010001.FLD"), Entry(257, kToday, 'R', "Hello") + Entry(513, kToday, 'U', "Two"));
  EXPECT_EQ(File("NEWS/TV010002.FLD"), Entry(513, kToday, 'U', "Two") + Entry(769, kToday, 'K', "Four"));
  // d's file ends with a line end: its text carries one empty line more.
  const std::string d_text = d + "\n";
  // Blocks are 256 bytes and positions count from 1, so after the header block a stands at 257, b
  // at 513 and d at 769, with d's second block at 1025. The 300 bytes of d fill 242 in the first
  // block and leave 58, and its length field is 256 + 58 = 314. The 2 in b's block matches its two
  // folders.
  EXPECT_EQ(File("NEWS/TV01.MSG"), HeaderBlock(0, 0, 0) + FirstBlock(0, 257, static_cast<int32_t>(a.size()), 1, a) +
                                       FirstBlock(0, 513, 242, 2, b) +
                                       FirstBlock(1025, 1025, 256 + 300 - 242, 1, d_text) +
                                       NextBlockBytes(0, d_text.substr(242)));
  // Every history byte of a migrated article is U, whatever its status.
  std::string hst(1024, ' ');
  // One byte for each article in the order of migration, not one for each entry: b takes a single
  // byte for its two folders.
  hst[0] = hst[1] = hst[2] = 'U';
  EXPECT_EQ(File("NEWS/TV01.HST"), hst);
  // IDs stand in the same order as the history bytes, one line for each article.
  EXPECT_EQ(File("NEWS/TV01.IDS"), " <1@x>\r\n <2@x>\r\n <4@x>\r\n");
}

struct SplitCase {
  const char* name;
  std::string file;
  std::vector<std::string> texts;  // filed into g, in order
  // Includes the junked articles: three terminators alone give 3 processed and 3 junked.
  int processed;
  int junked;
};

class SplitTest : public MigrationTest, public ::testing::WithParamInterface<SplitCase> {};

// Compares both the stored texts and the counts, since an empty article leaves no text behind and
// shows up in the counts alone.
TEST_P(SplitTest, ArticlesAreTheTextBetweenTerminators) {
  const SplitCase& c = GetParam();
  Folders({"g"});
  Spool("g f 1 1 y\n", {{"f", c.file}});
  ASSERT_EQ(RunSpool(), 0) << transcript;
  EXPECT_EQ(Texts(), c.texts);
  EXPECT_TRUE(Has(transcript, Counts(c.processed, 0, c.junked)));
}

// Every article that should be filed starts with this line. An empty article has no Newsgroups
// line, so it matches no folder and is junked.
const std::string g = "Newsgroups: g\n";
// Rules these cases pin down: a line with four ones anywhere in it ends the article and is dropped
// whole, while @@@@END may be followed by blanks only. A last line without a line end gains one. A
// file that stops right after a terminator holds no further article, but a lone empty line there
// counts as one and is junked.
INSTANTIATE_TEST_SUITE_P(
    Files, SplitTest,
    ::testing::Values(
        SplitCase{"both terminators", g + "\nx\n" + kEnd + g + "\ny\n" + kOnes, {g + "\nx\n", g + "\ny\n"}, 2, 0},
        SplitCase{"CR LF lines", "Newsgroups: g\r\n\r\nx\r\n@@@@END\r\n" + g + "\r\ny\r\n\x01\x01\x01\x01\r\n",
                  {g + "\nx\n", g + "\ny\n"}, 2, 0},
        SplitCase{"four ones after each of several short articles",
                  g + "\nx\n" + kOnes + g + "\ny\nmore\n" + kOnes + g + "\nz\n" + kOnes,
                  {g + "\nx\n", g + "\ny\nmore\n", g + "\nz\n"}, 3, 0},
        SplitCase{"four ones inside a line", g + "\nx\nzz\x01\x01\x01\x01zz\n" + g + "\ny\n" + kEnd,
                  {g + "\nx\n", g + "\ny\n"}, 2, 0},
        SplitCase{"terminator ends the header", g + kEnd + g + "Subject: s\n" + kOnes, {g, g + "Subject: s\n"}, 2, 0},
        SplitCase{"trailing blanks after the terminator", g + "\nx\n@@@@END   \n" + g + "\ny\n" + kEnd,
                  {g + "\nx\n", g + "\ny\n"}, 2, 0},
        SplitCase{"lookalikes are text", g + "\n@@@@ENDX\n@@@@EN\n\x01\x01\x01\n" + kEnd,
                  {g + "\n@@@@ENDX\n@@@@EN\n\x01\x01\x01\n"}, 1, 0},
        SplitCase{"no terminator at the end", g + "\nx\n" + kEnd + g + "\nlast", {g + "\nx\n", g + "\nlast\n"}, 2, 0},
        SplitCase{"ends inside a terminator", g + "\nx\n@@@@EN", {g + "\nx\n@@@@EN\n"}, 1, 0},
        SplitCase{"two terminators make an empty article", g + "\nx\n" + kEnd + kEnd, {g + "\nx\n"}, 2, 1},
        SplitCase{"only terminators", kEnd + kOnes + kEnd, {}, 3, 3},
        SplitCase{"an empty line after the last terminator", g + "\nx\n" + kEnd + "\n", {g + "\nx\n"}, 2, 1}),
    [](const ::testing::TestParamInfo<SplitCase>& info) {
      std::string name;
      // GoogleTest accepts only letters, digits and underscores in parameter names, so the blanks
      // of the case names have to be replaced.
      for (const char* p = info.param.name; *p; ++p) name += (*p == ' ') ? '_' : *p;
      return name;
    });

// The reader's windows never cut a terminator or a line: a terminator of
// either kind at every offset around 4092, 4096 and 8192 splits the file
// exactly there.
TEST_F(MigrationTest, TerminatorsAtEveryOffsetAroundReadWindows) {
  Folders({"g"});
  // Has no Message-ID, so the many identical "second" articles are all filed instead of being
  // dropped as duplicates.
  const std::string head = "Newsgroups: g\n\n";
  std::string file;
  std::vector<std::string> texts;
  std::vector<size_t> offsets;
  for (size_t o = 4084; o <= 4100; ++o) offsets.push_back(o);
  for (size_t o = 8184; o <= 8200; ++o) offsets.push_back(o);
  for (size_t o = 12284; o <= 12292; ++o) offsets.push_back(o);
  for (size_t i = 0; i < offsets.size(); ++i) {
    // One article per offset, each in a file of its own so that each
    // terminator stands at that offset of its file.
    std::string text = head;
    while (text.size() + 100 < offsets[i]) text += std::string(99, static_cast<char>('a' + i % 26)) + "\n";
    // The loop stops with 1 to 100 bytes to go, so the count of z is never negative. For offset
    // 4084 the 15 bytes of head and 40 lines of 100 make 4015, and 68 z with a line end fill the
    // remaining 69.
    text += std::string(offsets[i] - text.size() - 1, 'z') + "\n";
    ASSERT_EQ(text.size(), offsets[i]);
    // The kinds alternate from file to file, so neighbouring offsets meet different terminators.
    const std::string& terminator = i % 2 == 0 ? kEnd : kOnes;
    file = text + terminator + head + "second\n" + terminator;
    texts.push_back(text);
    // Shows that reading resumes at the first byte after the terminator: a byte lost or left over
    // would change this text.
    texts.push_back(head + "second\n");
    dir.Write("SPOOL/NEWS/F" + std::to_string(i), file);
  }
  std::string active;
  // All lines name the same newsgroup, so the texts of every file land in folder 1 in the order of
  // these lines, which is the order of texts.
  for (size_t i = 0; i < offsets.size(); ++i) active += "g F" + std::to_string(i) + " 1 y\n";
  dir.Write("SPOOL/ACTIVE", active);
  ASSERT_EQ(RunSpool(), 0) << transcript;
  EXPECT_EQ(Texts(), texts);
}

// Runs the same spool twice, first with an ID history and then with history=0, where nothing is
// known of earlier articles.
TEST_F(MigrationTest, SameArticleInTwoFilesIsADuplicateOnlyWithHistory) {
  Folders({"a", "b"});
  Spool("a 1 1 1 y\nb 2 1 1 y\n", {{"1", Simple("a", "s", "<same@x>") + kEnd},
                                   {"2", Simple("b", "s", "<same@x>") + kEnd + Simple("b", "t", "") + kEnd}});
  ASSERT_EQ(RunSpool(), 0);
  // All three articles count as processed; the second <same@x> is the duplicate, although it
  // stands in another file and names another newsgroup.
  EXPECT_TRUE(Has(transcript, Counts(3, 1, 0)));
  EXPECT_EQ(Entries(1).size(), 1u);
  EXPECT_EQ(Entries(2).size(), 1u);  // only the article without an ID

  VormaFixture::TearDown();
  config = "home=C:\\NEWS\r\nhistory=0\r\n";
  // The second run needs empty folders and no files of the first one. Entries left over would
  // spoil the counts, and an old TV01.IDS would fail the last check.
  dir.Write("NEWS/TV01.SYS", Records({Folder("a", "0001"), Folder("b", "0002")}));
  for (const char* f : {"NEWS/TV010001.FLD", "NEWS/TV010002.FLD", "NEWS/TV01.MSG", "NEWS/TV01.HST", "NEWS/TV01.IDS"})
    std::remove((dir / f).c_str());
  ASSERT_EQ(RunSpool(), 0);
  EXPECT_EQ(Entries(1).size(), 1u);
  EXPECT_EQ(Entries(2).size(), 2u);
  EXPECT_FALSE(dir.Exists("NEWS/TV01.IDS"));
}

// One newsgroup file is absent and one is empty. Neither makes the run fail, unlike a file that
// exists but cannot be read (UnreadableNewsgroupFileIsSkipped).
TEST_F(MigrationTest, TheSpoolIsNeverChanged) {
  Folders({"a"});
  Spool("a 1 1 1 y\na missing 1 1 y\nb empty 1 y\n", {{"1", Simple("a", "s", "<1@x>") + kEnd}, {"empty", ""}});
  const auto before = SpoolFiles();
  ASSERT_EQ(RunSpool(), 0) << transcript;
  EXPECT_EQ(SpoolFiles(), before);
  // The missing file is passed over in silence; the empty one shows its line.
  EXPECT_TRUE(Has(transcript, Counts(1, 0, 0)));
  EXPECT_EQ(transcript.find("missing"), std::string::npos) << transcript;
}

TEST_F(MigrationTest, MissingOrEmptyActiveFileEndsTheRun) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "missing");
    // Creates the news directory, so that the ACTIVE file is the one thing lacking.
    dir.Write("SPOOL/NEWS/.keep", "");
    if (empty) dir.Write("SPOOL/ACTIVE", "");
    const auto before = SpoolFiles();
    EXPECT_EQ(RunSpool(), 1);
    EXPECT_TRUE(Has(transcript, "Read IDs   ACTIVE file not found"));
    EXPECT_EQ(SpoolFiles(), before);
    // The run has to stop before it creates any database file.
    EXPECT_FALSE(dir.Exists("NEWS/TV01.MSG"));
  }
}

// The 150 character name checks that file names are not cut. Blank lines are passed over without a
// notice, while a line with text but fewer than two blanks is reported and adds no folder.
TEST_F(MigrationTest, ActiveLinesOfAnyLengthAndLinesWithoutAFileName) {
  const std::string long_name(150, 'L');
  // The explicit length 12 keeps the NUL byte and what follows it; built from the bare literal,
  // the string would end after "nul".
  Spool("   \n\nlonely\ntwo fields\r\nlong " + long_name + " 1 y\n" + std::string("nul\0x f 1 y\n", 12),
        {{long_name, Simple("long", "s", "<1@x>") + kEnd}, {"f", Simple(std::string("nul\0x", 5), "t", "<2@x>")}});
  // Lines that name no file leave part of the spool behind: status 1.
  ASSERT_EQ(RunSpool(), 1) << transcript;
  EXPECT_TRUE(Has(transcript, "Skipped ACTIVE line without a file name: lonely"));
  EXPECT_TRUE(Has(transcript, "Skipped ACTIVE line without a file name: two fields"));
  EXPECT_TRUE(Has(transcript, Counts(2, 0, 0)));
  const auto table = Table();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(TrimRight(table[0].name), "long");
  EXPECT_EQ(TrimRight(table[1].name), std::string_view("nul\0x", 5));
  EXPECT_EQ(Entries(1).size(), 1u);
  EXPECT_EQ(Entries(2).size(), 1u);
}

// A full folder table refuses the newsgroups it cannot take, as KESTA
// does; their articles are junked, never filed into another folder.
TEST_F(MigrationTest, NewsgroupsBeyondTheFolderTableAreJunked) {
  std::string active;
  // Two newsgroups more than the 250 folders the table takes, so g0250 and g0251 are refused. Only
  // f0 and f250 exist; the other files are passed over.
  for (int i = 0; i < 252; ++i) active += "g" + FourDigits(i) + " f" + std::to_string(i) + " 1 y\n";
  Spool(active, {{"f250", Simple("g0250", "late", "<250@x>") + kEnd + Simple("g0000", "early", "<0@x>") + kEnd},
                 {"f0", Simple("g0000", "first", "<f@x>") + kEnd}});
  ASSERT_EQ(RunSpool(), 1) << transcript;
  EXPECT_TRUE(Has(transcript, "Folder table full - g0250 not added"));
  EXPECT_TRUE(Has(transcript, "Folder table full - g0251 not added"));
  // The file of a refused newsgroup is still read: its article for g0250 is junked, but the one
  // for g0000 is filed after "first".
  EXPECT_TRUE(Has(transcript, Counts(3, 0, 1)));
  EXPECT_EQ(Table().size(), 250u);
  const auto entries = Entries(1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].subject.substr(0, 5), "first");
  EXPECT_EQ(entries[1].subject.substr(0, 5), "early");
  std::vector<DirEntry> files;
  ASSERT_EQ(platform.List("C:\\NEWS\\TV01????.FLD", 0, &files), 0);
  ASSERT_EQ(files.size(), 1u);  // no other folder took anything
  EXPECT_EQ(files[0].name, "TV010001.FLD");
}

// More notices than the rows below the progress lines: each stays whole,
// and the progress lines stay clean, however many there are.
TEST_F(MigrationTest, NoticesBeyondTheLastRowOverwriteNothing) {
  std::string active;
  std::map<std::string, std::string> files;
  for (int i = 0; i < 300; ++i) {
    active += "g" + FourDigits(i) + " f" + std::to_string(i) + " 1 y\n";
    files["f" + std::to_string(i)] = Simple("g" + FourDigits(i), "s", "<" + std::to_string(i) + "@x>") + kEnd;
  }
  Spool(active, files);
  ASSERT_EQ(RunSpool(), 1) << transcript;
  // The table takes g0000 to g0249, so the last 50 newsgroups each give a notice and have their
  // one article junked. The line ends on both sides of the searched text show that nothing else
  // was written into that row.
  for (int i = 250; i < 300; ++i) {
    EXPECT_TRUE(Has(transcript, "\nFolder table full - g" + FourDigits(i) + " not added\n")) << i;
  }
  EXPECT_TRUE(Has(transcript, "\n Unbatching g0299 from f299\n")) << transcript;
  EXPECT_TRUE(Has(transcript, "\nCompleted:   300\n" + Counts(300, 0, 50) + "\n")) << transcript;
}

TEST_F(MigrationTest, ExistingFoldersTakeTheArticles) {
  dir.Write("NEWS/TV01.SYS", Records({Folder("b", "0007", 3, 5, 1)}));
  // Both ACTIVE lines name file 1, so it is read twice and its article is a duplicate the second
  // time. That is why each counter of b rises by just one.
  Spool("b 1 1 1 y\nc 1 1 1 y\n", {{"1", Simple("b,c", "s", "<1@x>") + kEnd}});
  ASSERT_EQ(RunSpool(), 0) << transcript;
  // The counters of an existing folder are added to, 5 to 6 and 1 to 2, not counted afresh. The
  // new folder takes the number after the highest in use, 0008 after 0007.
  EXPECT_EQ(File("NEWS/TV01.SYS"), Records({Folder("b", "0007", 3, 6, 2), Folder("c", "0008", 14, 1, 1)}));
}

// Articles for more folders than the folder file cache holds: files are
// closed and reopened, every entry goes where its article says.
TEST_F(MigrationTest, MoreFoldersThanTheFolderFileCacheHolds) {
  constexpr int kMany = FolderTable::kCacheSize + 6;
  std::vector<std::string> names;
  for (int f = 0; f < kMany; ++f) names.push_back("g" + FourDigits(f));
  Folders(names);
  std::string file;
  for (int i = 0; i < 3 * kMany; ++i) {
    // Stepping by 3 sends consecutive articles to different folders. Each folder gets exactly
    // three only while kMany is no multiple of 3: with 10 folders the order is 0, 3, 6, 9, 2, 5,
    // 8, 1, 4, 7, but with 9 only 0, 3 and 6 would be reached. Mind this when the cache size
    // changes.
    const int f = (i * 3) % kMany;
    file += Simple(names[f], "n" + std::to_string(i), "<" + std::to_string(i) + "@x>") + kEnd;
  }
  // A single ACTIVE line is enough, as articles go by their Newsgroups line and not by the
  // newsgroup whose file holds them.
  Spool("g0000 1 1 1 y\n", {{"1", file}});
  ASSERT_EQ(RunSpool(), 0) << transcript;
  for (int f = 1; f <= kMany; ++f) {
    const auto entries = Entries(f);
    ASSERT_EQ(entries.size(), 3u) << f;
    for (const auto& e : entries) {
      // Skips the "n"; stoi stops at the blanks that pad the subject.
      int i = std::stoi(e.subject.substr(1));
      EXPECT_EQ((i * 3) % kMany, f - 1);
      // The line end in the searched text keeps n1 from matching n10.
      EXPECT_TRUE(Has(MessageText(e.message_pos), "Subject: n" + std::to_string(i) + "\n"));
    }
  }
}

TEST_F(MigrationTest, RelativeSpoolPaths) {
  dir.Write("WORK/.keep", "");
  Folders({"a"});
  // A decoy: this spool in the root holds <1@x>, the one below WORK holds <2@x>, so the ID that
  // was filed tells which directory the paths were resolved from.
  Spool("a 1 1 1 y\n", {{"1", Simple("a", "s", "<1@x>") + kEnd}});
  dir.Write("WORK/SPOOL/ACTIVE", "a 1 1 1 y\n");
  dir.Write("WORK/SPOOL/NEWS/1", Simple("a", "s", "<2@x>") + kEnd);
  dir.Write("WORK/SPOOL/NEWS/ACTIVE", "a 1 1 1 y\n");
  platform.SetWorkingDirectory(dir / "WORK");
  // A relative news directory from the current directory; a relative
  // ACTIVE file inside the news directory.
  ASSERT_EQ(Run({"ACTIVE", "SPOOL/NEWS"}), 0) << transcript;
  ASSERT_EQ(Entries(1).size(), 1u);
  EXPECT_TRUE(Has(MessageText(Entries(1)[0].message_pos), "<2@x>"));
}

TEST_F(MigrationTest, TooLittleSpaceEndsTheRunWithTheWarning) {
  Folders({"a", "b"});
  // The second file has over 200000 bytes against 102400 free, while the first is small enough to
  // pass. Space is checked file by file, so the run ends only when it comes to big.
  Spool("a small 1 1 y\nb big 1 1 y\n", {{"small", Simple("a", "s", "<1@x>") + kEnd},
                                         {"big", Simple("b", "t", "<2@x>", std::string(200000, 'x')) + kEnd}});
  platform.SetFreeSpace(100 * 1024);
  EXPECT_EQ(RunSpool(), 1);
  EXPECT_EQ(transcript,
            " Unbatching b from big\n\nRead Hist    1\n"
            "WARNING: Insufficient disk space. Estimated  100 K actual is 100 K\n"
            "         Estimated requirement is 250 K\n\nPress any Key....\n");
  EXPECT_EQ(Entries(1).size(), 1u);  // the file before stays migrated
  EXPECT_TRUE(Entries(2).empty());
}

// A newsgroup file that cannot be read is skipped with a line naming it;
// the run goes on and ends with status 1.
TEST_F(MigrationTest, UnreadableNewsgroupFileIsSkipped) {
  Folders({"a", "b"});
  // Writing dir/x makes dir a directory, so opening it as a newsgroup file fails with a path error
  // rather than as a missing file.
  Spool("a dir 1 1 y\nb 2 1 1 y\n", {{"dir/x", "x"}, {"2", Simple("b", "s", "<1@x>") + kEnd}});
  EXPECT_EQ(RunSpool(), 1);
  EXPECT_TRUE(Has(transcript, "Cannot read C:\\SPOOL\\NEWS\\dir (Path/File access error): file skipped"));
  EXPECT_TRUE(Has(transcript, Counts(1, 0, 0)));
  EXPECT_EQ(Entries(2).size(), 1u);
}

TEST_F(MigrationTest, SystemNameSelectsTheDatabase) {
  Spool("a 1 1 1 y\n", {{"1", Simple("a", "s", "<1@x>") + kEnd}});
  SystemRecordFile({{"07", "home"}});
  // The system name matches whatever its case, and its number 07 goes into the names of the
  // database files. The S= argument may stand before the two paths or, as below, between them.
  ASSERT_EQ(Run({"S=HOME", "C:\\SPOOL\\ACTIVE", "C:\\SPOOL\\NEWS"}), 0) << transcript;
  EXPECT_EQ(File("NEWS/TV07.SYS"), Records({Folder("a", "0001", 14, 1, 1)}));
  EXPECT_FALSE(dir.Exists("NEWS/TV01.SYS"));

  EXPECT_EQ(Run({"C:\\SPOOL\\ACTIVE", "S=AWAY", "C:\\SPOOL\\NEWS"}), 1);
  EXPECT_TRUE(Has(transcript, "TVE: AWAY is invalid."));
}

TEST_F(MigrationTest, WithoutTarvoCfgNothingRuns) {
  Spool("a 1 1 1 y\n", {{"1", Simple("a", "s", "<1@x>") + kEnd}});
  // Calls VormaMain directly, not through the fixture's Run, with no configuration file written by
  // this test.
  EXPECT_EQ(VormaMain(platform, {"C:\\SPOOL\\ACTIVE", "C:\\SPOOL\\NEWS"}), 1);
  EXPECT_TRUE(Has(platform.Transcript(), "Unable to open C:\\TARVO.CFG"));
}

struct DetectCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> args;
  int status;
  std::string says;
  // The two spools hold articles with different subjects, so this also tells which of them was
  // read.
  std::string migrated;  // subject of the article filed; empty: none
};

class DetectTest : public MigrationTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(DetectTest, SpoolFoundThroughTheEnvironment) {
  const DetectCase& c = GetParam();
  // Mixed case keys, blanks around the equals sign, a trailing backslash and a relative directory
  // must all still lead to C:\SPOOL.
  dir.Write("CPP/CPPNEWS.INI", "[dirs]\r\nnewsbase = c:\\spool\\news\\\r\nBaseDir=..\\SPOOL\r\n");
  dir.Write("SN/ACTIVE", "a 1 1 1 y\n");
  dir.Write("SN/NEWSBASE/1", Simple("a", "snews", "<s@x>") + kEnd);
  Spool("a 1 1 1 y\n", {{"1", Simple("a", "cpp", "<c@x>") + kEnd}});
  for (const auto& [k, v] : c.env) platform.SetEnv(k, v);
  EXPECT_EQ(Run(c.args), c.status) << transcript;
  EXPECT_TRUE(Has(transcript, c.says));
  const auto entries = Entries(1);
  if (c.migrated.empty()) {
    EXPECT_TRUE(entries.empty());
  } else {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(TrimRight(entries[0].subject), c.migrated);
  }
}

// The environment decides whenever fewer than two paths are given. CPPNEWS goes before SNEWS, and
// there is no falling back: with CPPNEWS set but no CPPNEWS.INI in its directory the run fails,
// even though SNEWS names a usable spool.
INSTANTIATE_TEST_SUITE_P(
    Environments, DetectTest,
    ::testing::Values(
        DetectCase{"cppnews", {{"CPPNEWS", "C:\\CPP"}}, {}, 0, "CPPNEWS detected.", "cpp"},
        DetectCase{"cppnews_first", {{"CPPNEWS", "C:\\CPP\\"}, {"SNEWS", "C:\\SN"}}, {"S=", "C:\\X"}, 0,
                   "CPPNEWS detected.", "cpp"},
        DetectCase{"snews", {{"SNEWS", "C:\\SN"}}, {"C:\\SPOOL\\ACTIVE"}, 0, "SNEWS detected.", "snews"},
        DetectCase{"snews_names_a_file", {{"SNEWS", "C:\\SN\\ACTIVE"}}, {}, 1,
                   "SNEWS detected, but could not identify ACTIVE file", ""},
        DetectCase{"cppnews_without_ini", {{"CPPNEWS", "C:\\SN"}, {"SNEWS", "C:\\SN"}}, {}, 1,
                   "CPPNEWS detected, but could not identify ACTIVE file", ""},
        DetectCase{"neither", {}, {}, 1, "Cannot idenitfy SNEWS or CPPNEWS", ""}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvo::vorma_test
