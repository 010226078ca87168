/*
 * Runs DorvaneMain and MirkelMain as a whole on a FakePlatform over a scratch directory. A test
 * lays out its spool files first, calls the exporter, then compares the exit status, the
 * transcript and the bytes of EXPORT.RD with values put together from kBatchHeader. The last test
 * counts the platform calls of a good run and repeats the run with a failure at each of them, to
 * see which batch is left.
 */
#include "exporters/exporter_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "exporters/article_copier.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

const std::string H(kBatchHeader);
// Four bytes of value 1, which end an article in a CPPNEWS newsgroup file just as @@@@END does.
const std::string kOnes("\x01\x01\x01\x01", 4);

// Spelled out here instead of being taken from PrintExporterUsage, so a changed word there fails a
// test. One argument serves for both the variable and the database name, which are equal in both
// profiles.
std::string Usage(const std::string& name, const std::string& variable) {
  return "\nSyntax:\n  " + name +
         "  active_file  news_directory\n\n"
         "     where active_file will be like spool\\news\\active\n"
         "     and news_directory will be like spool\\news\\newsbase.\n\n"
         " If the environment variable " +
         variable +
         " is defined, that can be used to identify\n"
         " the directory where ACTIVE and news_directory can be found. Simply type " +
         name + ".\n\n  NB. 1. It is only suitable for use with an " + variable +
         " database.\n      2. Output file will be called EXPORT.RD\n";
}

// Every file under the scratch directory with its bytes, to tell that the
// spool was left as it was.
std::vector<std::pair<std::string, std::string>> Snapshot(const ScratchDir& dir, const std::string& sub) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& rel : dir.Names(sub, true)) {
    // A name ending in '/' is a directory; it gets a marker in place of bytes, so a directory that
    // was added or removed shows up too.
    files.emplace_back(rel, rel.back() == '/' ? "<dir>" : dir.Read(rel));
  }
  // Two snapshots are compared element by element, so the order in which Names lists the entries
  // must not matter.
  std::sort(files.begin(), files.end());
  return files;
}

// The platform is built on dir.path(), so dir must stay declared before it. The exporters see the
// scratch directory as their current directory and as C:\.
struct ExporterFixture : ::testing::Test {
  ScratchDir dir;
  FakePlatform platform{dir.path(), "DORVANE"};

  int Dorvane(const std::vector<std::string>& args) { return DorvaneMain(platform, args); }
  int Mirkel(const std::vector<std::string>& args) { return MirkelMain(platform, args); }
  void RemoveWorkFiles() const {
    for (const std::string& name : dir.Names()) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // it takes EXPORT.$01 to EXPORT.$99 and spares EXPORT.RD.
      if (name.rfind("EXPORT.$", 0) == 0) dir.Remove(name);
    }
  }
  bool WorkFileLeft() const {
    for (const std::string& name : dir.Names()) {
      if (name.rfind("EXPORT.$", 0) == 0) return true;
    }
    return false;
  }
};

// No variable is set, so an empty command line ends in the usage text as well. With two arguments,
// a path that exists but is of the wrong kind counts as not found: SPOOL\BASE is a directory, not
// a file.
TEST_F(ExporterFixture, UsageWhenTheArgumentsNameNoSpool) {
  dir.Write("SPOOL/ACTIVE", "a 1 2\n");
  dir.Write("SPOOL/BASE/1", "x");
  struct Case {
    std::vector<std::string> args;
    std::string after;  // lines after the usage text and its empty line
  } cases[] = {
      {{}, ""},
      {{"spool\\active"}, ""},
      {{"nope", "spool\\base"}, "NOPE file not found\n"},
      {{"spool\\active", "none\\"}, "NONE directory not found\n"},
      {{"nope", "none"}, "NOPE file not found\nNONE directory not found\n"},
      {{"spool\\base", "spool\\active"}, "SPOOL\\BASE file not found\nSPOOL\\ACTIVE directory not found\n"},
  };
  for (const Case& c : cases) {
    FakePlatform fresh(dir.path(), "DORVANE");
    EXPECT_EQ(DorvaneMain(fresh, c.args), 2);
    // The two line ends before c.after are the usage text's own last empty line and the one Run
    // adds; when nothing follows them, the transcript is expected without them.
    std::string want = "DORVANE v1.10\n\n" + Usage("DORVANE", "CPPNEWS") + (c.after.empty() ? "" : "\n\n" + c.after);
    EXPECT_EQ(fresh.Transcript(), want) << (c.args.empty() ? "" : c.args[0]);
  }
  EXPECT_FALSE(dir.Exists("EXPORT.RD"));
}

// Four articles give five headers: the opening one and one after each article. The LF after
// @@@@END goes with the terminator, and the unterminated "last" is still followed by a header.
TEST_F(ExporterFixture, DorvaneCopiesEveryArticleByteForByte) {
  dir.Write("SPOOL/ACTIVE", "comp.x 00000001 1 1\r\n\r\n  alt.y 7 2 2\r\nlonely\r\nmisc.z 00000009 0 0\r\n");
  dir.Write("SPOOL/BASE/00000001", "A@@@@ENDB" + kOnes);
  dir.Write("SPOOL/BASE/7", "Path: p\n\nbody\n@@@@END\nlast\n");
  dir.Write("EXPORT.RD", "an old batch that must go");
  auto before = Snapshot(dir, "SPOOL");
  // The outer blanks and the trailing backslash go in SplitExporterCommand, leaving SPOOL\BASE.
  EXPECT_EQ(Dorvane({"spool\\active", " spool\\base\\ "}), 0);
  EXPECT_EQ(dir.Read("EXPORT.RD"), H + "A" + H + "B" + H + "Path: p\n\nbody\n" + H + "last\n" + H);
  EXPECT_EQ(platform.Transcript(),
            "DORVANE v1.10\n\n\nCreating EXPORT.RD\n\n"
            "Skipped ACTIVE line without a file name: lonely\n"
            "File 00000001 => comp.x  2\n"
            "File 7 => alt.y  2\n"
            "File 00000009 => misc.z  0\n");
  // The missing newsgroup file was not created; nothing in the spool changed.
  EXPECT_EQ(Snapshot(dir, "SPOOL"), before);
  EXPECT_FALSE(WorkFileLeft());
}

// The second newsgroup file is empty, so the header to blank is the one written after "two" in the
// first: BlankLast works on the end of the batch, not on the last group. All 20 bytes become
// blanks, the line end included.
TEST_F(ExporterFixture, MirkelBlanksTheLastHeader) {
  dir.Write("SN/ACTIVE", "comp.x 00000001 1 1\nalt.empty 00000002 0 0\n");
  dir.Write("SN/NEWSBASE/00000001", "one\n@@@@END\ntwo\n@@@@END\n");
  dir.Write("SN/NEWSBASE/00000002", "");
  platform.SetEnv("SNEWS", "C:\\SN  ");
  EXPECT_EQ(Mirkel({}), 0);
  EXPECT_EQ(dir.Read("EXPORT.RD"), H + "one\n" + H + "two\n" + std::string(20, ' '));
  EXPECT_EQ(platform.Transcript(),
            "MIRKEL v1.10\n\nSNEWS detected.\n\nUsing C:\\SN\\ACTIVE C:\\SN\\NEWSBASE\n\nCreating EXPORT.RD\n\n"
            "File 00000001 => comp.x  2\nFile 00000002 => alt.empty  0\n");
}

// The header after "tail" is what keeps it apart from the next newsgroup file's first article.
TEST_F(ExporterFixture, MirkelCopiesAnUnterminatedLastArticle) {
  dir.Write("SN/ACTIVE", "a.b 1 x\nc.d 2 x\n");
  dir.Write("SN/NEWSBASE/1", "one\n@@@@END\ntail");
  dir.Write("SN/NEWSBASE/2", "next\n@@@@END\n");
  EXPECT_EQ(Mirkel({"sn/active", "sn/newsbase"}), 0);
  EXPECT_EQ(dir.Read("EXPORT.RD"), H + "one\n" + H + "tail" + H + "next\n" + std::string(20, ' '));
}

// The INI file names a directory that does not exist. LocateSpool prints its own message before it
// fails, so Run adds the usage text and no "not found" lines.
TEST_F(ExporterFixture, FailedDetectionShowsTheUsageText) {
  platform.SetEnv("CPPNEWS", "C:\\CPP");
  dir.Write("CPP/CPPNEWS.INI", "NEWSBASE=C:\\NOWHERE\n");
  EXPECT_EQ(Dorvane({}), 2);
  EXPECT_EQ(platform.Transcript(), "DORVANE v1.10\n\nCPPNEWS.INI found, CPPNEWS detected, but could not identify ACTIVE file\n\n" +
                                       Usage("DORVANE", "CPPNEWS"));
  EXPECT_FALSE(dir.Exists("EXPORT.RD"));
}

TEST_F(ExporterFixture, ManyGroupsAndLongFileNames) {
  std::string active;
  for (int i = 0; i < 450; ++i) {
    std::string file = "g" + std::to_string(i);  // shorter than eight characters: taken whole
    active += "group." + std::to_string(i) + " " + file + " 0 0\n";
    dir.Write("S/B/" + file, "article " + std::to_string(i) + "@@@@END\n");
  }
  dir.Write("S/ACTIVE", active);
  EXPECT_EQ(Dorvane({"s\\active", "s\\b"}), 0);
  std::string want = H;
  // Each file holds one article, so the batch is the 450 texts in ACTIVE order with a header after
  // each.
  for (int i = 0; i < 450; ++i) want += "article " + std::to_string(i) + H;
  EXPECT_EQ(dir.Read("EXPORT.RD"), want);
  EXPECT_NE(platform.Transcript().find("File g449 => group.449  1\n"), std::string::npos);
}

TEST_F(ExporterFixture, UnreadableGroupFileIsReportedAndTheRestExported) {
  dir.Write("S/ACTIVE", "a.b 1 x\nc.d 2 x\n");
  // Writing a file below S/B/1 makes that name a directory, which CopyGroupFile must report as an
  // error and not take for a missing file.
  dir.Write("S/B/1/inside", "a directory, not a newsgroup file");
  dir.Write("S/B/2", "two@@@@END");
  EXPECT_EQ(Dorvane({"s\\active", "s\\b"}), 1);
  EXPECT_EQ(dir.Read("EXPORT.RD"), H + "two" + H);
  EXPECT_NE(platform.Transcript().find("File 1 => a.b  0\n  S\\B\\1 could not be read"), std::string::npos);
}

// A failure at any open, write, flush, close, rename or delete (once), or
// at every write or rename from the nth on. Either the run completes with
// the whole new batch; or a newsgroup file could not be opened, which is
// said and leaves that file's articles out (status 1); or it ends with
// status 1 leaving the old EXPORT.RD. Never a work file left behind.
TEST_F(ExporterFixture, FaultAtEveryCallKeepsTheOldBatch) {
  dir.Write("S/ACTIVE", "a.b 1 x\nc.d 2 x\n");
  dir.Write("S/B/1", std::string(3 << 20, 'a') + "@@@@END\n" + std::string(100, 'b'));
  dir.Write("S/B/2", "two@@@@END");
  const std::string old_batch = "old batch\n";
  // Two articles, the second without a terminator, each followed by a header.
  const std::string group1 = std::string(3 << 20, 'a') + H + std::string(100, 'b') + H;
  const std::string group2 = "two" + H;
  const std::string new_batch = H + group1 + group2;
  dir.Write("EXPORT.RD", old_batch);
  uint64_t calls = 0;
  {
    // A run without faults gives the number of calls, so that n below gives each of them its turn
    // to fail.
    FakePlatform clean(dir.path(), "DORVANE");
    ASSERT_EQ(DorvaneMain(clean, {"s\\active", "s\\b"}), 0);
    calls = clean.CallCount();
  }
  struct Mode {
    bool persistent;
    std::optional<CallKind> kind;
  } modes[] = {{false, std::nullopt}, {true, std::nullopt}, {true, CallKind::kWrite}, {true, CallKind::kRename}};
  for (const Mode& mode : modes) {
    for (int number : {61, 57}) {
      int failed = 0;
      for (uint64_t n = 1; n <= calls; ++n) {
        // The run before may have replaced EXPORT.RD, or left a work file it could not delete, so
        // both are reset.
        dir.Write("EXPORT.RD", old_batch);
        RemoveWorkFiles();
        FakePlatform run(dir.path(), "DORVANE");
        run.FailCall(n, number, mode.persistent, mode.kind);
        int status = DorvaneMain(run, {"s\\active", "s\\b"});
        const std::string batch = dir.Read("EXPORT.RD");
        const std::string said = run.Transcript();
        // A work file stays only when its own deletion failed too.
        if (!mode.persistent || mode.kind) {
          ASSERT_FALSE(WorkFileLeft()) << n << said;
        }
        // A fault need not show in the status: CopyGroupFile ignores a failed close of a newsgroup
        // file, for one. The batch must then be whole.
        if (status == 0) {
          ASSERT_EQ(batch, new_batch) << n;
          continue;
        }
        ++failed;
        ASSERT_EQ(status, 1) << n;
        // This message without an "Error" line means the run went on and renamed its work file.
        // With an "Error" line, a later failure ended the run, so the old batch must still stand.
        if (said.find("could not be read") != std::string::npos && said.find("\nError ") == std::string::npos) {
          // One newsgroup file is missing as a whole, never in part, because CopyGroupFile cuts
          // the batch back to where that file began.
          ASSERT_TRUE(batch == H + group2 || batch == H + group1) << n << said;
        } else {
          ASSERT_EQ(batch, old_batch) << n << said;
        }
      }
      // Were no fault ever to strike, every run would end with 0 and the checks above would prove
      // nothing.
      EXPECT_GT(failed, 0);
    }
  }
}

}  // namespace
}  // namespace tarvo
