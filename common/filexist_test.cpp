#include "common/filexist.h"

#include <gtest/gtest.h>

#include "common/test_fixture.h"

namespace tarvo {
namespace {

TEST(FileExists, Entries) {
  FakeFixture f;
  f.dir.Write("NEWS/TV01.SYS", "x");
  f.dir.Write("NEWS/longbasename.txt", "x");
  f.dir.Write("NEWS/NOEXT", "");
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {"C:\\NEWS\\TV01.SYS", true},
      {"c:\\news\\tv01.sys", true},           // lookup ignores case
      {"  C:\\NEWS\\TV01.SYS  ", true},       // blanks around are removed
      {"NEWS\\TV01.SYS", true},               // from the current directory
      {"C:\\NEWS", true},                     // a directory counts
      {"C:\\NEWS\\*.SYS", true},              // a pattern counts when anything matches
      {"C:\\NEWS\\*.MSG", false},
      {"C:\\NEWS\\TV02.SYS", false},
      {"C:\\NEWS\\LONGBASENAME.TXT", true},   // long names are found as they are
      {"C:\\NEWS\\LONGBASE.TXT", false},      // and never match a shorter one
      {"C:\\NEWS\\NOEXT", true},
      {"C:\\NOPE\\TV01.SYS", false},
      {"Q:\\TV01.SYS", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(f.platform, c.name), c.exists) << c.name;
}

}  // namespace
}  // namespace tarvo
