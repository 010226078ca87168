// What a user lives through when kesta -u is killed: at any moment of a
// real run, the rerun of the same batch files every article exactly once in
// each of its folders, the counts are right and the health check finds
// nothing broken. And two runs at once: the second waits for the first.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "tests/e2e/e2e_support.h"

namespace tarvo::e2e {
namespace {

const std::vector<std::string>& kGroups = TwentyNewsgroups();

std::string MessageId(const std::string& text) {
  size_t header_end = text.find("\n\n");
  std::string head = text.substr(0, header_end);
  size_t p = head.find("\nMessage-ID: ");
  if (p == std::string::npos) return "";
  size_t end = head.find('\n', p + 1);
  return head.substr(p + 13, end == std::string::npos ? std::string::npos : end - p - 13);
}

struct Filed {
  std::vector<std::map<std::string, int>> ids;  // per folder: message-ID -> entries
  std::vector<int> entries;
  std::vector<int32_t> counts;                  // message counts of TV01.SYS
};

Filed ReadFiled(const Package& pkg) {
  Filed filed;
  const std::string msg = pkg.Read("NEWS/TV01.MSG");
  const std::string table = pkg.Read("NEWS/TV01.SYS");
  for (size_t f = 1; f <= kGroups.size(); ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "NEWS/TV01%04zu.FLD", f);
    const std::string fld = pkg.Read(name);
    std::map<std::string, int> ids;
    int entries = 0;
    for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize, ++entries) {
      ++ids[MessageId(MessageChainText(msg, FolderEntry::DecodeFrom(fld.data() + at).message_pos))];
    }
    filed.ids.push_back(ids);
    filed.entries.push_back(entries);
    const size_t record = (f - 1) * FolderRecord::kSize;
    filed.counts.push_back(record + FolderRecord::kSize <= table.size()
                               ? FolderRecord::DecodeFrom(table.data() + record).message_count
                               : -1);
  }
  return filed;
}

void FreshDatabase(const Package& pkg) {
  pkg.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\\r\nhistory=100000\r\n");
  for (const char* name : {"TV01.MSG", "TV01.HST", "TV01.IDS", "TV01.JNL"}) pkg.Remove(std::string("NEWS/") + name);
  for (size_t f = 1; f <= kGroups.size(); ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "NEWS/TV01%04zu.FLD", f);
    pkg.Remove(name);
  }
  pkg.Write("NEWS/TV01.SYS", FolderTableBytes(kGroups));
}

// Every article once in each of its folders, as in the uninterrupted run.
// An article without a message-ID cannot be told from a new one, by a rerun
// as by a second run of the batch: those may be there more than once.
void ExpectSameFiling(const Filed& want, const Filed& got, const std::string& context) {
  for (size_t f = 0; f < kGroups.size(); ++f) {
    std::map<std::string, int> w = want.ids[f], g = got.ids[f];
    const int w_unnamed = w[""], g_unnamed = g[""];
    w.erase("");
    g.erase("");
    std::string differ;
    int differing = 0;
    for (const auto& [id, n] : w) {
      auto it = g.find(id);
      const int have = it == g.end() ? 0 : it->second;
      if (have != n && ++differing <= 5) differ += " " + id + " x" + std::to_string(have);
    }
    for (const auto& [id, n] : g) {
      if (w.count(id) == 0 && ++differing <= 5) differ += " extra " + id + " x" + std::to_string(n);
    }
    EXPECT_EQ(differing, 0) << context << ": " << kGroups[f] << ":" << differ;
    EXPECT_GE(g_unnamed, w_unnamed) << context << ": " << kGroups[f];
    EXPECT_EQ(got.counts[f], got.entries[f]) << context << ": counts of " << kGroups[f];
  }
}

class KillRerun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string corpus = SharedData("usenet/20news-unique.rnews.xz");
    if (corpus.empty()) GTEST_SKIP() << "shared data absent";
    pkg.env["TARVO_DRIVE_C"] = pkg.dir();
    ASSERT_EQ(std::system(("xz -dc '" + corpus + "' > '" + pkg.Path("batch.txt") + "'").c_str()), 0);
    FreshDatabase(pkg);
  }
  Package pkg;
};

TEST_F(KillRerun, KilledAtFiftyMomentsThenRerunFilesEveryArticleOnce) {
  const auto start = std::chrono::steady_clock::now();
  RunResult whole = pkg.Run("kesta", {"-u", "batch.txt"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  const Filed want = ReadFiled(pkg);

  constexpr int kMoments = 50;
  int recovered = 0;
  for (int i = 0; i < kMoments; ++i) {
    FreshDatabase(pkg);
    // From the first instant to past the end of a whole run, evenly.
    const double delay = seconds * 1.05 * (i + 0.5) / kMoments;
    const std::string context = "killed after " + std::to_string(delay) + " s";
    const int pid = pkg.Start("kesta", {"-u", "batch.txt"});
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    kill(pid, SIGKILL);
    Package::Wait(pid);

    RunResult rerun = pkg.Run("kesta", {"-u", "batch.txt"});
    ASSERT_EQ(rerun.status, 0) << context << "\n" << rerun.out << rerun.err;
    if (rerun.out.find("Finishing the interrupted run") != std::string::npos) ++recovered;
    EXPECT_FALSE(pkg.Exists("NEWS/TV01.JNL")) << context;
    ExpectSameFiling(want, ReadFiled(pkg), context);

    RunResult check = pkg.Run("kesta", {"-c"});
    ASSERT_EQ(check.status, 0) << context << "\n" << check.out << check.err;
    EXPECT_EQ(check.out.find(" corrupt"), std::string::npos) << context << "\n" << check.out;
    ExpectSameFiling(want, ReadFiled(pkg), context + ", after -c");
    if (HasFailure()) return;
  }
  // The moments spread over the whole run, so some land while it files (how
  // many depends on the machine's load).
  EXPECT_GE(recovered, kMoments / 10);
}

TEST_F(KillRerun, TwoRunsAtOnceFileEveryArticleOfBothOnce) {
  // The batch split in two halves at an article boundary.
  const std::string batch = pkg.Read("batch.txt");
  const size_t middle = batch.find("#! rnews ", batch.size() / 2);
  ASSERT_NE(middle, std::string::npos);
  pkg.Write("first.txt", batch.substr(0, middle));
  pkg.Write("second.txt", batch.substr(middle));
  RunResult whole = pkg.Run("kesta", {"-u", "batch.txt"});
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  const Filed want = ReadFiled(pkg);
  FreshDatabase(pkg);

  const int a = pkg.Start("kesta", {"-u", "first.txt"}, pkg.Path("a.out"));
  const int b = pkg.Start("kesta", {"-u", "second.txt"}, pkg.Path("b.out"));
  EXPECT_EQ(Package::Wait(a), 0) << pkg.Read("a.out");
  EXPECT_EQ(Package::Wait(b), 0) << pkg.Read("b.out");
  const Filed got = ReadFiled(pkg);
  for (size_t f = 0; f < kGroups.size(); ++f) {
    EXPECT_EQ(got.ids[f], want.ids[f]) << kGroups[f];
    EXPECT_EQ(got.counts[f], got.entries[f]) << kGroups[f];
  }
}

}  // namespace
}  // namespace tarvo::e2e
