/*
 * Runs GetFileListing over a small directory tree on a fake platform. Most tests collect a whole
 * listing through the List helper and compare full paths in order, so they check both selection
 * and sequence. Others call Next directly to see single fields, or how a listing in progress is
 * kept, restarted or ended. The last one builds its own wide tree to reach the limit on walked
 * directories.
 */
#include "common/getfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/datum.h"
#include "common/test_fixture.h"

namespace tarvo {
namespace {

// directory + name of every result until done, then one more call, which
// starts the listing again.
std::vector<std::string> List(FakeFixture& f, const std::string& spec, int attribute, int walk = 0) {
  GetFileListing listing;
  std::vector<std::string> names;
  // The bound turns a listing that never reports done into a test failure instead of a hang.
  for (int i = 0; i < 1000; ++i) {
    GetFileResult r = listing.Next(f.platform, spec, attribute, walk);
    if (r.done) {
      EXPECT_FALSE(listing.active());
      return names;
    }
    EXPECT_TRUE(listing.active());
    names.push_back(r.directory + r.base + (r.extension.empty() ? "" : "." + r.extension));
  }
  ADD_FAILURE() << "listing never ended";
  return names;
}

// NEWS exists both under the root and under WORK with different files, so a spec resolved from the
// wrong place gives a visibly different list.
class GetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.dir.Write("ROOT.TXT", "r");
    f.dir.Write("NEWS/A.TXT", "aaa");
    f.dir.Write("NEWS/B.TXT", "");
    f.dir.Write("NEWS/C.DAT", "");
    f.dir.Write("NEWS/NOEXT", "");
    f.dir.Write("NEWS/SUB1/X.TXT", "");
    f.dir.Write("NEWS/SUB1/INNER/Z.TXT", "");
    f.dir.Write("NEWS/SUB3/W.TXT", "");
    f.dir.Write("NEWS/DIR.EXT/Y.TXT", "");  // a directory with an extension
    f.dir.Write("WORK/W.TXT", "");
    f.dir.Write("WORK/NEWS/LOCAL.TXT", "");
    f.dir.Write("WORK/SUB/S.TXT", "");
  }
  FakeFixture f;
};

TEST_F(GetFileTest, ListsOneDirectoryAndRestartsAfterDone) {
  const std::vector<std::string> news = {"C:\\NEWS\\A.TXT", "C:\\NEWS\\B.TXT"};
  EXPECT_EQ(List(f, "\\NEWS\\*.TXT", 1), news);
  EXPECT_EQ(List(f, "C:\\NEWS\\*.TXT", 1), news);
  EXPECT_EQ(List(f, "\\news\\*.txt", 1), news);
  EXPECT_EQ(List(f, "*.TXT", 1), std::vector<std::string>{"C:\\ROOT.TXT"});
  // "*." matches names without an extension. SUB1 and SUB3 fit too, but attribute 1 lacks the
  // directory bit, so they are left out.
  EXPECT_EQ(List(f, "\\NEWS\\*.", 1), std::vector<std::string>{"C:\\NEWS\\NOEXT"});
  EXPECT_TRUE(List(f, "\\NEWS\\*.MSG", 1).empty());
  EXPECT_TRUE(List(f, "\\NOPE\\*.TXT", 1).empty());
  // As with the missing directory above, an unknown drive gives an empty listing rather than an
  // error.
  EXPECT_TRUE(List(f, "Q:\\*.TXT", 1).empty());

  // The same listing object: done, then the next call starts again.
  GetFileListing listing;
  // The object remembers its place between these calls only because spec and attribute stay the
  // same.
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.TXT", 1, 0).base, "A");
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.TXT", 1, 0).base, "B");
  EXPECT_TRUE(listing.Next(f.platform, "\\NEWS\\*.TXT", 1, 0).done);
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.TXT", 1, 0).base, "A");
}

TEST_F(GetFileTest, ResultFields) {
  // 17 May 1995, 13:45:30
  uint16_t date = (15 << 9) | (5 << 5) | 17;
  // DOS stores seconds halved, so 15 stands for 30 seconds; they don't appear in the result.
  uint16_t time = (13 << 11) | (45 << 5) | 15;
  ASSERT_EQ(f.platform.SetStamp("C:\\NEWS\\A.TXT", date, time), 0);
  GetFileListing listing;
  GetFileResult r = listing.Next(f.platform, "\\NEWS\\A.TXT", 1, 0);
  ASSERT_FALSE(r.done);
  EXPECT_EQ(r.directory, "C:\\NEWS\\");
  EXPECT_EQ(r.base, "A");
  EXPECT_EQ(r.extension, "TXT");
  EXPECT_EQ(r.attribute, 0);
  EXPECT_EQ(r.size, 3u);
  // Next passes the year as 95, so this also needs DayNumber to treat 95 and 1995 alike.
  EXPECT_EQ(r.day_number, DayNumber(17, 5, 1995));
  EXPECT_EQ(r.minutes, 13 * 60 + 45);
  // The listing of A.TXT is not finished here; the new spec replaces it.
  r = listing.Next(f.platform, "\\NEWS\\NOEXT", 1, 0);
  EXPECT_EQ(r.base, "NOEXT");
  EXPECT_EQ(r.extension, "");
}

TEST_F(GetFileTest, RelativeDirectoriesAreTakenFromTheCurrentDirectory) {
  // From here on the current directory is C:\WORK, while paths beginning with a backslash still
  // start at the root.
  f.platform.SetWorkingDirectory(f.dir / "WORK");
  // From the root of the drive when the directories begin with '\'.
  EXPECT_EQ(List(f, "\\NEWS\\*.TXT", 1), (std::vector<std::string>{"C:\\NEWS\\A.TXT", "C:\\NEWS\\B.TXT"}));
  // Otherwise from the current directory, not the root.
  EXPECT_EQ(List(f, "NEWS\\*.TXT", 1), std::vector<std::string>{"C:\\WORK\\NEWS\\LOCAL.TXT"});
  EXPECT_EQ(List(f, "SUB\\*.TXT", 1), std::vector<std::string>{"C:\\WORK\\SUB\\S.TXT"});
  // A drive without a backslash after it is still relative, here to the current directory of C:.
  EXPECT_EQ(List(f, "C:SUB\\*.TXT", 1), std::vector<std::string>{"C:\\WORK\\SUB\\S.TXT"});
  // Forward slashes are accepted as separators.
  EXPECT_EQ(List(f, "SUB/*.TXT", 1), std::vector<std::string>{"C:\\WORK\\SUB\\S.TXT"});
  EXPECT_EQ(List(f, "*.TXT", 1), std::vector<std::string>{"C:\\WORK\\W.TXT"});
  EXPECT_EQ(List(f, "..\\*.TXT", 1), std::vector<std::string>{"C:\\ROOT.TXT"});
  // The first ".." takes WORK away, the other two stay at the root, and "." is dropped, which
  // leaves \NEWS\.
  EXPECT_EQ(List(f, "..\\..\\..\\NEWS\\.\\A.TXT", 1), std::vector<std::string>{"C:\\NEWS\\A.TXT"});
  // SUB and ".." cancel out by name, so WORK\NEWS is listed and not the NEWS under the root.
  EXPECT_EQ(List(f, "SUB\\..\\NEWS\\*.*", 1), std::vector<std::string>{"C:\\WORK\\NEWS\\LOCAL.TXT"});
}

TEST_F(GetFileTest, AttributesSelectEntries) {
  // A positive attribute with the directory bit adds directories to the plain files.
  EXPECT_EQ(List(f, "\\NEWS\\*.*", 16),
            (std::vector<std::string>{"C:\\NEWS\\A.TXT", "C:\\NEWS\\B.TXT", "C:\\NEWS\\C.DAT", "C:\\NEWS\\DIR.EXT",
                                      "C:\\NEWS\\NOEXT", "C:\\NEWS\\SUB1", "C:\\NEWS\\SUB3"}));
  // The same bit negated asks for an exact match, so the files drop out.
  EXPECT_EQ(List(f, "\\NEWS\\*.*", -16),
            (std::vector<std::string>{"C:\\NEWS\\DIR.EXT", "C:\\NEWS\\SUB1", "C:\\NEWS\\SUB3"}));
  // Zero is also an exact match: only entries with no attribute bits, which leaves out the
  // directories.
  EXPECT_EQ(List(f, "\\NEWS\\*.*", 0),
            (std::vector<std::string>{"C:\\NEWS\\A.TXT", "C:\\NEWS\\B.TXT", "C:\\NEWS\\C.DAT", "C:\\NEWS\\NOEXT"}));
  EXPECT_TRUE(List(f, "\\NEWS\\SUB1", 1).empty());  // attribute 1 never finds directories
  EXPECT_EQ(List(f, "\\NEWS\\SUB1", 16), std::vector<std::string>{"C:\\NEWS\\SUB1"});
}

TEST_F(GetFileTest, WalkIsBreadthFirst) {
  // INNER is queued while SUB1 is being read, behind SUB3 which was already waiting, so Z.TXT
  // comes after W.TXT.
  EXPECT_EQ(List(f, "\\NEWS\\*.TXT", 1, -1),
            (std::vector<std::string>{"C:\\NEWS\\A.TXT", "C:\\NEWS\\B.TXT", "C:\\NEWS\\SUB1\\X.TXT",
                                      "C:\\NEWS\\SUB3\\W.TXT", "C:\\NEWS\\SUB1\\INNER\\Z.TXT"}));
  // Only subdirectories without an extension are walked ("*." lists them).
  EXPECT_EQ(List(f, "\\NEWS\\Y.TXT", 1, -1), std::vector<std::string>{});
}

TEST_F(GetFileTest, EmptyOrChangedSpecificationEndsTheListing) {
  GetFileListing listing;
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.TXT", 1, 0).base, "A");
  // The empty spec differs from the stored one, so Next drops the old listing, and Start then
  // finds no pattern to begin a new one.
  GetFileResult r = listing.Next(f.platform, "", 1, 0);
  EXPECT_TRUE(r.done);
  EXPECT_FALSE(listing.active());
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.TXT", 1, 0).base, "A");
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.TXT", 0, 0).base, "A");  // another attribute: a new listing
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.TXT", 0, 0).base, "B");
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.DAT", 0, 0).base, "C");  // another spec: a new listing
  listing.End();
  EXPECT_FALSE(listing.active());
  // After End the same request starts from the first match again instead of continuing past it.
  EXPECT_EQ(listing.Next(f.platform, "\\NEWS\\*.DAT", 0, 0).base, "C");
  // A bare drive, like the bare directory below, has no pattern and so ends at once.
  EXPECT_TRUE(listing.Next(f.platform, "C:", 1, 0).done);
  EXPECT_TRUE(listing.Next(f.platform, "\\NEWS\\", 1, 0).done);
}

TEST(GetFile, WalkPast99SubdirectoriesListsWhatFits) {
  FakeFixture f;
  f.dir.Write("TOP/F.TXT", "");
  for (int i = 0; i < 120; ++i) {
    char name[32];
    // Padding to three digits makes the byte order of the names equal to their numeric order, so
    // it is known which directories fit.
    std::snprintf(name, sizeof name, "TOP/D%03d/F.TXT", i);
    f.dir.Write(name, "");
  }
  std::vector<std::string> names = List(f, "\\TOP\\*.TXT", 1, -1);
  ASSERT_EQ(names.size(), 100u);  // the start directory and 99 subdirectories
  EXPECT_EQ(names.front(), "C:\\TOP\\F.TXT");
  // The 99 subdirectories that fit are D000 to D098; D099 to D119 are left out without an error.
  EXPECT_EQ(names.back(), "C:\\TOP\\D098\\F.TXT");
}

}  // namespace
}  // namespace tarvo
