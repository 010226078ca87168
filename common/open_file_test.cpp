/*
 * Drives OpenFile against a scratch directory and a fake platform, checking file numbers,
 * file_error, the transcript and what the files hold afterwards. A fresh fixture and Program are
 * built for each test, so file numbers start again at 1. Failures come either from a forced error
 * in the platform's open call or from a directory that does not exist.
 */
#include "common/open_file.h"

#include <gtest/gtest.h>

#include "common/program.h"
#include "common/test_fixture.h"

namespace tarvo {
namespace {

class OpenFileTest : public ::testing::Test {
 protected:
  // Declared before program, which keeps a reference to f.platform: members are built in this
  // order and destroyed in reverse.
  FakeFixture f;
  Program program{f.platform};
};

TEST_F(OpenFileTest, InputOnlyOfExistingFiles) {
  f.dir.Write("batch.txt", "line\r\n");
  f.dir.Write("NEWS/keep", "");
  // A leftover value, to show that the call clears it even when it returns 0.
  program.file_error = 9;
  EXPECT_EQ(OpenFile(program, "C:\\MISSING.TXT", "INPUT", 128), 0);
  EXPECT_EQ(program.file_error, 0);
  EXPECT_EQ(OpenFile(program, "C:\\NEWS", "INPUT", 128), 0);  // never a directory
  EXPECT_EQ(OpenFile(program, "NEWS", "INPUT", 128), 0);
  int n = OpenFile(program, "BATCH.TXT", "INPUT", 128);  // found ignoring case
  // The three calls that returned 0 used up no file number, so this first open gets 1.
  ASSERT_EQ(n, 1);
  std::string line;
  ASSERT_TRUE(program.files[n].ReadLine(&line));
  EXPECT_EQ(line, "line");
  EXPECT_EQ(OpenFile(program, "  C:\\BATCH.TXT", "INPUT", 128), 2);
  EXPECT_EQ(f.platform.Transcript(), "");
}

TEST_F(OpenFileTest, InputEndsTheListingInProgress) {
  f.dir.Write("A.DAT", "");
  f.dir.Write("B.DAT", "");
  f.dir.Write("C.TXT", "");
  EXPECT_EQ(program.listing.Next(f.platform, "*.DAT", 1, 0).base, "A");
  EXPECT_NE(OpenFile(program, "C.TXT", "INPUT", 128), 0);
  // The listing of *.DAT starts again from its first file.
  EXPECT_EQ(program.listing.Next(f.platform, "*.DAT", 1, 0).base, "A");
}

TEST_F(OpenFileTest, OtherModes) {
  f.dir.Write("OLD.TXT", "old");
  int out = OpenFile(program, "C:\\OLD.TXT", "OUTPUT", 128);
  EXPECT_EQ(program.files[out].Length(), 0u);
  int append = OpenFile(program, " C:\\LOG.TXT", "APPEND", 128);
  EXPECT_TRUE(f.dir.Exists("LOG.TXT"));
  int binary = OpenFile(program, "C:\\TV01.MSG", "BINARY", 256);
  int random = OpenFile(program, "C:\\TV01.SYS", "RANDOM", 66);
  EXPECT_EQ(program.files[random].record_length(), 66);
  EXPECT_EQ((std::vector<int>{out, append, binary, random}), (std::vector<int>{1, 2, 3, 4}));
  // OLD.TXT exists, so each 0 comes from the mode word and not from a missing file; number 5
  // staying closed shows that none of these words opened anything.
  for (const char* word : {"Input", "input", "WRITE", "", "INPUT "}) {
    EXPECT_EQ(OpenFile(program, "C:\\OLD.TXT", word, 128), 0) << word;
  }
  EXPECT_FALSE(program.files.IsOpen(5));
}

TEST_F(OpenFileTest, StoredFailureIsReportedAndEndsTheProgram) {
  int other = OpenFile(program, "C:\\FIRST.TXT", "OUTPUT", 128);
  program.files[other].Write("kept");
  program.trap_stores = [](int n) { return n == 76 || n == 53; };
  // Opening FIRST.TXT has already counted as an open call, so the failure is aimed at the next
  // one, which is that of NEWS.IDS.
  f.platform.FailCall(f.platform.CallCount(CallKind::kOpen) + 1, failure::kPathNotFound, false, CallKind::kOpen);
  try {
    OpenFile(program, "NEWS.IDS", "BINARY", 128);
    FAIL() << "the program went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, kExitFailure);
  }
  EXPECT_EQ(program.file_error, 76);
  EXPECT_EQ(f.platform.Transcript(), "Encountered error  76  whilst trying to open NEWS.IDS\n");
  EXPECT_FALSE(program.files.IsOpen(other));
  // The text written before the failure is in the file because all files are closed before
  // ProgramExit is thrown.
  EXPECT_EQ(f.dir.Read("FIRST.TXT"), "kept");
}

TEST_F(OpenFileTest, RealMissingDirectoryWithTheTrap) {
  program.trap_stores = [](int n) { return n == 76; };
  EXPECT_THROW(OpenFile(program, " C:\\NODIR\\OUT.TXT", "OUTPUT", 128), ProgramExit);
  // The message repeats the name as it was given, leading blank included, although the open used
  // the trimmed path.
  EXPECT_EQ(f.platform.Transcript(), "Encountered error  76  whilst trying to open  C:\\NODIR\\OUT.TXT\n");
}

TEST_F(OpenFileTest, OtherFailuresReachTheHandler) {
  program.trap_stores = [](int n) { return n == 61; };  // KESTA's trap keeps only disk full
  // A trap that declines 76 and no trap at all must act alike: the Failure passes through,
  // file_error stays 0 and nothing is printed.
  for (bool with_trap : {true, false}) {
    if (!with_trap) program.trap_stores = nullptr;
    try {
      OpenFile(program, "C:\\NODIR\\OUT.TXT", "OUTPUT", 128);
      FAIL() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), 76);
    }
  }
  EXPECT_EQ(program.file_error, 0);
  EXPECT_EQ(f.platform.Transcript(), "");
}

}  // namespace
}  // namespace tarvo
