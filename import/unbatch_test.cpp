/*
 * Runs Unbatch on small batches against a scratch database and checks what it leaves behind:
 * message blocks, folder entries, folder counts, message-IDs and the printed transcript. The usual
 * path is that Folders sets up the folder table, Article or Simple builds the batch, Run stores
 * and unbatches it, and Entries, File and MessageText read the result back. The database outlives
 * a Run, so a second Run in the same test meets the IDs, entries and free blocks of the first. The
 * throughput test does without the fixture because it needs a clock of its own.
 */
#include "import/unbatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/datum.h"
#include "common/le_bytes.h"
#include "database/message_file_format.h"
#include "import/unbatch_test_support.h"

namespace tarvo::unbatch_test {
namespace {

using namespace std::string_literals;

class UnbatchTest : public UnbatchFixture {};

// The 256-byte block that starts a message: a 14-byte head and up to 242 bytes of text, padded to
// full length so that the next block starts at a multiple of 256.
std::string Block(const MessageHead& head, std::string_view text) {
  return head.Encode() + PadRight(text, kFirstBlockText);
}
// A later block of a message: a 4-byte link to the next block, 0 in the last one, then up to 252
// bytes of text. Without a head it holds ten bytes more text than the first block.
std::string NextBlock(int32_t next, std::string_view text) {
  char link[4];
  PutLe32(link, next);
  return std::string(link, 4) + PadRight(text, kNextBlockText);
}

// Compares whole files and not single fields, so a change of layout, padding or order shows here.
// t2 is filed in both folders while its text is stored once.
TEST_F(UnbatchTest, SmallBatchGivesTheseDatabaseFilesByteForByte) {
  Folders({"a", "b"});
  std::string t1 = "From: ann@example.org\nNewsgroups: a\nSubject: Hello\nMessage-ID: <1@x>\n\nShort.\n";
  std::string t2 = "From: bob@example.org\nNewsgroups: b,a\nSubject: Re: Hello\nStatus: R\nMessage-ID: <2@x>\n\n" +
                   std::string(500, 'z') + "\n";
  // t1 must fit in one block and t2 must need exactly three, because the block positions below are
  // written out by hand. t2 has 587 bytes, more than 242 + 252 = 494 and less than 746.
  ASSERT_LT(t1.size(), kFirstBlockText);
  ASSERT_GT(t2.size(), kFirstBlockText + kNextBlockText);
  ASSERT_LT(t2.size(), kFirstBlockText + 2 * kNextBlockText);
  // t2 goes in without its last LF, because the end of the batch ends the last line; the stored
  // text has that LF again.
  ASSERT_TRUE(Run("#! rnews " + std::to_string(t1.size()) + "\n" + t1 + "#! rnews " + std::to_string(t2.size()) +
                  "\n" + t2.substr(0, t2.size() - 1)));

  // The file header is all zero because no block is free: its first three numbers are the head,
  // the tail and the byte count of the free list.
  std::string msg = std::string(256, '\0');
  msg += Block({0, 257, static_cast<int32_t>(t1.size()), 1}, t1);
  // Positions count from 1: t1 lies at 257, t2 at 513, 769 and 1025. The head holds the next
  // block, the last block, a length and the number of entries. The length counts each block before
  // the last as a full 256 bytes, so for t2 it is 512 + 587 - 494 = 605 and not 587.
  msg += Block({769, 1025, static_cast<int32_t>(512 + t2.size() - 494), 2}, t2.substr(0, 242));
  msg += NextBlock(1025, t2.substr(242, 252));
  msg += NextBlock(0, t2.substr(494));
  EXPECT_EQ(File("NEWS/TV01.MSG"), msg);

  int32_t today = TodayNumber(platform);
  // Folder a gets both entries in batch order and folder b only the second, with the same
  // position. The reply prefix is cut off the subject of t2.
  FolderEntry e1{257, today, 'U', "Hello"}, e2{513, today, 'R', "Hello"};
  EXPECT_EQ(File("NEWS/TV010001.FLD"), e1.Encode() + e2.Encode());
  EXPECT_EQ(File("NEWS/TV010002.FLD"), e2.Encode());
  // The last two figures are the message and unread counts. t2 raises both by one although its
  // status is R.
  EXPECT_EQ(File("NEWS/TV01.SYS"), Record("a", 1, 2, 2).Encode() + Record("b", 2, 1, 1).Encode());
  EXPECT_EQ(File("NEWS/TV01.HST"), "UR" + std::string(1022, ' '));
  EXPECT_EQ(File("NEWS/TV01.IDS"), " <1@x>\r\n <2@x>\r\n");
  EXPECT_FALSE(dir.Exists("NEWS/TV01.NSY"));
}

// The subject, status and newsgroup rules of the header scan, each shown by
// what lands in the folder index.
struct HeaderCase {
  const char* what;
  std::vector<std::string> header;  // header lines (the Newsgroups line included)
  int folder;                       // folder expected to get the entry; 0 none (junk)
  std::string subject;
  char status;
};

// Each case runs one article and looks up the entry it makes. The articles carry no Message-ID, so
// none can be taken for a duplicate of an earlier case, although the database stays in place.
TEST_F(UnbatchTest, HeaderLinesGiveSubjectStatusAndFolders) {
  const std::vector<HeaderCase> cases = {
      {"two reply prefixes keep one", {"Newsgroups: a", "Subject: Re: Re: Plans"}, 1, "Re: Plans", 'U'},
      {"prefix without blank loses three characters", {"Newsgroups: a", "Subject: RE:Plans"}, 1, "Plans", 'U'},
      {"prefix in any case, leading blanks first", {"Newsgroups: a", "Subject:    rE:   Plans"}, 1, "Plans", 'U'},
      {"only Re: is a prefix", {"Newsgroups: a", "Subject: Reply needed"}, 1, "Reply needed", 'U'},
      {"no Subject line", {"Newsgroups: a"}, 1, "No Subject", 'U'},
      {"empty Subject line", {"Newsgroups: a", "Subject: "}, 1, "No Subject", 'U'},
      {"a later Subject replaces", {"Subject: one", "Newsgroups: a", "Subject: two"}, 1, "two", 'U'},
      {"header names in any case", {"NEWSGROUPS: b", "subject: Quiet"}, 2, "Quiet", 'U'},
      {"Status R and more letters", {"Newsgroups: a", "Status: RO"}, 1, "No Subject", 'R'},
      {"Status in lower case", {"Newsgroups: a", "Status: k"}, 1, "No Subject", 'K'},
      {"Status other letter", {"Newsgroups: a", "Status: X"}, 1, "No Subject", 'U'},
      {"Status empty", {"Newsgroups: a", "Status:"}, 1, "No Subject", 'U'},
      {"Newsgroups without blank is no Newsgroups", {"Newsgroups:a"}, 0, "", 'U'},
      {"Newsgroups without blank, another line names a folder", {"Newsgroups:a", "Newsgroups: b"}, 2, "No Subject", 'U'},
      {"second Newsgroups line joins the list", {"Newsgroups: zzz", "Newsgroups: b"}, 2, "No Subject", 'U'},
      {"no newsgroups at all", {"Subject: lost"}, 0, "", 'U'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folders({"a", "b"});
    // The index files are emptied because entries of the case before would be counted with this
    // one's.
    dir.Write("NEWS/TV010001.FLD", "");
    dir.Write("NEWS/TV010002.FLD", "");
    std::vector<std::string> lines{"From: x@y"};
    lines.insert(lines.end(), c.header.begin(), c.header.end());
    lines.push_back("");
    lines.push_back("text");
    // The transcript runs on over all cases and the statistics of two junk cases are alike, so
    // only the text after this mark may be searched.
    size_t mark = Transcript().size();
    ASSERT_TRUE(Run(Article(lines)));
    auto a = Entries(1), b = Entries(2);
    if (c.folder == 0) {
      EXPECT_TRUE(a.empty() && b.empty());
      EXPECT_TRUE(Has(Transcript().substr(mark), Stats(1, 0, 1, 0, 0)));
      continue;
    }
    auto& got = c.folder == 1 ? a : b;
    ASSERT_EQ(got.size(), 1u);
    // The other folder must stay empty, so an entry filed in both folders fails as well.
    EXPECT_EQ((c.folder == 1 ? b : a).size(), 0u);
    EXPECT_EQ(got[0].subject, PadRight(c.subject, 70));
    EXPECT_EQ(got[0].status, c.status);
  }
}

TEST_F(UnbatchTest, TwoNewsgroupsLinesFileIntoBothInOrder) {
  Folders({"a", "b"});
  ASSERT_TRUE(Run(Article({"Newsgroups: b", "Newsgroups: a", "Subject: s", "", "x"})));
  ASSERT_EQ(Entries(1).size(), 1u);
  ASSERT_EQ(Entries(2).size(), 1u);
  EXPECT_EQ(Entries(1)[0].message_pos, Entries(2)[0].message_pos);
  // refCount counts both entries.
  std::string msg = File("NEWS/TV01.MSG");
  // message_pos counts from 1, hence the - 1; offset 12 skips the three 4-byte numbers at the
  // start of the message head.
  EXPECT_EQ(GetLe16(msg.data() + Entries(1)[0].message_pos - 1 + 12), 2);
}

// First means first in the article's own list and not in the folder table: c is folder 3 and still
// wins over a and b.
TEST_F(UnbatchTest, CrossPostZeroFilesIntoTheFirstFolderOnly) {
  settings.cross_post = 0;
  Folders({"a", "b", "c"});
  ASSERT_TRUE(Run(Simple("c,a,b", "s", "<1@x>")));
  EXPECT_EQ(Entries(3).size(), 1u);
  EXPECT_EQ(Entries(1).size(), 0u);
  EXPECT_EQ(Entries(2).size(), 0u);
}

// Count lines serve only to separate articles here: 10 is not the size of the second article and
// the third count line has no number, yet the texts come out whole.
TEST_F(UnbatchTest, ArticleTextsAndBatchBoundaries) {
  Folders({"a"});
  // The first line is not a count line and is lost; an article without body
  // is followed directly by the next count line; the batch ends with a line
  // end, so its last article carries one extra empty line.
  std::string batch = "Path: lost!line\n" + std::string("Newsgroups: a\nSubject: first\n\nbody one\n") +
                      "#! rnews 10\nNewsgroups: a\nSubject: headers only\n" +
                      "#! rnews\nNewsgroups: a\nSubject: last\n\nend\n";
  ASSERT_TRUE(Run(batch));
  auto e = Entries(1);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(MessageText(e[0].message_pos), "Newsgroups: a\nSubject: first\n\nbody one\n");
  EXPECT_EQ(MessageText(e[1].message_pos), "Newsgroups: a\nSubject: headers only\n");
  EXPECT_EQ(MessageText(e[2].message_pos), "Newsgroups: a\nSubject: last\n\nend\n\n");
  EXPECT_TRUE(Has(Transcript(), Stats(3, 0, 0, 0, 3)));
}

// A count line opens an article even when nothing follows it, so two are processed. The second has
// no Newsgroups line and is therefore junk.
TEST_F(UnbatchTest, CountLineAtTheVeryEndIsAnEmptyJunkArticle) {
  Folders({"a"});
  ASSERT_TRUE(Run(Simple("a", "s", "<1@x>") + "#! rnews 0"));
  EXPECT_EQ(Entries(1).size(), 1u);
  EXPECT_TRUE(Has(Transcript(), Stats(2, 0, 1, 0, 1)));
}

TEST_F(UnbatchTest, SecondRunCountsEveryArticleWithAnIdAsDuplicate) {
  Folders({"a"});
  std::string batch = Simple("a", "one", "<1@x>") + Simple("a", "two", "") + Simple("a", "three", "<3@x>");
  ASSERT_TRUE(Run(batch));
  EXPECT_TRUE(Has(Transcript(), Stats(3, 0, 0, 0, 3)));
  // The IDs kept from the first run make articles one and three duplicates. Article two has no ID
  // to compare and is filed again, which gives 3 + 1 = 4 entries.
  ASSERT_TRUE(Run(batch));
  EXPECT_TRUE(Has(Transcript(), Stats(3, 2, 0, 0, 1)));
  EXPECT_EQ(Entries(1).size(), 4u);  // the article without Message-ID twice
  EXPECT_EQ(File("NEWS/TV01.IDS"), " <1@x>\r\n <3@x>\r\n");
}

// The sorted file replaces the folder's at once when the folder was new to
// the run, and only after a flush when it held entries from before.
TEST_F(UnbatchTest, SortFlushesOnlyFoldersThatHeldEntriesBefore) {
  Folders({"a"});
  // Subjects out of thread order, so that the sort writes a sorted file.
  const std::string first = Simple("a", "one", "<1@x>") + Simple("a", "two", "<2@x>") + Simple("a", "one", "<3@x>");
  ASSERT_TRUE(Run(first));
  // The call counter runs on over both runs, so the first run's flushes are subtracted to get
  // those of the second.
  const uint64_t fresh_flushes = platform.CallCount(CallKind::kFlush);
  ASSERT_TRUE(Run(Simple("a", "three", "<4@x>") + Simple("a", "two", "<5@x>")));
  const uint64_t old_flushes = platform.CallCount(CallKind::kFlush) - fresh_flushes;
  EXPECT_EQ(old_flushes, fresh_flushes + 1);
  std::vector<std::string> subjects;
  for (const FolderEntry& e : Entries(1)) subjects.emplace_back(TrimRight(e.subject));
  // Threads stand in the order of their first entry and not by alphabet, since three follows two.
  // The new article of thread two moves up to the older one.
  EXPECT_EQ(subjects, (std::vector<std::string>{"one", "one", "two", "two", "three"}));
}

// With history 0 no ID file is written, so nothing marks the second copy as a duplicate.
TEST_F(UnbatchTest, HistoryZeroStoresTheSameArticleTwice) {
  settings.history = 0;
  Folders({"a"});
  ASSERT_TRUE(Run(Simple("a", "one", "<1@x>") + Simple("a", "one", "<1@x>")));
  EXPECT_TRUE(Has(Transcript(), Stats(2, 0, 0, 0, 2)));
  EXPECT_EQ(Entries(1).size(), 2u);
  EXPECT_FALSE(dir.Exists("NEWS/TV01.IDS"));
}

TEST_F(UnbatchTest, JunkLeavesOnlyItsMessageId) {
  Folders({"a"});
  ASSERT_TRUE(Run(Simple("a", "kept", "<1@x>")));
  std::string msg_before = File("NEWS/TV01.MSG");
  ASSERT_TRUE(Run(Simple("nowhere.at.all", "lost", "<2@x>", std::string(700, 'j'))));
  EXPECT_TRUE(Has(Transcript(), Stats(1, 0, 1, 0, 0)));
  EXPECT_EQ(Entries(1).size(), 1u);
  EXPECT_EQ(File("NEWS/TV01.IDS"), " <1@x>\r\n <2@x>\r\n");
  // Its blocks went to the free list: freeBytes of the header counts them.
  std::string msg = File("NEWS/TV01.MSG");
  // The junked article is the only reason the file grew, so the whole growth must be free. A
  // smaller figure would mean blocks that belong neither to a message nor to the free list.
  EXPECT_EQ(GetLe32(msg.data() + 8), static_cast<int32_t>(msg.size() - msg_before.size()));
}

TEST_F(UnbatchTest, KillFileKillsAndKilledArticlesAreNeverFiled) {
  dir.Write("KILL.TXT", "SUBJECT: *MONEY*\r\nFROM: BOB\r\n");
  settings.killfile = "C:\\KILL.TXT";
  // A folder whose name is blank (left by an old in-tray= of blanks) must not
  // receive killed articles or articles without newsgroups.
  {
    std::string bytes = Record("", 1).Encode() + Record("a", 2).Encode();
    dir.Write("NEWS/TV01.SYS", bytes);
  }
  std::string batch = Article({"From: bobby@example.org", "Newsgroups: a", "Message-ID: <k1@x>", "", "x"}) +
                      Article({"From: ann@example.org", "Newsgroups: nowhere", "Subject: Easy money", "", "x"}) +
                      Article({"From: ann@example.org", "Subject: no groups", "", "x"}) +
                      Article({"From: ann@example.org", "Newsgroups: a", "Subject: Re: kept", "Message-ID: <ok@x>", "", "Money"});
  ASSERT_TRUE(Run(batch));
  EXPECT_TRUE(Has(Transcript(), Stats(4, 0, 1, 2, 1)));
  EXPECT_EQ(Entries(1).size(), 0u);
  ASSERT_EQ(Entries(2).size(), 1u);
  EXPECT_EQ(Entries(2)[0].subject, PadRight("kept", 70));
  // Killed articles leave no message-ID behind.
  EXPECT_EQ(File("NEWS/TV01.IDS"), " <ok@x>\r\n");
}

// RunOnly writes no batch, so the file is missing when Unbatch starts. An empty batch prints no
// statistics and creates no message file.
TEST_F(UnbatchTest, MissingBatchIsCreatedEmptyAndGoesThrough) {
  Folders({"a"});
  EXPECT_TRUE(RunOnly());
  EXPECT_TRUE(dir.Exists("BATCH.TXT"));
  EXPECT_EQ(File("BATCH.TXT"), "");
  EXPECT_EQ(Transcript(), " Unbatching from C:\\BATCH.TXT\n");
  EXPECT_FALSE(dir.Exists("NEWS/TV01.MSG"));
}

// Tries the limit from both sides, one byte short and exactly enough. The batch has 100081 bytes,
// so 100081 * 1.25 + 24576 = 149677.25 is rounded to 149677. In the warning 149676 and 149677 both
// show as 146 K, so only the refusal tells them apart.
TEST_F(UnbatchTest, TooLittleSpaceRefusesTheRun) {
  Folders({"a"});
  std::string batch = Simple("a", "s", "<1@x>", std::string(100000, 'x'));
  // Required: 1.25 x the batch + 24576. The message file's free bytes count too.
  int64_t required = RoundHalfEven(batch.size() * 1.25 + 24576);
  platform.SetFreeSpace(static_cast<uint64_t>(required - 1));
  // The refused run waits at its Press any Key prompt, so a key has to be ready before it starts.
  platform.SetKeys("x");
  EXPECT_FALSE(Run(batch));
  auto k = [](int64_t b) { return " " + std::to_string(RoundHalfEven(b / 1024.0)) + " "; };
  EXPECT_EQ(Transcript(), " Unbatching from C:\\BATCH.TXT\n\nWARNING: Insufficient disk space. Estimated " +
                              k(required - 1) + "K actual is" + k(required - 1) + "K\n" +
                              "          Estimated requirement is" + k(required) + "K\n\nPress any Key....\n");
  // A refused run must file nothing, and its message-ID must not be kept either, or the same batch
  // would count as a duplicate below.
  EXPECT_EQ(Entries(1).size(), 0u);
  EXPECT_EQ(File("NEWS/TV01.MSG"), "");

  // Exactly enough: the run goes through.
  platform.SetFreeSpace(static_cast<uint64_t>(required));
  EXPECT_TRUE(Run(batch));
  EXPECT_EQ(Entries(1).size(), 1u);
}

TEST_F(UnbatchTest, FreeBytesOfTheMessageFileCountAsSpace) {
  Folders({"a"});
  // A first run leaves a junked article's blocks on the free list.
  ASSERT_TRUE(Run(Simple("nowhere", "s", "<1@x>", std::string(3000, 'x'))));
  std::string msg = File("NEWS/TV01.MSG");
  int32_t free_bytes = GetLe32(msg.data() + 8);
  ASSERT_GT(free_bytes, 0);
  std::string batch = Simple("a", "s", "<2@x>", std::string(5000, 'y'));
  int64_t required = RoundHalfEven(batch.size() * 1.25 + 24576);
  // One byte short even with the free blocks counted in, then exactly enough. The refusal leaves
  // the free list as it was, so free_bytes holds for both runs.
  platform.SetFreeSpace(static_cast<uint64_t>(required - free_bytes - 1));
  platform.SetKeys(" ");
  EXPECT_FALSE(Run(batch));
  platform.SetFreeSpace(static_cast<uint64_t>(required - free_bytes));
  EXPECT_TRUE(Run(batch));
  EXPECT_EQ(Entries(1).size(), 1u);
}

// A clock that answers a list of times in turn (the last one from then on).
class SteppingClock : public FakePlatform {
 public:
  using FakePlatform::FakePlatform;
  // Must hold at least one time before the clock is asked, because the index test uses size() - 1.
  std::vector<double> times;
  size_t next = 0;
  // next stops at the last index, so further calls repeat the end time and do not run off the
  // list.
  double SecondsSinceMidnight() override { return times[next < times.size() - 1 ? next++ : next]; }
};

struct ThroughputCase {
  const char* what;
  std::vector<double> times;  // start, then end
  size_t body;                // body bytes of the one article
  std::string expected;       // the throughput line
};

// Works out the expected line from the batch size and the two clock times. The cases cover the
// lower bound of one second, the passing of midnight and a figure wider than its field.
TEST(UnbatchThroughput, ElapsedTimeRulesAndWideFigures) {
  const std::vector<ThroughputCase> cases = {
      {"under half a second counts as one", {100.2, 100.4}, 0, ""},
      {"past midnight adds a day", {86395.0, 5.0}, 0, ""},
      {"too wide a figure prints with %", {100.0, 100.0}, 11000000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    SteppingClock platform(dir.path());
    platform.times = c.times;
    // Far more than the 11 MB batch requires, so the space check cannot end the run before the
    // throughput is printed.
    platform.SetFreeSpace(uint64_t{1} << 40);
    dir.Write("NEWS/.keep", "");
    Settings settings;
    settings.database_dir = "C:\\NEWS\\";
    settings.temp_dir = "C:\\";
    std::string batch = Simple("a", "s", "<1@x>", std::string(c.body, 'b'));
    dir.Write("BATCH.TXT", batch);
    Program program(platform);
    ASSERT_TRUE(Unbatch(program, settings, "01", "C:\\BATCH.TXT"));
    // An end time below the start time means that midnight has passed: 5 - 86395 + 86400 = 10
    // seconds.
    double elapsed = c.times[1] < c.times[0] ? c.times[1] - c.times[0] + 86400 : c.times[1] - c.times[0];
    // Whole seconds, rounded half up but at least 1: 0.2 becomes 1, and so does 0, which keeps a
    // zero out of the division.
    long long seconds = elapsed < 0.5 ? 1 : static_cast<long long>(elapsed + 0.5);
    double rate = static_cast<double>(batch.size()) / (seconds * 1000.0);
    char figure[64];
    std::snprintf(figure, sizeof figure, "%7.2f K/sec", rate);
    // A figure too wide for seven characters gets a % in front and no padding: 11000083 bytes in
    // one second give 11000.083 and print as %11000.08 K/sec. From 9999.995 on, rounding to two
    // decimals gives 10000.00, which has eight characters.
    std::string want = std::string("Throughput: ") + (rate >= 9999.995 ? "%" + std::string(figure).substr(
                                                                                   std::string(figure).find_first_not_of(' '))
                                                                       : figure);
    std::string transcript = platform.Transcript();
    EXPECT_TRUE(Has(transcript, "\n" + want + "\n")) << transcript;
    EXPECT_EQ(transcript.find("inf"), std::string::npos);
    EXPECT_EQ(transcript.find("nan"), std::string::npos);
  }
}

TEST_F(UnbatchTest, ScreenShowsLabelsCountsAndSorting) {
  Folders({"comp.lang.c", "rec.arts.books"});
  ASSERT_TRUE(Run(Simple("rec.arts.books", "Novels", "<1@x>") + Simple("comp.lang.c", "Casts", "<2@x>") +
                  Simple("comp.lang.c", "Re: Casts", "<3@x>")));
  std::string t = Transcript();
  // Rows 3, 4, 7 and 9 of the screen as the run leaves it: the last label and
  // count, the statistics, the throughput and the last folder sorted.
  EXPECT_TRUE(Has(t, " Unbatching from C:\\BATCH.TXT\n\nCompleted:   3\n" + Stats(3, 0, 0, 0, 3) +
                           "\n\n\nThroughput: "));
  EXPECT_TRUE(Has(t, "\n\nSorting " + PadRight("rec.arts.books", 50) + "  1"));
  // Both folders were sorted: the replies sit next to their article.
  auto c = Entries(1);
  ASSERT_EQ(c.size(), 2u);
  // The subjects are equal because the entry for Re: Casts is stored without its prefix.
  EXPECT_EQ(c[0].subject, c[1].subject);
}

// Every file under dir, as "DIR\NAME" paths of the fake's drive C:.
std::vector<std::string> AllFiles(FakePlatform& platform, const std::string& dir = "C:\\") {
  std::vector<DirEntry> entries;
  platform.List(dir + "*.*", kAttrDirectory, &entries);
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.attributes & kAttrDirectory) {
      // Each directory is walked with its own name added to the path. The recursion ends only
      // because the listing holds no entries for the directory itself or its parent.
      for (auto& f : AllFiles(platform, dir + e.name + "\\")) out.push_back(f);
    } else {
      out.push_back(dir + e.name);
    }
  }
  return out;
}

TEST_F(UnbatchTest, BadBatchesEndCleanlyAndWriteOnlyDatabaseFiles) {
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(5);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 256);
  std::string noisy_lines;
  // Four of five lines follow a count line. The last slice starts at 2999 * 97 = 290903, so its 90
  // bytes stay inside the noise.
  for (int i = 0; i < 3000; ++i) noisy_lines += (i % 5 ? "#! rnews \n" : "") + noise.substr(i * 97, 90) + "\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"random bytes", noise},
      {"random lines among count lines", noisy_lines},
      {"NUL bytes", "#! rnews 5\nNewsgroups: a\0b\n\0\0\0\nSubject: \0\n\nbody\0\n"s},
      {"lines of 10 MB", "#! rnews 1\nNewsgroups: a\nSubject: " + std::string(10 << 20, 'x') + "\n\n" +
                             std::string(10 << 20, 'y') + "\n"},
      {"headers without colons", "#! rnews\nNewsgroups a\nSubject\nMessage-ID\nStatus\n\nbody\n"},
      {"batch ends inside a header", "#! rnews 99\nNewsgroups: a\nSubject: cut sh"},
      {"only a count line", "#! rnews 12"},
  };
  Folders({"a"});
  // The cases share one database, so each runs on what the batches before it left, and the search
  // after the loop can find the entry of the 10 MB case.
  for (const auto& [what, batch] : cases) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(Run(batch));
    for (const auto& f : AllFiles(platform)) {
      // Allowed are the database's own TV01 files and the two .keep files from SetUp. A temporary
      // file left behind in TMP fails the check.
      bool database = f.rfind("C:\\NEWS\\TV01", 0) == 0 || f == "C:\\NEWS\\.keep" || f == "C:\\TMP\\.keep";
      EXPECT_TRUE(database || f == "C:\\BATCH.TXT") << f;
    }
    std::string sys = File("NEWS/TV01.SYS");
    // One folder went in, so exactly one record must remain: no batch may add to the folder table
    // or cut it short.
    EXPECT_EQ(sys.size(), FolderRecord::kSize);
  }
  // The 10 MB header line was read in pieces: its first piece gave the
  // subject, and nothing of it was lost from the text.
  bool found = false;
  for (const auto& e : Entries(1)) {
    if (e.subject == std::string(70, 'x')) {
      found = true;
      std::string text = MessageText(e.message_pos);
      // No other line of this article holds an x or a y, so the exact counts show that no piece
      // was dropped or stored twice.
      EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'x')), size_t{10} << 20);
      EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'y')), size_t{10} << 20);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(UnbatchTest, LineHoldingTheEndMarkerBytesIsAnOrdinaryLine) {
  Folders({"a"});
  // The s suffix keeps the NUL byte, where a plain literal would end the string. The article after
  // it shows that reading went on past this line.
  ASSERT_TRUE(Run("#! rnews\nNewsgroups: a\n\nTHE END\0\nafter\n"s + Simple("a", "next", "")));
  auto e = Entries(1);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(MessageText(e[0].message_pos), "Newsgroups: a\n\nTHE END\0\nafter\n"s);
}

// The five old messages have no index file here, so 7 and 4 can come only from adding to the saved
// counts 5 and 2, not from counting entries anew.
TEST_F(UnbatchTest, FolderTableCountsAreSaved) {
  dir.Write("NEWS/TV01.SYS", Record("a", 1, 5, 2).Encode() + Record("b", 2).Encode());
  ASSERT_TRUE(Run(Simple("a", "s", "<1@x>") + Simple("a,b", "t", "<2@x>")));
  std::string sys = File("NEWS/TV01.SYS");
  ASSERT_EQ(sys.size(), 2 * FolderRecord::kSize);
  EXPECT_EQ(sys, Record("a", 1, 7, 4).Encode() + Record("b", 2, 1, 1).Encode());
}

}  // namespace
}  // namespace tarvo::unbatch_test
