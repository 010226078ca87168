// A real full disk: the database on a small tmpfs that the batch does not
// fit on. The run ends with the disk-full warning, keeps the batch and
// leaves a whole database; once there is room the rerun files every
// article exactly once. Skipped where mounting is not allowed.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "database/folder_entry.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kGroups = {"alt.atheism", "comp.graphics", "sci.space", "talk.religion.misc"};

int Entries(const Package& pkg, const std::string& dir, int folder) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/TV01%04d.FLD", dir.c_str(), folder);
  return static_cast<int>(pkg.Read(name).size() / FolderEntry::kSize);
}

TEST(DiskFullOnTmpfs, FullDiskKeepsBatchAndDatabaseAndTheRerunFilesTheRest) {
  const std::string corpus = SharedData("usenet/20news-unique.rnews.xz");
  if (corpus.empty()) GTEST_SKIP() << "shared data absent";
  Package pkg;
  const std::string small = pkg.Path("SMALL");
  fs::create_directories(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};

  pkg.env["TARVO_DRIVE_C"] = pkg.dir();
  pkg.Write("TARVO.CFG", "home=C:\\SMALL\r\ntempdir=C:\\\r\nhistory=100000\r\n");
  pkg.Write("SMALL/TV01.SYS", FolderTableBytes(kGroups));
  ASSERT_EQ(std::system(("xz -dc '" + corpus + "' > '" + pkg.Path("batch.txt") + "'").c_str()), 0);
  // The space check counts the batch, not the message-ID list that the run
  // rewrites beside the old one at its end: with 1.2 MB of old IDs and a
  // batch of 2 MB the check passes and the disk fills up.
  std::string old_ids;
  for (int i = 0; i < 45000; ++i) old_ids += " <old" + std::to_string(i) + "@example.invalid>\r\n";
  pkg.Write("SMALL/TV01.IDS", old_ids);
  const std::string batch = pkg.Read("batch.txt");
  const size_t cut = batch.find("#! rnews ", 2'000'000);
  ASSERT_NE(cut, std::string::npos);
  pkg.Write("part.txt", batch.substr(0, cut));

  RunResult full = pkg.Run("kesta", {"-u", "part.txt"});
  if (full.status == 0) GTEST_SKIP() << "the batch fitted after all";
  EXPECT_EQ(full.status, 1) << full.out;
  EXPECT_NE(full.out.find("Warning - disk is now full."), std::string::npos) << full.out;
  EXPECT_TRUE(pkg.Exists("part.txt"));
  EXPECT_EQ(pkg.Read("SMALL/TV01.IDS"), old_ids);
  EXPECT_FALSE(pkg.Exists("SMALL/TV01.JNL"));
  RunResult check = pkg.Run("kesta", {"-c"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find(" corrupt"), std::string::npos) << check.out;

  // Room again: the database moves to an ordinary directory.
  fs::copy(small, pkg.Path("BIG"), fs::copy_options::recursive);
  pkg.Write("TARVO.CFG", "home=C:\\BIG\r\ntempdir=C:\\\r\nhistory=100000\r\n");
  RunResult rerun = pkg.Run("kesta", {"-u", "part.txt"});
  ASSERT_EQ(rerun.status, 0) << rerun.out;

  // The same as one run on a disk with room.
  Package fresh;
  fresh.env["TARVO_DRIVE_C"] = fresh.dir();
  fresh.Write("TARVO.CFG", "home=C:\\BIG\r\ntempdir=C:\\\r\nhistory=100000\r\n");
  fresh.Write("BIG/TV01.SYS", FolderTableBytes(kGroups));
  fresh.Write("BIG/TV01.IDS", old_ids);
  fresh.Write("part.txt", batch.substr(0, cut));
  ASSERT_EQ(fresh.Run("kesta", {"-u", "part.txt"}).status, 0);
  for (int f = 1; f <= static_cast<int>(kGroups.size()); ++f) {
    EXPECT_EQ(Entries(pkg, "BIG", f), Entries(fresh, "BIG", f)) << kGroups[static_cast<size_t>(f - 1)];
  }
}

}  // namespace
}  // namespace tarvo::e2e
