/*
 * Checks the joining rules from a table of path, base and expected result; nothing touches a disk.
 */
#include "migrate/spool_resolve_path.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ResolvePathTest, AbsoluteRelativeAndEmptyBase) {
  struct Case {
    const char* path;
    const char* base;
    const char* want;
  } cases[] = {
      {"NEWS", "C:\\X", "C:\\X\\NEWS"},
      {"NEWS", "C:\\X\\", "C:\\X\\NEWS"},
      {"D:NEWS", "C:\\X\\", "D:NEWS"},
      {"\\NEWS", "C:\\X", "\\NEWS"},
      {"SPOOL\\NEWS", "C:\\CPP\\", "C:\\CPP\\SPOOL\\NEWS"},
      // An empty base keeps a relative path relative (current directory).
      {"NEWS", "", "NEWS"},
      {"SUB\\ACTIVE", "", "SUB\\ACTIVE"},
      {"", "C:\\CPP\\", "C:\\CPP\\"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePath(c.path, c.base), c.want) << c.path << " on " << c.base;
  }
}

}  // namespace
}  // namespace tarvo
