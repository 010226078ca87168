/*
 * Exercises FileTable against a fake platform: how numbers are given out and reused, what each
 * open mode does to an existing or absent file, and what closing does when a write fails. Injected
 * failures are set with FailCall, and the results are read back from the fixture's directory and
 * its call counts.
 */
#include "common/file_table.h"

#include <gtest/gtest.h>

#include "common/test_fixture.h"

namespace tarvo {
namespace {

// Turns a raised Failure into its number so that it can be compared; 0 means nothing was raised.
// Other exception types pass through and fail the test.
int FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

TEST(FileTable, NumbersFromOneAndTheLowestFree) {
  FakeFixture f;
  FileTable files(f.platform);
  EXPECT_EQ(files.FreeNumber(), 1);
  EXPECT_EQ(files.Open("C:\\A.TXT", FileMode::kOutput), 1);
  EXPECT_EQ(files.Open("C:\\B.TXT", FileMode::kOutput), 2);
  EXPECT_EQ(files.Open("C:\\C.TXT", FileMode::kOutput), 3);
  files.Close(2);
  EXPECT_FALSE(files.IsOpen(2));
  // Closing 2 left a gap between 1 and 3, so 2 is given out again before 4.
  EXPECT_EQ(files.FreeNumber(), 2);
  EXPECT_EQ(files.Open("C:\\D.TXT", FileMode::kOutput), 2);
  EXPECT_EQ(files[2].name(), "C:\\D.TXT");
  files.Close(1);
  EXPECT_EQ(files.OpenNumbers(), (std::vector<int>{2, 3}));
  files.Close(9);  // not open: nothing happens
  EXPECT_EQ(FailureOf([&] { files[9]; }), failure::kBadFileNumber);
}

TEST(FileTable, Modes) {
  FakeFixture f;
  f.dir.Write("OLD.TXT", "old line\r\n");
  f.dir.Write("lower.txt", "abc");
  f.dir.Write("SUB/KEEP.TXT", "x");
  FileTable files(f.platform);

  // Input needs an existing file; names are found ignoring case.
  EXPECT_EQ(FailureOf([&] { files.Open("C:\\MISSING.TXT", FileMode::kInput); }), failure::kFileNotFound);
  // Opening a directory for input must fail, but the test leaves open with which number.
  EXPECT_NE(FailureOf([&] { files.Open("C:\\SUB", FileMode::kInput); }), 0);
  int in = files.Open("  C:\\LOWER.TXT", FileMode::kInput);  // leading blanks removed
  EXPECT_EQ(files[in].ReadAt(0, 10), "abc");
  EXPECT_EQ(files[in].name(), "C:\\LOWER.TXT");
  // The flush makes the refusal show even when WriteAt only fills the buffer.
  EXPECT_NE(FailureOf([&] { files[in].WriteAt(0, "z"), files[in].Flush(); }), 0);

  int out = files.Open("C:\\OLD.TXT", FileMode::kOutput);
  EXPECT_EQ(files[out].Length(), 0u);
  files.Close(out);
  EXPECT_EQ(f.dir.Read("OLD.TXT"), "");

  int append = files.Open("C:\\LOG.TXT", FileMode::kAppend);  // created
  files[append].WriteLine("one");
  files.Close(append);
  append = files.Open("C:\\LOG.TXT", FileMode::kAppend);
  // "one" with its CR and LF is 5 bytes, so appending resumes at offset 5.
  EXPECT_EQ(files[append].position(), 5u);
  files[append].WriteLine("two");
  files.Close(append);
  EXPECT_EQ(f.dir.Read("LOG.TXT"), "one\r\ntwo\r\n");

  int binary = files.Open("C:\\SUB\\KEEP.TXT", FileMode::kBinary);  // kept
  EXPECT_EQ(files[binary].Length(), 1u);
  EXPECT_EQ(files[binary].position(), 0u);
  int random = files.Open("C:\\NEW.SYS", FileMode::kRandom, 66);  // created
  EXPECT_EQ(files[random].record_length(), 66);
  files.CloseAll();
  // Opening alone created this file; nothing was written to it.
  EXPECT_TRUE(f.dir.Exists("NEW.SYS"));
  EXPECT_EQ(f.dir.Read("SUB/KEEP.TXT"), "x");

  EXPECT_EQ(FailureOf([&] { files.Open("C:\\NODIR\\X.TXT", FileMode::kOutput); }), failure::kPathNotFound);
  EXPECT_EQ(FailureOf([&] { files.Open("Q:\\X.TXT", FileMode::kBinary); }), failure::kPathNotFound);
}

TEST(FileTable, WorkFilesAreCreatedAnew) {
  // (That no symbolic link is followed is the platform's own test.)
  FakeFixture f;
  f.dir.Write("TVTEMP.IDS", "stale contents of an old run");
  FileTable files(f.platform);
  int work = files.Open("C:\\TVTEMP.IDS", FileMode::kWork);
  EXPECT_EQ(files[work].Length(), 0u);
  files[work].Write("work data");
  files.CloseAll();
  EXPECT_EQ(f.dir.Read("TVTEMP.IDS"), "work data");
}

TEST(FileTable, CloseAllClosesEveryFileThenRaisesTheFirstFailure) {
  FakeFixture f;
  FileTable files(f.platform);
  int a = files.Open("C:\\A.TXT", FileMode::kOutput);
  int b = files.Open("C:\\B.TXT", FileMode::kOutput);
  files[a].Write("aaa");
  files[b].Write("bbb");
  // The data is still buffered here, so the first platform write happens inside CloseAll. It
  // belongs to the lowest number, a, which loses its data, while b is still written.
  f.platform.FailCall(1, failure::kDiskFull, false, CallKind::kWrite);
  EXPECT_EQ(FailureOf([&] { files.CloseAll(); }), failure::kDiskFull);
  EXPECT_FALSE(files.IsOpen(a));
  EXPECT_FALSE(files.IsOpen(b));
  EXPECT_EQ(f.dir.Read("A.TXT"), "");
  EXPECT_EQ(f.dir.Read("B.TXT"), "bbb");
  // The handle of the file whose write failed must be closed as well.
  EXPECT_EQ(f.platform.CallCount(CallKind::kClose), 2u);
}

TEST(FileTable, CloseAllQuietlyAndTheDestructorRaiseNothing) {
  FakeFixture f;
  f.platform.FailCall(1, failure::kDiskFull, true, CallKind::kWrite);
  {
    // The inner scope makes the destructor run, with C.TXT still open and unwritten, before the
    // close calls are counted.
    FileTable files(f.platform);
    files[files.Open("C:\\A.TXT", FileMode::kOutput)].Write("a");
    files[files.Open("C:\\B.TXT", FileMode::kOutput)].Write("b");
    files.CloseAllQuietly();
    // Both numbers are free again although their writes failed.
    EXPECT_EQ(files.FreeNumber(), 1);
    files[files.Open("C:\\C.TXT", FileMode::kOutput)].Write("c");
  }
  // Two closes come from CloseAllQuietly and the third from the destructor.
  EXPECT_EQ(f.platform.CallCount(CallKind::kClose), 3u);
}

TEST(FileTable, FailedOpenRaisesItsNumber) {
  FakeFixture f;
  FileTable files(f.platform);
  f.platform.FailCall(1, failure::kTooManyFiles, false, CallKind::kOpen);
  EXPECT_EQ(FailureOf([&] { files.Open("C:\\A.TXT", FileMode::kOutput); }), failure::kTooManyFiles);
  // A failed open must not use up a number.
  EXPECT_EQ(files.FreeNumber(), 1);
}

}  // namespace
}  // namespace tarvo
