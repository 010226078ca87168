#include "package/system_number.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "package/package_test_fixture.h"

namespace tarvo {
namespace {

class SystemNumberTest : public ::testing::Test, public PackageFixture {
 protected:
  // The number, or "exit N: transcript" when the program ended.
  std::string Lookup(std::string_view name) {
    std::string result;
    try {
      result = SystemNumber(program, "KESTA", name);
    } catch (const ProgramExit& exit) {
      result = "exit " + std::to_string(exit.status) + ": " + platform.Transcript();
    }
    EXPECT_FALSE(program.files.IsOpen(1)) << "TARVO.SYS left open";
    return result;
  }
};

TEST_F(SystemNumberTest, MatchesNamesIgnoringTheirCase) {
  WriteSystems({{"01", "WORK", "Work"}, {"07", "home", "Home"}, {"09", "HOME", "Second home"}});
  EXPECT_EQ(Lookup("HOME"), "07");  // lower case in the file; the first of two wins
  EXPECT_EQ(Lookup("WORK"), "01");
  EXPECT_EQ(Lookup("home"), "exit 1: TVE: home is invalid.\n");  // the name arrives upper-cased
}

TEST_F(SystemNumberTest, NamesAreComparedWhole) {
  WriteSystems({{"02", "LONGNAME", ""}, {"03", " LEAD", ""}});
  EXPECT_EQ(Lookup("LONGNAME"), "02");
  EXPECT_EQ(Lookup("LONGNAME9"), "exit 1: TVE: LONGNAME9 is invalid.\n");
}

TEST_F(SystemNumberTest, LeadingBlanksOfTheFieldCount) {
  WriteSystems({{"03", " LEAD", ""}});
  EXPECT_EQ(Lookup("LEAD"), "exit 1: TVE: LEAD is invalid.\n");
}

TEST_F(SystemNumberTest, NumberAsStored) {
  WriteSystems({{"x7", "ODD", ""}});
  EXPECT_EQ(Lookup("ODD"), "x7");
}

TEST_F(SystemNumberTest, EmptyNameNeedsNoFile) {
  EXPECT_EQ(Lookup(""), "01");
  EXPECT_FALSE(dir.Exists("TARVO.SYS"));
  EXPECT_EQ(platform.CallCount(CallKind::kOpen), 0u);
}

TEST_F(SystemNumberTest, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(Lookup("HOME"), "exit 1: TVE: NO systems are yet defined. Therefore HOME is invalid.\n");
  ASSERT_TRUE(dir.Exists("TARVO.SYS"));
  EXPECT_EQ(dir.Read("TARVO.SYS"), "");
}

TEST_F(SystemNumberTest, WholeRecordsOnly) {
  // 49 bytes: no record at all.
  dir.Write("TARVO.SYS", SystemRecord{"05", "HOME", ""}.Encode().substr(0, 49));
  EXPECT_EQ(Lookup("HOME"), "exit 1: TVE: NO systems are yet defined. Therefore HOME is invalid.\n");
  // One record and a partial second one naming the system: not a record.
  PackageFixture other;
  other.WriteSystems({{"01", "WORK", ""}}, SystemRecord{"05", "HOME", ""}.Encode().substr(0, 12));
  EXPECT_THROW(SystemNumber(other.program, "KESTA", "HOME"), ProgramExit);
  EXPECT_EQ(other.platform.Transcript(), "TVE: HOME is invalid.\n");
  EXPECT_EQ(other.dir.Read("TARVO.SYS").size(), 62u);  // left as it was
}

TEST_F(SystemNumberTest, RandomBytesAreNoCrash) {
  std::string bytes;
  uint32_t seed = 99;
  for (int i = 0; i < 50 * 1000 + 17; ++i) {
    seed = seed * 1103515245 + 12345;
    bytes += static_cast<char>(seed >> 16);
  }
  // After 1000 random records and 17 stray bytes, a record naming HOME
  // straddles the last whole record and the partial tail: never read.
  bytes += SystemRecord{"42", "HOME", ""}.Encode();
  dir.Write("TARVO.SYS", bytes);
  EXPECT_EQ(Lookup("HOME"), "exit 1: TVE: HOME is invalid.\n");
}

TEST_F(SystemNumberTest, FileSystemFailureReachesTheHandler) {
  WriteSystems({{"01", "HOME", ""}});
  platform.FailCall(1, 57, false, CallKind::kOpen);
  try {
    SystemNumber(program, "KESTA", "HOME");
    FAIL() << "no Failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 57);
  }
}

}  // namespace
}  // namespace tarvo
