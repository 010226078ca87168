/*
 * Runs the whole SELVANTI program in-process and checks its exit status, its printed text and the
 * bytes left in the ID files. The scratch directory plays drive C:, so the setting C:\NEWS leads
 * to NEWS/ inside it. The fixture lays down a TARVO.CFG and a TARVO.SYS with two systems; a test
 * overwrites what it needs before it calls Run. Tests that go through a table of cases build a
 * scratch directory and platform for each case, so that no converted file, printed line or armed
 * failure carries over to the next.
 */
#include "history/selvanti_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/failure.h"
#include "history/recording_platform.h"
#include "package/system_record.h"

namespace tarvo {
namespace {

// Records are joined end to end to form TARVO.SYS. The program steps through that file by
// SystemRecord::kSize, so a second record is found only if each encoding has exactly that length.
std::string Record(const std::string& number, const std::string& name, const std::string& description) {
  return SystemRecord{number, name, description}.Encode();
}

// The 40-byte description field as SELVANTI prints it, padding included.
std::string Padded(const std::string& description) {
  // resize fills a short text with blanks and would cut one longer than the field, as a
  // fixed-width field does: "Home" becomes 4 letters and 36 blanks.
  std::string field = description;
  field.resize(SystemRecord::kDescriptionSize, ' ');
  return field;
}

// Compared as a whole with what the program prints, so a change to PrintUsage has to be made here
// too, blank lines and leading blanks included.
const char kUsage[] =
    "SELVANTI {-up,-down}\n"
    "\n"
    " This program converts the tarvo history file to the correct format.\n"
    "\n"
    "  -up converts a 1.04 format file to a 1.1 format file.\n"
    "  -down converts a 1.1 format file to a 1.04 format file.\n";

class SelvantiTest : public ::testing::Test {
 protected:
  // The name= line stands for the keys SELVANTI skips. A test that rewrites TARVO.CFG replaces the
  // whole file, history= and home= included.
  SelvantiTest() {
    dir.Write("TARVO.CFG", "name=Someone\r\nhome=C:\\NEWS\r\nhistory=500\r\n");
    dir.Write("TARVO.SYS", Record("01", "HOME", "Home account") + Record("02", "WORK", "Work account"));
  }
  int Run(std::vector<std::string> args) { return SelvantiMain(platform, args); }

  // Must stay declared ahead of platform, whose initializer calls dir.path(); members are built in
  // the order of their declaration.
  ScratchDir dir;
  RecordingPlatform platform{dir.path(), "SELVANTI"};
};

TEST_F(SelvantiTest, UpConvertsEverySystem) {
  // The third line is empty and still gets a mark, leaving a line of one blank. The second list
  // has bare LF ends and no end on its last line; both come out as CR LF.
  dir.Write("NEWS/TV01.IDS", "<a@x>\r\n<b@x>\r\n\r\n<c@x>\r\n");
  dir.Write("NEWS/TV02.IDS", "<d@y>\n<e@y>");
  EXPECT_EQ(Run({"-UP"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), " <a@x>\r\n <b@x>\r\n \r\n <c@x>\r\n");
  EXPECT_EQ(dir.Read("NEWS/TV02.IDS"), " <d@y>\r\n <e@y>\r\n");
  EXPECT_EQ(platform.printed(), "\nUPgrading ID file for " + Padded("Home account") + "\n" +
                                    "\nUPgrading ID file for " + Padded("Work account") + "\n");
  EXPECT_FALSE(dir.Exists("NEWS/TV01.NEW"));
  EXPECT_FALSE(dir.Exists("NEWS/TV02.NEW"));
}

TEST_F(SelvantiTest, DownDropsTheMarksAndTheShortLines) {
  // Either mark, blank or G, is taken off the front. The empty line and the lone G have no ID left
  // after that, so they are dropped instead of becoming empty lines.
  dir.Write("NEWS/TV01.IDS", " <a@x>\r\nG<pending@x>\r\n\r\nG\r\n <b@x>\r\n");
  dir.Write("NEWS/TV02.IDS", "");
  EXPECT_EQ(Run({"-down"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), "<a@x>\r\n<pending@x>\r\n<b@x>\r\n");
  EXPECT_EQ(dir.Read("NEWS/TV02.IDS"), "");
  // The transcript shows the lines without the trailing blanks that printed() keeps, hence no
  // Padded here.
  EXPECT_EQ(platform.Transcript(),
            "\nDOWNgrading ID file for Home account\n\nDOWNgrading ID file for Work account\n");
}

// A list cut short after the CR of its last line end: that CR ends the
// line, as it does for the ID index that reads the list, so no ID gains a
// CR and no line is written with CR CR LF.
TEST_F(SelvantiTest, CrAtTheEndOfTheFileEndsTheLastLine) {
  struct Case {
    const char* args;
    std::string ids, converted;
  };
  // A lone CR is one empty line: -up writes a mark and CR LF for it. With -down, "G" and CR is a
  // mark without an ID and gives nothing. In CR CR LF only the second CR belongs to the line end.
  const Case cases[] = {
      {"-up", "<a@x>\r\n<b@x>\r", " <a@x>\r\n <b@x>\r\n"},
      {"-down", " <a@x>\r\nG<b@x>\r", "<a@x>\r\n<b@x>\r\n"},
      {"-up", "<a@x>\r", " <a@x>\r\n"},
      {"-up", "\r", " \r\n"},
      {"-down", "G\r", ""},
      {"-down", " <a@x>\r\n\r", "<a@x>\r\n"},
      // A CR inside a line, or before a CR LF, stays part of the line.
      {"-up", "<a\r@x>\r\r\n<b@x>", " <a\r@x>\r\r\n <b@x>\r\n"},
  };
  for (const Case& c : cases) {
    // PrintToString shows CR and LF as escapes, so that a failing case can be told from its
    // neighbours.
    SCOPED_TRACE(testing::PrintToString(c.ids));
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "SELVANTI");
    scratch.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=500\r\n");
    // No TARVO.SYS is written here, so the program finds a list of length 0 and converts system
    // "01" alone.
    scratch.Write("NEWS/TV01.IDS", c.ids);
    EXPECT_EQ(SelvantiMain(p, {c.args}), kExitOk);
    EXPECT_EQ(scratch.Read("NEWS/TV01.IDS"), c.converted);
  }
}

TEST_F(SelvantiTest, UpThenDownGivesTheOriginalBack) {
  // The round trip holds for a list like this one, with CR LF ends and no empty lines. An empty
  // line would become a lone mark on the way up and be dropped on the way down.
  const std::string original = "<1@x>\r\n<2@x>\r\n<3@x>\r\n";
  dir.Write("NEWS/TV01.IDS", original);
  EXPECT_EQ(Run({"-up"}), kExitOk);
  EXPECT_EQ(Run({"-down"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), original);
}

TEST_F(SelvantiTest, HistoryZeroConvertsNothingButCreatesTheFile) {
  dir.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=0\r\n");
  // Only the second system has a list beforehand, so one run shows both outcomes: a missing list
  // is created empty, an existing one keeps its bytes.
  dir.Write("NEWS/TV02.IDS", "<d@y>\r\n");
  EXPECT_EQ(Run({"-UP"}), kExitOk);
  EXPECT_TRUE(dir.Exists("NEWS/TV01.IDS"));
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), "");
  EXPECT_EQ(dir.Read("NEWS/TV02.IDS"), "<d@y>\r\n");
}

TEST_F(SelvantiTest, SystemSettingsFileSwitchesOneSystemOff) {
  // Found through the global home=, then read over the global history=500. System 02 has no file
  // of its own and keeps 500, so its list is converted.
  dir.Write("NEWS/TV01.CFG", "history=0\r\n");
  dir.Write("NEWS/TV01.IDS", "<a@x>\r\n");
  dir.Write("NEWS/TV02.IDS", "<d@y>\r\n");
  EXPECT_EQ(Run({"-UP"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), "<a@x>\r\n");
  EXPECT_EQ(dir.Read("NEWS/TV02.IDS"), " <d@y>\r\n");
}

TEST_F(SelvantiTest, SystemSettingsAreReadOverFreshGlobalSettings) {
  // System 01 turns its history on and moves its database; system 02 gets
  // the global settings again, not those of 01.
  dir.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=0\r\n");
  // Looked up in the global home NEWS, although its own home= line then sends the conversion of
  // system 01 to OTHER.
  dir.Write("NEWS/TV01.CFG", "history=10\r\nhome=C:\\OTHER\\\r\n");
  dir.Write("OTHER/TV01.IDS", "<a@x>\r\n");
  // Stays without marks because the global history=0 applies again once TARVO.CFG has been reread
  // for system 02.
  dir.Write("NEWS/TV02.IDS", "<d@y>\r\n");
  EXPECT_EQ(Run({"-UP"}), kExitOk);
  EXPECT_EQ(dir.Read("OTHER/TV01.IDS"), " <a@x>\r\n");
  EXPECT_EQ(dir.Read("NEWS/TV02.IDS"), "<d@y>\r\n");
}

TEST_F(SelvantiTest, SettingsKeysAndValues) {
  struct Case {
    std::string config;
    std::string ids_file;  // where the converted file is expected
  };
  // The directory is proved by where the converted list turns up. Every case needs a history= that
  // comes out above 0, or the list would stay unconverted wherever it lay.
  const Case cases[] = {
      {"home=C:\\NEWS\\\r\nhistory=1\r\n", "NEWS/TV01.IDS"},
      {"home=C:\\NEWS   \r\nhistory=1\r\n", "NEWS/TV01.IDS"},  // trailing blanks go
      {"history=1\r\n", "NEWS/TV01.IDS"},                      // no home=: current directory + NEWS
      {"Home=C:\\ELSE\r\nhistory=1\r\n", "NEWS/TV01.IDS"},     // keys are compared exactly
      {"home=C:\\ELSE\r\nhome=C:\\LAST\r\nhistory=1\r\n", "LAST/TV01.IDS"},  // the last one wins
      {"home=C:\\\\DOUBLED\r\nhistory=1\r\n", "DOUBLED/TV01.IDS"},
      {"home=/HOSTFORM\r\nhistory=0.6\r\n", "HOSTFORM/TV01.IDS"},  // a Linux path; 0.6 rounds to 1
      {"home=\r\nhistory=1\r\n", "NEWS/TV01.IDS"},  // an empty value counts as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "SELVANTI");
    std::string config = c.config;
    // The scratch path is known only at run time, so it is put between '=' and '/': with scratch
    // path /tmp/x, "home=/HOSTFORM" becomes "home=/tmp/x/HOSTFORM". The other cases do not contain
    // "=/" and pass unchanged.
    if (size_t at = config.find("=/"); at != std::string::npos) config.insert(at + 1, scratch.path());
    scratch.Write("TARVO.CFG", config);
    scratch.Write(c.ids_file, "<a@x>\r\n");
    EXPECT_EQ(SelvantiMain(p, {"-UP"}), kExitOk);
    EXPECT_EQ(scratch.Read(c.ids_file), " <a@x>\r\n");
  }
}

TEST_F(SelvantiTest, DefaultDatabaseDirectoryFollowsTheCurrentDirectory) {
  dir.Write("TARVO.CFG", "history=5\r\n");
  dir.Write("WORK/NEWS/TV01.IDS", "<a@x>\r\n");
  // Only the current directory moves. TARVO.CFG stays in the root and is still found, since it is
  // looked for beside the program.
  platform.SetWorkingDirectory(dir / "WORK");
  EXPECT_EQ(Run({"-UP"}), kExitOk);
  EXPECT_EQ(dir.Read("WORK/NEWS/TV01.IDS"), " <a@x>\r\n");
}

TEST_F(SelvantiTest, WithoutSystemsSystemOneIsConverted) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "SELVANTI");
    scratch.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=500\r\n");
    // A file shorter than one record is not empty, but lists no system:
    // nothing is converted.
    if (present) scratch.Write("TARVO.SYS", "01HOME    partial");
    scratch.Write("NEWS/TV01.IDS", "<a@x>\r\n");
    EXPECT_EQ(SelvantiMain(p, {"-UP"}), kExitOk);
    EXPECT_EQ(scratch.Read("NEWS/TV01.IDS"), present ? "<a@x>\r\n" : " <a@x>\r\n");
    // Without a record there is no description, so the heading ends after "file". A partial record
    // prints no heading at all, because the loop over whole records runs zero times.
    EXPECT_EQ(p.printed(), present ? "" : "\nUPgrading ID file\n");
    EXPECT_TRUE(scratch.Exists("TARVO.SYS"));  // created empty when missing
  }
}

TEST_F(SelvantiTest, PartialLastRecordIsNoSystem) {
  // The 6 trailing bytes are less than a record, so the length divided by kSize rounds down to 1
  // and system 02 is never reached.
  dir.Write("TARVO.SYS", Record("01", "HOME", "Home account") + "02WORK");
  dir.Write("NEWS/TV01.IDS", "<a@x>\r\n");
  dir.Write("NEWS/TV02.IDS", "<d@y>\r\n");
  EXPECT_EQ(Run({"-UP"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), " <a@x>\r\n");
  EXPECT_EQ(dir.Read("NEWS/TV02.IDS"), "<d@y>\r\n");
  EXPECT_EQ(platform.printed(), "\nUPgrading ID file for " + Padded("Home account") + "\n");
}

TEST_F(SelvantiTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The line must equal -UP or -DOWN once it is upper-cased and its leading blanks are gone.
  // Whatever follows the switch is refused, be it a trailing blank or an empty second argument.
  const Case cases[] = {
      {{"-UP"}, kExitOk},        {{"-up"}, kExitOk},        {{"  -Up"}, kExitOk},
      {{"-down"}, kExitOk},      {{"-UP", "x"}, kExitUsage}, {{"-UP "}, kExitUsage},
      {{"-UP", ""}, kExitUsage}, {{}, kExitUsage},           {{"UP"}, kExitUsage},
      {{"-UPX"}, kExitUsage},    {{"-DOWN", "-UP"}, kExitUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "SELVANTI");
    scratch.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=500\r\n");
    // The ID already carries a mark, so both directions have to change the file: -down takes the
    // mark off and -up puts another in front. One inequality below can therefore serve every
    // accepted command line.
    scratch.Write("NEWS/TV01.IDS", " <a@x>\r\n");
    EXPECT_EQ(SelvantiMain(p, c.args), c.status);
    if (c.status == kExitUsage) {
      EXPECT_EQ(p.printed(), kUsage);
      EXPECT_EQ(scratch.Read("NEWS/TV01.IDS"), " <a@x>\r\n");
    } else {
      EXPECT_NE(scratch.Read("NEWS/TV01.IDS"), " <a@x>\r\n");
    }
  }
}

TEST_F(SelvantiTest, MissingConfigurationEndsBeforeAnyConversion) {
  dir.Write("NEWS/TV01.IDS", "<a@x>\r\n");
  std::remove((dir / "TARVO.CFG").c_str());
  std::remove((dir / "TARVO.SYS").c_str());
  EXPECT_EQ(Run({"-UP"}), kExitFailure);
  EXPECT_EQ(platform.printed(), "Unable to open C:\\TARVO.CFG\n");
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), "<a@x>\r\n");
  // Opening TARVO.SYS would create it, so its absence shows that the configuration is read first.
  // Run must keep that order.
  EXPECT_FALSE(dir.Exists("TARVO.SYS"));
}

TEST_F(SelvantiTest, FailedFileOperationIsReportedAndLosesNothing) {
  const std::string ids = "<a@x>\r\n<b@x>\r\n";
  struct Case {
    CallKind kind;
    int number;
    const char* report;
    const char* file;  // the file the report names, under NEWS
  };
  // Write and flush failures name the new file, a rename failure names the list it was to replace.
  const Case cases[] = {
      {CallKind::kWrite, failure::kDiskFull, "Error  61 \nDisk full", "TV01.NEW"},
      {CallKind::kRename, failure::kPermissionDenied, "Error  70 \nPermission denied", "TV01.IDS"},
      {CallKind::kFlush, failure::kDeviceIoError, "Error  57 \nDevice I/O error", "TV01.NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    ScratchDir scratch;
    RecordingPlatform p(scratch.path(), "SELVANTI");
    scratch.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=500\r\n");
    scratch.Write("TARVO.SYS", Record("01", "HOME", "Home"));
    scratch.Write("NEWS/TV01.IDS", ids);
    // The first call of this kind fails and, with true, so does every later one, so a retry or the
    // cleanup meets the same failure.
    p.FailCall(1, c.number, true, c.kind);
    EXPECT_EQ(SelvantiMain(p, {"-UP"}), kExitFailure);
    EXPECT_EQ(p.printed(), "\nUPgrading ID file for " + Padded("Home") + "\n" + c.report + ": C:\\NEWS\\" +
                               c.file + " (" + scratch.path() + "/NEWS/" + c.file + ")\n");
    EXPECT_EQ(scratch.Read("NEWS/TV01.IDS"), ids);
    EXPECT_FALSE(scratch.Exists("NEWS/TV01.NEW"));
  }
}

// Whatever call fails, once or from then on, each system's list is either
// converted whole or left as it was, and no work file stays behind.
TEST_F(SelvantiTest, FailureAtEveryCallLosesNothing) {
  const std::string ids1 = " <a@x>\r\nG<b@x>\r\n", ids2 = " <c@y>\r\n";
  const std::string down1 = "<a@x>\r\n<b@x>\r\n", down2 = "<c@y>\r\n";
  // The counting run and each failing run start from the same files, so call number n is the same
  // call in both.
  auto prepare = [&](ScratchDir& scratch) {
    scratch.Write("TARVO.CFG", "home=C:\\NEWS\r\nhistory=500\r\n");
    scratch.Write("TARVO.SYS", Record("01", "A", "a") + Record("02", "B", "b"));
    scratch.Write("NEWS/TV01.IDS", ids1);
    scratch.Write("NEWS/TV02.IDS", ids2);
  };
  for (CallKind kind :
       {CallKind::kOpen, CallKind::kWrite, CallKind::kFlush, CallKind::kClose, CallKind::kRename, CallKind::kDelete}) {
    // Taken from a run without failures, so that the loop below covers each call of this kind
    // once. The ASSERT matters: a run that stopped early would give too low a count and leave
    // later calls untried.
    uint64_t calls = 0;
    {
      ScratchDir scratch;
      RecordingPlatform p(scratch.path(), "SELVANTI");
      prepare(scratch);
      ASSERT_EQ(SelvantiMain(p, {"-down"}), kExitOk);
      calls = p.CallCount(kind);
    }
    for (uint64_t n = 1; n <= calls; ++n) {
      // A single failure lets the cleanup after it succeed; a lasting one also hits later calls of
      // the same kind.
      for (bool persistent : {false, true}) {
        SCOPED_TRACE(testing::Message() << "call " << n << " of kind " << static_cast<int>(kind)
                                        << (persistent ? " from then on" : " once"));
        ScratchDir scratch;
        RecordingPlatform p(scratch.path(), "SELVANTI");
        prepare(scratch);
        p.FailCall(n, failure::kDiskFull, persistent, kind);
        const int status = SelvantiMain(p, {"-down"});
        const std::string got1 = scratch.Read("NEWS/TV01.IDS"), got2 = scratch.Read("NEWS/TV02.IDS");
        // A failed call need not fail the program, but success may be reported only when both
        // lists are fully converted.
        if (status == kExitOk) {
          EXPECT_EQ(got1, down1);
          EXPECT_EQ(got2, down2);
        } else {
          EXPECT_EQ(status, kExitFailure);
          // Systems are converted one after the other, so a failure in the second finds the first
          // already done. Either whole form is accepted for each list, a mixture is not.
          EXPECT_TRUE(got1 == ids1 || got1 == down1) << got1;
          EXPECT_TRUE(got2 == ids2 || got2 == down2) << got2;
          // Every kind of call is failed with the disk-full number, so one text fits all. The
          // transcript has no blank after 61, unlike printed().
          EXPECT_NE(p.Transcript().find("Error  61\nDisk full"), std::string::npos) << p.Transcript();
        }
        EXPECT_FALSE(scratch.Exists("NEWS/TV01.NEW"));
        EXPECT_FALSE(scratch.Exists("NEWS/TV02.NEW"));
      }
    }
  }
}

TEST_F(SelvantiTest, MissingDatabaseDirectoryIsReported) {
  dir.Write("TARVO.CFG", "home=C:\\NOWHERE\r\nhistory=500\r\n");
  // The heading comes before the failure, and the report names the ID file, not the directory. The
  // failure also ends the loop, so no heading for system 02 follows.
  EXPECT_EQ(Run({"-UP"}), kExitFailure);
  EXPECT_EQ(platform.printed(), "\nUPgrading ID file for " + Padded("Home account") + "\n" +
                                    "Error  76 \nPath not found: C:\\NOWHERE\\TV01.IDS (" + dir.path() +
                                    "/NOWHERE/TV01.IDS)\n");
}

TEST_F(SelvantiTest, LongFileIsConvertedWhole) {
  std::string ids, expected;
  for (int i = 0; i < 60000; ++i) {
    // The run of q goes from 0 to 69 letters, so line ends fall at ever-changing offsets and
    // cannot keep in step with a read block. The file comes to about 2.9 million bytes.
    std::string id = "<" + std::to_string(i) + "." + std::string(i % 70, 'q') + "@big>";
    ids += id + "\r\n";
    expected += " " + id + "\r\n";
  }
  dir.Write("NEWS/TV01.IDS", ids);
  EXPECT_EQ(Run({"-UP"}), kExitOk);
  EXPECT_EQ(dir.Read("NEWS/TV01.IDS"), expected);
}

}  // namespace
}  // namespace tarvo
