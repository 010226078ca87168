// Symbolic links planted where a program creates, empties or replaces a
// file: the program never writes through them, so a link cannot make it
// overwrite or create a file it does not own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

// Puts a symbolic link at a name that selvanti or kesta is about to write, runs the program, then
// looks at both the link's target and the name itself. The target is either victim.txt, whose
// known text would show a write, or a name that does not exist yet and must stay absent. A run may
// replace the link with a file of its own or fail, depending on the file.
class PlantedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\TMP\r\nhistory=100\r\n");
    pkg.Write("TMP/keep", "");
    pkg.Write("victim.txt", "precious\n");
  }
  // symlink() fails if the name is taken, so plant before the program makes the file. The target
  // need not exist.
  void Plant(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), pkg.Path(name).c_str()), 0) << name;
  }
  // Needed beside Read, which would follow a link and show the target's text as if it were the
  // file's.
  bool IsLink(const std::string& name) { return std::filesystem::is_symlink(pkg.Path(name)); }
  Package pkg;
};

TEST_F(PlantedLinks, SelvantiMakesTheNewIdFileAnew) {
  pkg.Write("TARVO.SYS", SystemRecordBytes("01", "HOME", "Home account"));
  pkg.Write("NEWS/TV01.IDS", " <a@example.org>\r\n");
  Plant("NEWS/TV01.NEW", pkg.Path("victim.txt"));
  RunResult r = pkg.Run("selvanti", {"-down"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(pkg.Read("victim.txt"), "precious\n");
  // Had the planted link been renamed into place, TV01.IDS would now be a link itself.
  EXPECT_FALSE(IsLink("NEWS/TV01.IDS"));
  // The blank before the ID is gone, which shows the file was really rewritten.
  EXPECT_EQ(pkg.Read("NEWS/TV01.IDS"), "<a@example.org>\r\n");
}

TEST_F(PlantedLinks, ADanglingLinkIsNeverCreatedThrough) {
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"comp.lang.c"}));
  Plant("NEWS/TV01.MSG", pkg.Path("created.txt"));
  pkg.Write("batch.txt",
            "#! rnews 60\nNewsgroups: comp.lang.c\nMessage-ID: <1@x>\nSubject: s\n\nbody\n");
  RunResult r = pkg.Run("kesta", {"-u", "batch.txt"});
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_FALSE(pkg.Exists("created.txt"));
  EXPECT_TRUE(pkg.Exists("batch.txt"));
}

TEST_F(PlantedLinks, ReplacedOutputsReplaceTheLinkNotItsTarget) {
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"comp.lang.c"}));
  pkg.Write("batch.txt",
            "#! rnews 60\nNewsgroups: comp.lang.c\nMessage-ID: <1@x>\nSubject: s\n\nbody\n");
  ASSERT_EQ(pkg.Run("kesta", {"-u", "batch.txt"}).status, 0);
  // Planted only now, since it is -x that writes EXPORT.TXT.
  Plant("EXPORT.TXT", pkg.Path("victim.txt"));
  RunResult r = pkg.Run("kesta", {"-x"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(pkg.Read("victim.txt"), "precious\n");
  EXPECT_FALSE(IsLink("EXPORT.TXT"));
  EXPECT_NE(pkg.Read("EXPORT.TXT").find("Message-ID: <1@x>"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::e2e
