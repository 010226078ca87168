// Preallocate of the Linux platform on a scratch drive C:.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"

namespace tarvo {
namespace {

uint64_t AllocatedBytes(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(stat(host.c_str(), &st), 0);
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

// The space is set aside past the end without changing the length or the
// bytes, taken by the writes that follow, and what is left over goes back
// when the file is cut to its own length.
TEST(LinuxPreallocate, SetsSpaceAsideThatAResizeGivesBack) {
  ScratchDir dir;
  FakePlatform platform(dir.path());
  dir.Write("BATCH.TXT", "abc");
  int h;
  ASSERT_EQ(platform.Open("C:\\BATCH.TXT", OpenMode::kReadWrite, &h), 0);
  constexpr uint64_t kAside = 8 * 1024 * 1024;
  if (platform.Preallocate(h, 3, kAside) != 0) GTEST_SKIP() << "the scratch file system sets no space aside";
  uint64_t size = 0;
  ASSERT_EQ(platform.FileSize(h, &size), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(dir.Read("BATCH.TXT"), "abc");
  EXPECT_GE(AllocatedBytes(dir / "BATCH.TXT"), kAside);

  const std::string more(100000, 'x');
  ASSERT_EQ(platform.WriteAt(h, 3, more.data(), more.size()), 0);
  ASSERT_EQ(platform.Resize(h, 3 + more.size()), 0);
  EXPECT_LT(AllocatedBytes(dir / "BATCH.TXT"), 1024u * 1024);
  EXPECT_EQ(dir.Read("BATCH.TXT"), "abc" + more);
  EXPECT_EQ(platform.Close(h), 0);
}

TEST(LinuxPreallocate, RefusesAFileOpenForReading) {
  ScratchDir dir;
  FakePlatform platform(dir.path());
  dir.Write("MAIL.TXT", "abc");
  int h;
  ASSERT_EQ(platform.Open("C:\\MAIL.TXT", OpenMode::kRead, &h), 0);
  EXPECT_NE(platform.Preallocate(h, 0, 4096), 0);
  EXPECT_EQ(platform.Close(h), 0);
  EXPECT_EQ(dir.Read("MAIL.TXT"), "abc");
}

}  // namespace
}  // namespace tarvo
