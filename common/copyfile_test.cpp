/*
 * Checks file copying for contents, date and time stamp, error numbers and closed handles. Each
 * test puts files in place through f.dir, copies them by DOS path through f.platform, and reads
 * the result back through f.dir. Faults set on the platform by call kind and count reach the
 * failures that ordinary files do not cause.
 */
#include "common/copyfile.h"

#include <gtest/gtest.h>

#include "common/test_fixture.h"

namespace tarvo {
namespace {

// 4096 * 7 is a multiple of 256, so i * 7 alone would make all 4096-byte blocks alike. Adding i /
// 4096 makes neighbours differ: block 0 starts with 0, block 1 with 1.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  return bytes;
}

TEST(CopyFile, CopiesBytesAndKeepsTheStamp) {
  FakeFixture f;
  // 1 << 20 is exactly one copy buffer, so the loop needs a second read that returns nothing; the
  // last size ends in a partly filled second buffer.
  for (size_t size : {size_t{0}, size_t{4095}, size_t{4096}, size_t{1} << 20, (size_t{1} << 20) + 4096 * 3 + 17}) {
    SCOPED_TRACE(size);
    std::string bytes = Pattern(size);
    f.dir.Write("SRC.FLD", bytes);
    f.dir.Write("dst.fld", "old and longer contents than some sources");
    // Packed DOS values: 29 February 2000 (1980 + 20), 23:59:58, with seconds counted in twos.
    uint16_t date = (20 << 9) | (2 << 5) | 29, time = (23 << 11) | (59 << 5) | 29;
    ASSERT_EQ(f.platform.SetStamp("C:\\SRC.FLD", date, time), 0);
    EXPECT_EQ(CopyFile(f.platform, "C:\\SRC.FLD", "C:\\DST.FLD"), 0);
    EXPECT_EQ(f.dir.Read("dst.fld"), bytes);
    uint16_t got_date = 0, got_time = 0;
    ASSERT_EQ(f.platform.GetStamp("C:\\DST.FLD", &got_date, &got_time), 0);
    EXPECT_EQ(got_date, date);
    EXPECT_EQ(got_time, time);
  }
}

TEST(CopyFile, Failures) {
  FakeFixture f;
  f.dir.Write("SRC.TXT", "source");
  f.dir.Write("DIR/keep", "");
  EXPECT_EQ(CopyFileBytes(f.platform, "C:\\MISSING.TXT", "C:\\OUT.TXT"), 2);
  EXPECT_EQ(CopyFile(f.platform, "C:\\MISSING.TXT", "C:\\OUT.TXT"), 53);
  EXPECT_EQ(CopyFileBytes(f.platform, "C:\\NODIR\\SRC.TXT", "C:\\OUT.TXT"), 3);
  EXPECT_EQ(CopyFile(f.platform, "C:\\NODIR\\SRC.TXT", "C:\\OUT.TXT"), 76);
  EXPECT_EQ(CopyFile(f.platform, "Q:\\SRC.TXT", "C:\\OUT.TXT"), 76);  // an unmapped drive's paths are missing
  EXPECT_EQ(CopyFileBytes(f.platform, "C:\\DIR", "C:\\OUT.TXT"), 5);
  EXPECT_EQ(CopyFileBytes(f.platform, "", "C:\\OUT.TXT"), -1);
  EXPECT_EQ(CopyFileBytes(f.platform, "C:\\SRC.TXT", ""), -1);
  uint64_t closes = f.platform.CallCount(CallKind::kClose);
  // A destination that cannot be opened gives 78 even for a missing directory; only a failed
  // source open keeps its own code.
  EXPECT_EQ(CopyFile(f.platform, "C:\\SRC.TXT", "C:\\NODIR\\OUT.TXT"), 78);
  EXPECT_EQ(f.platform.CallCount(CallKind::kClose), closes + 1);  // the source was closed again
  EXPECT_FALSE(f.dir.Exists("OUT.TXT"));
  // Copying a file onto itself would empty it: refused, the file stays.
  EXPECT_EQ(CopyFile(f.platform, "C:\\SRC.TXT", "C:\\src.txt"), 78);
  // The two names differ only in case, so the refusal rests on comparing host paths.
  EXPECT_EQ(f.dir.Read("SRC.TXT"), "source");
}

TEST(CopyFile, FullDiskLeavesThePartialDestination) {
  FakeFixture f;
  std::string bytes = Pattern((size_t{3} << 20) + 5);
  f.dir.Write("SRC.FLD", bytes);
  // The source takes four writes of up to 1 MiB, so the second one fails with data already
  // written.
  f.platform.FailCall(2, failure::kDiskFull, true, CallKind::kWrite);
  EXPECT_EQ(CopyFile(f.platform, "C:\\SRC.FLD", "C:\\DST.FLD"), 78);
  std::string partial = f.dir.Read("DST.FLD");
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), bytes.size());
  EXPECT_EQ(partial, bytes.substr(0, partial.size()));
  EXPECT_EQ(f.platform.CallCount(CallKind::kClose), 2u);
}

TEST(CopyFile, FailedFlushOrCloseIsAFailure) {
  FakeFixture f;
  f.dir.Write("SRC.FLD", "data");
  f.platform.FailCall(1, failure::kDeviceIoError, false, CallKind::kFlush);
  EXPECT_EQ(CopyFile(f.platform, "C:\\SRC.FLD", "C:\\DST.FLD"), 78);
  f.platform.ClearFaults();
  // The source is closed first and the destination second, so + 2 hits the close that decides the
  // result.
  f.platform.FailCall(f.platform.CallCount(CallKind::kClose) + 2, failure::kDeviceIoError, false, CallKind::kClose);
  EXPECT_EQ(CopyFile(f.platform, "C:\\SRC.FLD", "C:\\DST.FLD"), 78);
  f.platform.ClearFaults();
  EXPECT_EQ(CopyFile(f.platform, "C:\\SRC.FLD", "C:\\DST.FLD"), 0);
}

}  // namespace
}  // namespace tarvo
