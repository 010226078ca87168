#include "common/diskfree.h"

#include <gtest/gtest.h>

#include "common/test_fixture.h"

namespace tarvo {
namespace {

TEST(DiskFree, SixtyFourBitsAndMissingDrives) {
  FakeFixture f;
  const uint64_t kSix = uint64_t{6} << 32;  // 24 GiB: more than 32 bits hold
  f.platform.SetFreeSpace(kSix);
  EXPECT_EQ(DiskFree(f.platform, 0), static_cast<int64_t>(kSix));
  EXPECT_EQ(DiskFree(f.platform, 3), static_cast<int64_t>(kSix));
  EXPECT_EQ(DiskFreeFor(f.platform, "C:\\TEMP\\"), static_cast<int64_t>(kSix));
  EXPECT_EQ(DiskFree(f.platform, 27), 0);
  f.platform.SetFreeSpace(std::nullopt);
  EXPECT_EQ(DiskFree(f.platform, 17), 0);  // Q: is not mapped
  EXPECT_EQ(DiskFreeFor(f.platform, "Q:\\TEMP\\"), 0);
  EXPECT_GT(DiskFree(f.platform, 3), 0);
  // A directory that does not exist yet is measured where it would be.
  EXPECT_GT(DiskFreeFor(f.platform, "C:\\NOT\\YET\\"), 0);
  EXPECT_GT(DiskFreeFor(f.platform, "\\"), 0);
  EXPECT_GT(DiskFreeFor(f.platform, ""), 0);
}

}  // namespace
}  // namespace tarvo
