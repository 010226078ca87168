/*
 * Throws each kind of failure out of a body run by RunWithErrorHandler and checks the exit status,
 * the transcript, the hints and the open files. A new PackageFixture stands for a new program run,
 * so each transcript starts empty.
 */
#include "kesta/error_handler.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "common/failure.h"
#include "common/file_table.h"
#include "package/package_test_fixture.h"

namespace tarvo {
namespace {

// The handler itself has to close the files, since the body throws before it could. Files are
// numbered from 1 in the order they are opened.
TEST(KestaErrorHandler, DiskFullWarningClosesEveryFile) {
  PackageFixture f;
  const int status = RunWithErrorHandler(f.program, [&]() -> int {
    f.program.files.Open("C:\\A.DAT", FileMode::kBinary);
    f.program.files.Open("C:\\B.DAT", FileMode::kBinary);
    throw Failure(failure::kDiskFull);
  });
  EXPECT_EQ(status, kExitFailure);
  EXPECT_EQ(f.platform.Transcript(),
            "Warning - disk is now full. Please run a -e to validate the database.\n");
  EXPECT_FALSE(f.program.files.IsOpen(1));
  EXPECT_FALSE(f.program.files.IsOpen(2));
}

// A C++ exception can carry a number too: std::bad_alloc is reported as error 7, in the same form
// as a thrown Failure.
TEST(KestaErrorHandler, OtherFailuresNameNumberAndDescription) {
  PackageFixture f;
  EXPECT_EQ(RunWithErrorHandler(f.program, []() -> int { throw Failure(53); }), kExitFailure);
  EXPECT_EQ(f.platform.Transcript(), "Error  53\nFile not found\n");
  PackageFixture g;
  EXPECT_EQ(RunWithErrorHandler(g.program, []() -> int { throw std::bad_alloc(); }), kExitFailure);
  EXPECT_EQ(g.platform.Transcript(), "Error  7\nOut of memory\n");
}

// The transcript gives the DOS path and, where the drive is mapped, the host path in brackets.
// Advice goes to the separate hints text, which stays empty when there is nothing to add.
TEST(KestaErrorHandler, ReportsNameTheFailedFile) {
  PackageFixture f;
  EXPECT_EQ(RunWithErrorHandler(f.program, []() -> int { throw Failure(70, "C:\\NEWS\\TV01.MSG"); }), kExitFailure);
  EXPECT_EQ(f.platform.Transcript(),
            "Error  70\nPermission denied: C:\\NEWS\\TV01.MSG (" + f.dir.path() + "/NEWS/TV01.MSG)\n");
  EXPECT_EQ(f.platform.hints(), "");
  // On a drive that does not exist there is no host path to give.
  PackageFixture g;
  EXPECT_EQ(RunWithErrorHandler(g.program, []() -> int { throw Failure(76, "Q:\\NEWS\\TV01.SYS"); }), kExitFailure);
  EXPECT_EQ(g.platform.Transcript(), "Error  76\nPath not found: Q:\\NEWS\\TV01.SYS\n");
  EXPECT_EQ(g.platform.hints(),
            "kesta: drive Q: is not mapped to a host directory (Q:\\NEWS\\TV01.SYS): set TARVO_DRIVE_Q=/some/dir to "
            "map it\n");
  // The disk-full warning keeps its text; the file goes to the hint.
  PackageFixture h;
  EXPECT_EQ(RunWithErrorHandler(h.program, []() -> int { throw Failure(61, "C:\\NEWS\\TV01.MSG"); }), kExitFailure);
  EXPECT_EQ(h.platform.Transcript(), "Warning - disk is now full. Please run a -e to validate the database.\n");
  EXPECT_EQ(h.platform.hints(), "kesta: Disk full: C:\\NEWS\\TV01.MSG (" + h.dir.path() + "/NEWS/TV01.MSG)\n");
}

// ProgramExit is a way to end the run and not an error: its number becomes the status and nothing
// is printed.
TEST(KestaErrorHandler, ProgramExitAndNormalEnd) {
  PackageFixture f;
  EXPECT_EQ(RunWithErrorHandler(f.program, []() -> int { throw ProgramExit{2}; }), 2);
  EXPECT_EQ(RunWithErrorHandler(f.program, []() -> int { return 0; }), 0);
  EXPECT_EQ(f.platform.Transcript(), "");
}

TEST(KestaErrorHandler, FailureWhileClosingIsNotRaisedAgain) {
  PackageFixture f;
  const int status = RunWithErrorHandler(f.program, [&]() -> int {
    int n = f.program.files.Open("C:\\A.DAT", FileMode::kBinary);
    f.program.files[n].WriteAt(0, "buffered");
    // The fault is set after WriteAt has returned, so it can only hit a write made later, while
    // the handler closes the file. The handler must still return its status and leave the file
    // closed.
    f.platform.FailCall(1, failure::kDiskFull, true, CallKind::kWrite);
    throw Failure(failure::kDiskFull);
  });
  EXPECT_EQ(status, kExitFailure);
  EXPECT_FALSE(f.program.files.IsOpen(1));
}

// An exception with no error number of its own is reported by its what() text, and the status is
// that of any other failure.
TEST(KestaErrorHandler, ProgramFaultIsSaidPlainly) {
  PackageFixture f;
  EXPECT_EQ(RunWithErrorHandler(f.program, []() -> int { throw std::out_of_range("index 9"); }),
            kExitFailure);
  EXPECT_EQ(f.platform.Transcript(), "KESTA: internal error: index 9\n");
}

}  // namespace
}  // namespace tarvo
