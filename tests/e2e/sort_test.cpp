// kesta -sort and the sort at the end of -ud from the outside: large
// folders come out in thread order, and names another user took in the
// temporary directory first (the names the disk sort once used: a
// directory, a file not ours to write, a link to a file of theirs) neither
// stop the sort nor get written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "database/folder_entry.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

std::string Entry(int32_t pos, const std::string& subject) {
  FolderEntry e;
  e.message_pos = pos;
  e.day_number = 5000;
  e.subject = subject;
  return e.Encode();
}

std::string Article(const std::string& subject, int id) {
  std::string text = "From: someone@example.org\nNewsgroups: comp.lang.c\nSubject: " + subject +
                     "\nMessage-ID: <" + std::to_string(id) + "@sort.test>\n\nbody " + std::to_string(id) + "\n";
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

// The subjects of a folder's entries, in file order.
std::vector<std::string> Subjects(const std::string& folder) {
  std::vector<std::string> subjects;
  for (size_t at = 0; at + FolderEntry::kSize <= folder.size(); at += FolderEntry::kSize) {
    std::string subject = folder.substr(at + 9, 70);
    subject.erase(subject.find_last_not_of(' ') + 1);
    subjects.push_back(subject);
  }
  return subjects;
}

// Each subject's entries together, groups in the order of their first.
bool InThreadOrder(const std::vector<std::string>& subjects) {
  std::map<std::string, bool> done;
  for (size_t i = 0; i < subjects.size(); ++i) {
    if (i > 0 && subjects[i] == subjects[i - 1]) continue;
    if (done[subjects[i]]) return false;
    done[subjects[i]] = true;
  }
  return true;
}

class SortE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\TMP\r\nhistory=100000\r\n");
    pkg.Write("NEWS/TV01.SYS", FolderTableBytes({"comp.lang.c"}));
    pkg.Write("victim", "the victim's own bytes");
    // Names of the old run files and of the first phase's file.
    pkg.Write("TMP/00000001.000/inside", "");
    pkg.Write("TMP/00000002.000", "someone else's run");
    chmod(pkg.Path("TMP/00000002.000").c_str(), 0444);
    symlink(pkg.Path("victim").c_str(), pkg.Path("TMP/00000001.TMP").c_str());
    symlink(pkg.Path("victim").c_str(), pkg.Path("TMP/00000003.000").c_str());
  }

  void ExpectPlantedNamesUntouched() {
    EXPECT_EQ(pkg.Read("victim"), "the victim's own bytes");
    EXPECT_EQ(pkg.Read("TMP/00000002.000"), "someone else's run");
    struct stat st;
    EXPECT_EQ(lstat(pkg.Path("TMP/00000001.TMP").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(pkg.Exists("TMP/00000001.000/inside"));
  }

  Package pkg;
};

TEST_F(SortE2E, LargeFolderSortsPastPlantedWorkFileNames) {
  std::string folder;
  for (int i = 0; i < 3000; ++i) folder += Entry(i * 256 + 1, "thread " + std::to_string(i * 7 % 41));
  pkg.Write("NEWS/TV010001.FLD", folder + "PART");
  RunResult r = pkg.Run("kesta", {"-sort"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "comp.lang.c" + std::string(39, ' ') + "  3000\n");
  const std::string now = pkg.Read("NEWS/TV010001.FLD");
  EXPECT_EQ(now.size(), folder.size() + 4);
  EXPECT_EQ(now.substr(now.size() - 4), "PART");
  EXPECT_TRUE(InThreadOrder(Subjects(now)));
  ExpectPlantedNamesUntouched();
  EXPECT_FALSE(pkg.Exists("NEWS/TV010001.SRT"));
}

TEST_F(SortE2E, UnbatchSortsAndDeletesItsBatchPastPlantedNames) {
  std::string batch;
  for (int i = 0; i < 1200; ++i) batch += Article("topic " + std::to_string(i % 37), i);
  pkg.Write("batch.txt", batch);
  RunResult r = pkg.Run("kesta", {"-ud", "batch.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("1200 Messages processed. 0 Duplicates."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Sorting comp.lang.c"), std::string::npos) << r.out;
  EXPECT_FALSE(pkg.Exists("batch.txt"));
  const std::vector<std::string> subjects = Subjects(pkg.Read("NEWS/TV010001.FLD"));
  EXPECT_EQ(subjects.size(), 1200u);
  EXPECT_TRUE(InThreadOrder(subjects));
  ExpectPlantedNamesUntouched();
}

}  // namespace
}  // namespace tarvo::e2e
