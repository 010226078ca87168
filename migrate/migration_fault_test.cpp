// A failure at any call of a migration (a full disk, an I/O error on a
// database file): the run ends through the handler with status 1, every
// folder entry left points at the whole text of its article, and a rerun
// files every article exactly once.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "migrate/vorma_test_support.h"

namespace tarvo::vorma_test {
namespace {

const std::vector<std::string> kGroups = {"a", "b", "c", "d", "e", "f"};
constexpr int kArticles = 300;
// The first file holds more articles than a commit covers (256).
constexpr int kFirstFile = 260;
int FileOf(int i) { return i < kFirstFile ? 0 : 1; }
constexpr int kFiles = 2;

struct Article {
  std::string text;
  std::vector<int> folders;  // 1-based folder numbers it belongs in; empty: junk or duplicate
};

std::vector<Article> MakeArticles() {
  std::vector<Article> out;
  for (int i = 0; i < kArticles; ++i) {
    Article a;
    const bool junk = i % 11 == 0;
    const bool duplicate = i % 13 == 0 && i >= 3 && FileOf(i - 3) == FileOf(i);  // of an article before it
    const int primary = (i / 16) % 6;  // runs of articles per folder, as spools hold them
    std::string groups = junk ? "nowhere" : kGroups[primary];
    if (!junk && i % 5 == 0 && primary != 0) groups += ",a";
    const std::string id = "<" + std::to_string(duplicate ? i - 3 : i) + "@x>";
    const size_t body = static_cast<size_t>(50 + (i * 977) % (i % 50 == 0 ? 4000 : 700));
    // Body lines of 70 bytes: no line is cut by the line limit.
    std::string lines;
    for (size_t at = 0; at < body; at += 71) lines += (at ? "\n" : "") + std::string(70, static_cast<char>('A' + i % 26));
    a.text = Simple(groups, "n" + std::to_string(i), id, lines);
    if (!junk && !duplicate) {
      a.folders.push_back(primary + 1);
      if (i % 5 == 0 && primary != 0) a.folders.push_back(1);
    }
    out.push_back(a);
  }
  return out;
}

class MigrationFaultTest : public VormaFixture {
 protected:
  void SetUp() override {
    VormaFixture::SetUp();
    config = "home=C:\\NEWS\r\ntempdir=C:\\TMP\r\nhistory=1000\r\n";
    Folders(kGroups);
    articles = MakeArticles();
    std::string active;
    std::vector<std::string> files(kFiles);
    for (int i = 0; i < kArticles; ++i) files[FileOf(i)] += articles[i].text + (i % 2 ? kEnd : kOnes);
    for (int f = 0; f < kFiles; ++f) {
      active += "g" + std::to_string(f) + " F" + std::to_string(f) + " 1 y\n";
      dir.Write("SPOOL/NEWS/F" + std::to_string(f), files[f]);
    }
    dir.Write("SPOOL/ACTIVE", active);
    for (const Article& a : articles) {
      for (int f : a.folders) {
        expected[f].insert(a.text);
      }
    }
  }

  // Every entry points at the whole text of an article that belongs in its
  // folder, at most once; with complete, every such article is there.
  void CheckFolders(bool complete, const std::string& when) {
    SCOPED_TRACE(when);
    const auto table = Table();
    ASSERT_GE(table.size(), kGroups.size());
    for (int f = 1; f <= static_cast<int>(kGroups.size()); ++f) {
      ASSERT_EQ(TrimRight(table[f - 1].name), kGroups[f - 1]);
      std::set<std::string> seen;
      for (const auto& e : Entries(f)) {
        const std::string text = MessageText(e.message_pos);
        ASSERT_TRUE(expected[f].count(text)) << "folder " << f << " entry at " << e.message_pos << ": " << text.substr(0, 200);
        ASSERT_TRUE(seen.insert(text).second) << "filed twice in folder " << f;
      }
      if (complete) {
        EXPECT_EQ(seen.size(), expected[f].size()) << "folder " << f;
      }
    }
  }

  std::vector<Article> articles;
  std::map<int, std::set<std::string>> expected;
};

TEST_F(MigrationFaultTest, CleanRunFilesEveryArticleOnce) {
  ASSERT_EQ(RunSpool(), 0) << transcript;
  CheckFolders(true, "clean run");
}

// A failure once at any call, or at every write from one on (a disk that
// stays full or broken; opens and closes then still work, so the run can
// cut its files back).
struct Fault {
  int number;
  bool persistent;
  std::optional<CallKind> kind;
  const char* says;
};

TEST_F(MigrationFaultTest, FailureAtAnyCallLeavesAWholeDatabaseAndTheRerunCompletesIt) {
  // The calls of a clean run, counted on a copy of the setup.
  uint64_t calls = 0;
  std::map<CallKind, uint64_t> calls_of_kind;
  {
    ScratchDir probe_dir;
    for (const auto& [name, bytes] : SpoolFiles()) {
      if (name.back() != '/') probe_dir.Write(name, bytes);
    }
    probe_dir.Write("NEWS/TV01.SYS", File("NEWS/TV01.SYS"));
    probe_dir.Write("TMP/.keep", "");
    probe_dir.Write("TARVO.CFG", config);
    FakePlatform probe(probe_dir.path(), "VORMA");
    probe.SetFreeSpace(uint64_t{1} << 30);
    ASSERT_EQ(VormaMain(probe, {"C:\\SPOOL\\ACTIVE", "C:\\SPOOL\\NEWS"}), 0);
    calls = probe.CallCount();
    calls_of_kind[CallKind::kWrite] = probe.CallCount(CallKind::kWrite);
  }
  ASSERT_GT(calls, 20u);
  const std::string table = File("NEWS/TV01.SYS");
  const auto spool = SpoolFiles();
  for (const Fault fault : {Fault{61, false, std::nullopt, "Warning - disk is now full."},
                            Fault{61, true, CallKind::kWrite, "Warning - disk is now full."},
                            Fault{57, true, CallKind::kWrite, "Device I/O error"}}) {
    for (uint64_t n = 1; n <= calls; ++n) {
      const std::string when = "failure " + std::to_string(fault.number) + (fault.persistent ? " from" : " at") +
                               (fault.kind ? " write " : " call ") + std::to_string(n);
      for (const char* f : {"NEWS/TV01.MSG", "NEWS/TV01.HST", "NEWS/TV01.IDS", "NEWS/TV01.NSY", "NEWS/TV01.IDN"}) {
        std::remove((dir / f).c_str());
      }
      for (int f = 1; f <= 6; ++f) {
        std::remove((dir / ("NEWS/TV01" + FourDigits(f) + ".FLD")).c_str());
      }
      dir.Write("NEWS/TV01.SYS", table);
      platform.ClearFaults();
      if (fault.kind) {
        if (n > calls_of_kind[*fault.kind]) continue;
        platform.FailCall(platform.CallCount(*fault.kind) + n, fault.number, true, fault.kind);
      } else {
        platform.FailCall(platform.CallCount() + n, fault.number, fault.persistent);
      }
      const size_t shown = platform.Transcript().size();
      const int rc = Run({"C:\\SPOOL\\ACTIVE", "C:\\SPOOL\\NEWS"});
      platform.ClearFaults();
      const std::string said = transcript.substr(shown);
      if (rc == 0) {
        // A failure that lost nothing (closing a file that was only read).
        CheckFolders(true, when + ", run completed");
      } else {
        ASSERT_EQ(rc, 1) << when << "\n" << said;
        if (*fault.says != '\0' && said.find("Encountered error") == std::string::npos &&
            said.find("Cannot read") == std::string::npos) {
          EXPECT_TRUE(Has(said, fault.says)) << when;
        }
        CheckFolders(false, when + ", after the failure\n" + said);
        ASSERT_EQ(RunSpool(), 0) << when << "\n" << transcript;
        CheckFolders(true, when + ", after the rerun\n" + said);
      }
      ASSERT_EQ(SpoolFiles(), spool) << when;
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tarvo::vorma_test
