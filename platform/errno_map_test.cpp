/*
 * Checks both errno mappings, the failure numbers from a table and the system codes one by one.
 * EXDEV, EFBIG and EINVAL have no case of their own and pin the default 57, as ENOTDIR pins the
 * default 3 of the system codes.
 */
#include "platform/errno_map.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ErrnoMapTest, FailureNumbers) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 53}, {EACCES, 70},       {EPERM, 70},  {EROFS, 70},  {ENOSPC, 61},  {EDQUOT, 61},
      {EMFILE, 67}, {ENFILE, 67},       {EEXIST, 58}, {EIO, 57},    {ENAMETOOLONG, 64},
      {EISDIR, 75}, {ENOTDIR, 75},      {EXDEV, 57},  {EFBIG, 57},  {EINVAL, 57},
  };
  for (auto [error, number] : cases) EXPECT_EQ(FailureFromErrno(error), number) << "errno " << error;
}

TEST(ErrnoMapTest, SystemCodes) {
  EXPECT_EQ(SystemCodeFromErrno(ENOENT), 2);
  EXPECT_EQ(SystemCodeFromErrno(ENOTDIR), 3);
  EXPECT_EQ(SystemCodeFromErrno(EMFILE), 4);
  EXPECT_EQ(SystemCodeFromErrno(EACCES), 5);
}

}  // namespace
}  // namespace tarvo
