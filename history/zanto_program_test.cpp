#include "history/zanto_program.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "history/recording_platform.h"

namespace tarvo {
namespace {

// Lines "<first>" .. "<first + count - 1>" as message-IDs, each ending CR LF.
std::string Ids(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "<" + std::to_string(i) + "@news.example.org>\r\n";
  return text;
}

// What trimming must give, computed the plain way: split at LF, drop the CR
// that ends a line, cut to 50, drop trailing blanks, keep the last limit.
std::string Expected(const std::string& file, size_t limit) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t lf = file.find('\n', start);
    size_t end = lf == std::string::npos ? file.size() : lf;
    std::string line = file.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, 50);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    start = lf == std::string::npos ? file.size() : lf + 1;
  }
  std::string out;
  size_t first = lines.size() > limit ? lines.size() - limit : 0;
  for (size_t i = first; i < lines.size(); ++i) out += lines[i] + "\r\n";
  return out;
}

std::string Message(long long read, long long kept) {
  return "History trimmed from " + std::to_string(read) + " to " + std::to_string(kept) + " \n";
}

const char kUsage[] =
    "ZANTO filename limit\n"
    "\n"
    "ZANTO will trim a KA9Q history file to the last 'lim' entries. It assumes you\n"
    "have sufficient space in TEMP for a copy of the file. Trimming to 2000 or less\n"
    "will force a memory only technique. 2001+ will use a disk based method.\n"
    "Message-Id values are assumed to be 50 or less bytes in length.\n";

// text with each work file name ZANT<4 hex digits>. written ZANTxxxx.
std::string AnyWorkName(std::string text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (size_t at = text.find("ZANT"); at != std::string::npos; at = text.find("ZANT", at + 4)) {
    if (at + 9 <= text.size() && hex(text[at + 4]) && hex(text[at + 5]) && hex(text[at + 6]) && hex(text[at + 7]) &&
        text[at + 8] == '.') {
      text.replace(at + 4, 4, "xxxx");
    }
  }
  return text;
}

// Files made under new names in directory dir (a DOS path ending in '\\').
size_t WorkFilesIn(const RecordingPlatform& p, const std::string& dir) {
  size_t n = 0;
  for (const std::string& path : p.new_files) {
    if (path.rfind(dir, 0) == 0 && path.find('\\', dir.size()) == std::string::npos) ++n;
  }
  return n;
}

class ZantoTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) { return ZantoMain(platform, args); }

  ScratchDir dir;
  RecordingPlatform platform{dir.path(), "ZANTO"};
};

TEST_F(ZantoTest, ShortFileKeepsEveryLineCutAndTrimmed) {
  std::string file = Ids(1, 4) + "<trailing@blanks>   \r\n" + std::string(49, 'a') + "  \r\n" +
                     std::string(60, 'b') + "\r\n" + std::string(50, 'c') + "      x\r\n" + "   \r\n" + Ids(5, 1);
  dir.Write("HIST.TXT", file);
  EXPECT_EQ(Run({"hist.txt", "20"}), kExitOk);
  std::string expected = Ids(1, 4) + "<trailing@blanks>\r\n" + std::string(49, 'a') + "\r\n" + std::string(50, 'b') +
                         "\r\n" + std::string(50, 'c') + "\r\n" + "\r\n" + Ids(5, 1);
  EXPECT_EQ(dir.Read("HIST.TXT"), expected);
  EXPECT_EQ(platform.printed(), Message(10, 10));
}

TEST_F(ZantoTest, MemoryAndDiskMethodsKeepTheLastLines) {
  struct Case {
    int lines;
    std::string limit;
    int first_kept;
    bool disk;
  };
  const Case cases[] = {
      {2500, "2000", 501, false},  // memory ring
      {2500, "2001", 500, true},   // ZANTO.TMP
      {7000, "3000", 4001, true},  // the ring wraps in the middle of the work file
      {1500, "", 501, false},      // default 1000
      {1500, "0", 501, false},
      {1500, "abc", 501, false},   // not a number: 0
      {1500, " 1000.4 ", 501, false},
      {1500, "1000.5", 501, false},  // halves round to even
      {10, "5000", 1, true},
      {3, "99999999999", 1, true},  // beyond 32 bits: everything kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, limit '" + c.limit + "'");
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "ZANTO");
    scratch.Write("TMP/ZANTO.TMP", "a stale work file");
    p.SetEnv("TEMP", "C:\\TMP");
    scratch.Write("HISTORY", Ids(1, c.lines));
    std::vector<std::string> args = {"history"};
    if (!c.limit.empty()) args.push_back(c.limit);
    EXPECT_EQ(ZantoMain(p, args), kExitOk);
    EXPECT_EQ(scratch.Read("HISTORY"), Ids(c.first_kept, c.lines - c.first_kept + 1));
    EXPECT_EQ(p.printed(), Message(c.lines, c.lines - c.first_kept + 1));
    // The disk method made a work file of its own in TEMP and deleted it;
    // a file already there under the old name is not ZANTO's to touch.
    EXPECT_EQ(WorkFilesIn(p, "C:\\TMP\\"), c.disk ? 1u : 0u);
    EXPECT_EQ(scratch.Read("TMP/ZANTO.TMP"), "a stale work file");
    EXPECT_EQ(scratch.Names("", true), (std::vector<std::string>{"HISTORY", "TMP/", "TMP/ZANTO.TMP"}));
  }
}

TEST_F(ZantoTest, WorkFileGoesToTempWithOrWithoutTrailingBackslash) {
  for (std::string temp : {"C:\\TMP", "C:\\TMP\\", "/TMP_HOST_FORM"}) {
    SCOPED_TRACE(temp);
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "ZANTO");
    if (temp[0] == '/') temp = scratch.path() + temp;
    scratch.Write("TMP/ZANTO.TMP", "stale");
    scratch.Write("TMP_HOST_FORM/ZANTO.TMP", "stale");
    p.SetEnv("TEMP", temp);
    scratch.Write("H.TXT", Ids(1, 3000));
    EXPECT_EQ(ZantoMain(p, {"H.TXT", "2500"}), kExitOk);
    EXPECT_EQ(scratch.Read("H.TXT"), Ids(501, 2500));
    bool host_form = temp[0] == '/';
    EXPECT_EQ(WorkFilesIn(p, host_form ? ToDosPath(temp) + "\\" : "C:\\TMP\\"), 1u);
    EXPECT_EQ(scratch.Read("TMP/ZANTO.TMP"), "stale");
    EXPECT_EQ(scratch.Read("TMP_HOST_FORM/ZANTO.TMP"), "stale");
    EXPECT_EQ(scratch.Names("", true).size(), 5u);  // H.TXT, the two directories and their files
  }
}

TEST_F(ZantoTest, WithoutTempTheWorkFileIsInTheCurrentDirectory) {
  dir.Write("WORK/ZANTO.TMP", "stale");
  dir.Write("H.TXT", Ids(1, 3000));
  platform.SetWorkingDirectory(dir / "WORK");
  EXPECT_EQ(Run({"\\H.TXT", "2500"}), kExitOk);
  EXPECT_EQ(dir.Read("H.TXT"), Ids(501, 2500));
  // The work file had a bare name (the current directory); the new
  // history was made beside the history file.
  ASSERT_EQ(platform.new_files.size(), 2u);
  EXPECT_EQ(platform.new_files[0].find('\\'), std::string::npos);
  EXPECT_EQ(platform.new_files[1].substr(0, 1), "\\");
  EXPECT_EQ(dir.Names("", true), (std::vector<std::string>{"H.TXT", "WORK/", "WORK/ZANTO.TMP"}));
}

TEST_F(ZantoTest, MissingTempDirectoryStopsOnlyTheDiskMethod) {
  platform.SetEnv("TEMP", "C:\\NO\\SUCH");
  dir.Write("H.TXT", Ids(1, 3000));
  EXPECT_EQ(Run({"H.TXT", "2000"}), kExitOk);
  EXPECT_EQ(dir.Read("H.TXT"), Ids(1001, 2000));

  EXPECT_EQ(Run({"H.TXT", "2001"}), kExitFailure);
  EXPECT_EQ(dir.Read("H.TXT"), Ids(1001, 2000));
  EXPECT_EQ(AnyWorkName(platform.printed()), Message(3000, 2000) +
                                                 "Error  76 \nPath not found: C:\\NO\\SUCH\\ZANTxxxx.TMP (" +
                                                 dir.path() + "/NO/SUCH/ZANTxxxx.TMP)\n");
  EXPECT_FALSE(dir.Exists("ZANTO.NEW"));
}

TEST_F(ZantoTest, EmptyOrMissingFileEndsSilently) {
  dir.Write("EMPTY.TXT", "");
  EXPECT_EQ(Run({"EMPTY.TXT", "10"}), kExitOk);
  EXPECT_EQ(Run({"NEW.TXT"}), kExitOk);
  EXPECT_EQ(platform.printed(), "");
  EXPECT_EQ(dir.Read("EMPTY.TXT"), "");
  EXPECT_TRUE(dir.Exists("NEW.TXT"));  // created empty
  EXPECT_EQ(dir.Read("NEW.TXT"), "");
  EXPECT_FALSE(dir.Exists("ZANTO.NEW"));
}

TEST_F(ZantoTest, LineEndsOfEveryKind) {
  // LF alone, CR LF, a CR inside a line, a CR as the last byte, no LF at the end.
  const std::string cases[] = {
      "a\nb\r\nc\rd\r\n\n\r\ne",
      "a\r\nb\r\n",
      "only\r",
      "x\n",
      "\n",
      "\r\n\r\n",
      "no line end",
  };
  for (const std::string& file : cases) {
    SCOPED_TRACE(testing::PrintToString(file));
    dir.Write("H", file);
    EXPECT_EQ(Run({"H", "100"}), kExitOk);
    EXPECT_EQ(dir.Read("H"), Expected(file, 100));
  }
  dir.Write("H", "a\nb\r\nc\rd\r\n\n\r\ne");
  EXPECT_EQ(Run({"H", "3"}), kExitOk);
  EXPECT_EQ(dir.Read("H"), "\r\n\r\ne\r\n");
}

TEST_F(ZantoTest, ExactResultLine) {
  dir.Write("H.TXT", Ids(1, 5000));
  EXPECT_EQ(Run({"H.TXT", "2000"}), kExitOk);
  EXPECT_EQ(platform.printed(), "History trimmed from 5000 to 2000 \n");
  EXPECT_EQ(platform.Transcript(), "History trimmed from 5000 to 2000\n");
}

TEST_F(ZantoTest, UsageTextAndRefusedLimits) {
  const std::string original = Ids(1, 30);
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {""}, {"   "}, {"H.TXT", "-1"}, {"H.TXT", "-5000"}, {"H.TXT", "-0.6"}, {"H.TXT -7"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "ZANTO");
    scratch.Write("H.TXT", original);
    EXPECT_EQ(ZantoMain(p, args), kExitUsage);
    EXPECT_EQ(p.printed(), kUsage);
    EXPECT_EQ(scratch.Read("H.TXT"), original);
  }
  // A limit that rounds to 0 is the default, not a negative one.
  dir.Write("H.TXT", original);
  EXPECT_EQ(Run({"H.TXT", "-0.4"}), kExitOk);
  EXPECT_EQ(dir.Read("H.TXT"), original);
}

TEST_F(ZantoTest, CommandLineIsUpperCasedAndTheHostNameKept) {
  dir.Write("sub/history.txt", Ids(1, 20));
  EXPECT_EQ(Run({"  sub\\history.txt", " 5 "}), kExitOk);
  EXPECT_EQ(dir.Read("sub/history.txt"), Ids(16, 5));
  EXPECT_FALSE(dir.Exists("sub/HISTORY.TXT"));
  EXPECT_FALSE(dir.Exists("sub/ZANTO.NEW"));
  // A path typed the Linux way.
  EXPECT_EQ(Run({dir / "sub/history.txt", "2"}), kExitOk);
  EXPECT_EQ(dir.Read("sub/history.txt"), Ids(19, 2));
}

TEST_F(ZantoTest, DamagedFilesNeitherCrashNorHang) {
  std::mt19937 random(7);
  std::string garbage;
  for (int i = 0; i < 300000; ++i) garbage += static_cast<char>(random() % 256);
  garbage += std::string(100000, '\0') + "\n" + std::string(100000, 'L') + "\r\n" + std::string(70000, ' ') + "\r\n";
  for (const std::string limit : {"5", "2000", "3000", "1000000"}) {
    SCOPED_TRACE(limit);
    dir.Write("H.BIN", garbage);
    EXPECT_EQ(Run({"H.BIN", limit}), kExitOk);
    EXPECT_EQ(dir.Read("H.BIN"), Expected(garbage, std::stoul(limit)));
  }
}

TEST_F(ZantoTest, RandomFilesMatchThePlainTrim) {
  std::mt19937 random(2024);
  for (int round = 0; round < 40; ++round) {
    std::string file;
    int lines = static_cast<int>(random() % 6000);
    for (int i = 0; i < lines; ++i) {
      std::string line(random() % 90, 'x');
      for (char& ch : line) ch = " abc\r\t"[random() % 6];
      // Now and then a line longer than a read block.
      if (random() % 400 == 0) line += std::string(65536 + random() % 70000, "a \r"[random() % 3]);
      file += line + ((random() % 3 == 0) ? "\n" : "\r\n");
    }
    if (random() % 2) file += "tail without end";
    if (file.empty()) continue;
    size_t limit = random() % 2 ? 1 + random() % 2000 : 2001 + random() % 5000;
    SCOPED_TRACE("round " + std::to_string(round) + ", limit " + std::to_string(limit));
    dir.Write("R.TXT", file);
    platform.SetEnv("TEMP", "C:\\");
    EXPECT_EQ(Run({"R.TXT", std::to_string(limit)}), kExitOk);
    ASSERT_EQ(dir.Read("R.TXT"), Expected(file, limit));
  }
}

TEST_F(ZantoTest, FailuresLeaveTheHistoryUntouched) {
  const std::string original = Ids(1, 4000);
  struct Case {
    CallKind kind;
    int number;
    const char* report;
    const char* file_in_memory;  // the file the report names, limit 100
    const char* file_on_disk;    // and limit 3000
  };
  const Case cases[] = {
      {CallKind::kWrite, failure::kDiskFull, "Error  61 \nDisk full", "ZANTxxxx.NEW", "ZANTxxxx.TMP"},
      {CallKind::kFlush, failure::kDeviceIoError, "Error  57 \nDevice I/O error", "ZANTxxxx.NEW", "ZANTxxxx.NEW"},
      {CallKind::kRename, failure::kPermissionDenied, "Error  70 \nPermission denied", "H.TXT", "H.TXT"},
  };
  for (const Case& c : cases) {
    for (const char* limit : {"100", "3000"}) {
      const std::string file = std::string(limit) == "100" ? c.file_in_memory : c.file_on_disk;
      SCOPED_TRACE(std::string(limit) + " " + c.report);
      ScratchDir scratch;
      RecordingPlatform p(scratch.path(), "ZANTO");
      scratch.Write("H.TXT", original);
      p.FailCall(1, c.number, true, c.kind);
      EXPECT_EQ(ZantoMain(p, {"H.TXT", limit}), kExitFailure);
      EXPECT_EQ(AnyWorkName(p.printed()),
                std::string(c.report) + ": " + file + " (" + scratch.path() + "/" + file + ")\n");
      EXPECT_EQ(scratch.Read("H.TXT"), original);
      EXPECT_EQ(scratch.Names(), std::vector<std::string>{"H.TXT"});  // no work file left
    }
  }
}

TEST_F(ZantoTest, WriteFailureAtEveryPointKeepsTheHistory) {
  // A disk full at the n-th write, for every n until the run gets through.
  const std::string original = Ids(1, 9000);
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "ZANTO");
    scratch.Write("H.TXT", original);
    p.FailCall(n, failure::kDiskFull, false, CallKind::kWrite);
    int status = ZantoMain(p, {"H.TXT", "8000"});
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"H.TXT"});  // no work file left
    if (status == kExitOk) {
      EXPECT_EQ(scratch.Read("H.TXT"), Ids(1001, 8000));
      EXPECT_GT(n, 2u);
      break;
    }
    EXPECT_EQ(status, kExitFailure);
    EXPECT_EQ(scratch.Read("H.TXT"), original);
    ASSERT_LT(n, 1000u);
  }
}

// The work files have names of their own, so a history file may have any
// name, the old work file names included.
TEST_F(ZantoTest, HistoryFileNamedLikeTheOldWorkFiles) {
  const std::string original = Ids(1, 3000);
  dir.Write("zanto.new", original);
  EXPECT_EQ(Run({"ZANTO.NEW", "10"}), kExitOk);
  EXPECT_EQ(dir.Read("zanto.new"), Ids(2991, 10));
  dir.Write("ZANTO.TMP", original);
  EXPECT_EQ(Run({"ZANTO.TMP", "2500"}), kExitOk);
  EXPECT_EQ(dir.Read("ZANTO.TMP"), Ids(501, 2500));
}

// Names another user took first in TEMP or beside the history (a
// directory, a link to a file of theirs) neither stop ZANTO nor get
// written through.
TEST_F(ZantoTest, PlantedNamesAreLeftAlone) {
  dir.Write("victim", "the victim's bytes");
  dir.Write("TMP/ZANTO.TMP/inside", "");
  dir.Symlink("victim", "ZANTO.NEW");
  platform.SetEnv("TEMP", "C:\\TMP");
  dir.Write("H.TXT", Ids(1, 3000));
  EXPECT_EQ(Run({"H.TXT", "2500"}), kExitOk);
  EXPECT_EQ(dir.Read("H.TXT"), Ids(501, 2500));
  EXPECT_EQ(dir.Read("victim"), "the victim's bytes");
  EXPECT_TRUE(dir.Exists("TMP/ZANTO.TMP/inside"));
  EXPECT_EQ(dir.Names("", true).size(), 6u);  // H.TXT, victim, the link, TMP/ and its directory and file
}

// A second trimmer waits for the first, saying so, and gives up after the
// wait having touched nothing.
TEST_F(ZantoTest, WaitsForAnotherProgramUsingTheHistory) {
  const std::string original = Ids(1, 3000);
  dir.Write("H.TXT", original);
  ScratchDir elsewhere;
  FakePlatform other(elsewhere.path(), "ZANTO");
  other.SetEnv("TARVO_DRIVE_D", dir.path());
  ASSERT_EQ(other.LockFile("D:\\H.TXT", 0), 0);
  platform.SetLockWait(0.2);
  EXPECT_EQ(Run({"H.TXT", "10"}), kExitFailure);
  EXPECT_EQ(platform.printed(),
            "Waiting for another program using H.TXT\n"
            "The history file H.TXT is in use by another program; try again later.\n");
  EXPECT_EQ(dir.Read("H.TXT"), original);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"H.TXT"});

  // Once the other lets go, the trim goes ahead.
  other.UnlockFile("D:\\H.TXT");
  EXPECT_EQ(Run({"H.TXT", "10"}), kExitOk);
  EXPECT_EQ(dir.Read("H.TXT"), Ids(2991, 10));
}

}  // namespace
}  // namespace tarvo
