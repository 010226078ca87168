// A disk that fills up at any write of an unbatching run: the run ends with
// Failure 61 and leaves a database that loads and that the health check can
// repair, with every article of earlier runs intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/commit_guard.h"
#include "import/unbatch_test_support.h"

namespace tarvo::unbatch_test {
namespace {

const std::vector<std::string> kFolderNames = {"a", "b", "c"};
// Folders a to j: more than the folder cache holds, so files are closed
// and reopened during the run.
constexpr int kFolders = 10;

// IDs of the failing batch's articles that are filed somewhere.
bool FiledInFailingBatch(int i) { return i % 7 != 0 && i % 9 != 0; }

// The earlier run: articles into every folder, cross-posts, a junked one
// (its blocks go to the free list, to be reused by the run under test).
std::string EarlierBatch() {
  std::string batch;
  for (int i = 0; i < 12; ++i) {
    std::string groups = kFolderNames[i % 3] + (i % 4 == 0 ? ",c" : "");
    batch += Simple(groups, "Earlier " + std::to_string(i), "<e" + std::to_string(i) + "@x>",
                    std::string(static_cast<size_t>(100 + 300 * i), static_cast<char>('a' + i)));
  }
  batch += Simple("nowhere", "junk", "<j@x>", std::string(2000, 'j'));
  return batch;
}

// The run under test: new articles of every size, into old folders and a
// new one, duplicates of the earlier run (every ninth), junk (every
// seventh), enough text to move the file windows and enough articles to
// pass a commit point.
std::string FailingBatch() {
  std::string batch;
  for (int i = 0; i < 300; ++i) {
    std::string groups = i % 7 == 0 ? "nowhere" : (i % 5 == 0 ? "d,a" : std::string(1, static_cast<char>('a' + i % kFolders)));
    std::string id = i % 9 == 0 ? "<e" + std::to_string(i % 12) + "@x>" : "<n" + std::to_string(i) + "@x>";
    batch += Simple(groups, "Re: New " + std::to_string(i % 10), id,
                    std::string(static_cast<size_t>(50 + (i * 977) % (i % 50 == 0 ? 6000 : 1500)), static_cast<char>('A' + i % 26)));
  }
  return batch;
}

struct Snapshot {
  std::map<std::string, std::string> files;  // scratch-relative name -> bytes
  // Folder number -> (messagePos, text) of every entry.
  std::map<int, std::vector<std::pair<int32_t, std::string>>> entries;
};

class UnbatchFaultTest : public UnbatchFixture {
 protected:
  void SetUp() override {
    UnbatchFixture::SetUp();
    settings.history = 1000;
    std::string table;
    for (int f = 1; f <= kFolders; ++f) table += Record(std::string(1, static_cast<char>('a' + f - 1)), f).Encode();
    dir.Write("NEWS/TV01.SYS", table);
    ASSERT_TRUE(Run(EarlierBatch()));
    for (const char* name : {"NEWS/TV01.SYS", "NEWS/TV01.MSG", "NEWS/TV01.HST", "NEWS/TV01.IDS",
                             "NEWS/TV010001.FLD", "NEWS/TV010002.FLD", "NEWS/TV010003.FLD"}) {
      ASSERT_TRUE(dir.Exists(name)) << name;
      earlier.files[name] = dir.Read(name);
    }
    for (int f = 1; f <= 3; ++f)
      for (const auto& e : Entries(f)) earlier.entries[f].push_back({e.message_pos, MessageText(e.message_pos)});
    ASSERT_EQ(earlier.entries[3].size(), 7u);
  }

  // Checks what a failed run left in scratch directory d.
  void CheckDatabase(const ScratchDir& d, const std::string& when) {
    SCOPED_TRACE(when);
    std::string sys = d.Read("NEWS/TV01.SYS");
    ASSERT_EQ(sys.size() % FolderRecord::kSize, 0u);
    ASSERT_EQ(sys.size() / FolderRecord::kSize, static_cast<size_t>(kFolders));
    for (size_t i = 0; i < kFolders; ++i) {
      FolderRecord r = FolderRecord::DecodeFrom(sys.data() + i * FolderRecord::kSize);
      EXPECT_EQ(r.name, PadRight(std::string(1, static_cast<char>('a' + i)), 50));
    }
    std::string msg = d.Read("NEWS/TV01.MSG");
    std::set<std::string> filed_ids;  // Message-IDs of the texts the folders list
    for (int f = 1; f <= kFolders; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "NEWS/TV01%04d.FLD", f);
      std::string fld = d.Exists(name) ? d.Read(name) : std::string();
      ASSERT_EQ(fld.size() % FolderEntry::kSize, 0u) << name;
      std::vector<int32_t> positions;
      for (size_t at = 0; at < fld.size(); at += FolderEntry::kSize) {
        FolderEntry e = FolderEntry::DecodeFrom(fld.data() + at);
        // Every entry points at a whole message inside the message file.
        std::string text = ChainText(msg, e.message_pos);
        EXPECT_FALSE(text.empty()) << name << " entry " << at / FolderEntry::kSize;
        positions.push_back(e.message_pos);
        size_t id = text.find("Message-ID: ");
        if (id != std::string::npos) filed_ids.insert(text.substr(id + 12, text.find('\n', id) - id - 12));
      }
      // The earlier run's articles are all there with their texts.
      for (const auto& [pos, text] : earlier.entries[f]) {
        EXPECT_NE(std::find(positions.begin(), positions.end(), pos), positions.end()) << name << " lost " << pos;
        EXPECT_EQ(ChainText(msg, pos), text) << name << " at " << pos;
      }
    }
    // An article whose ID reached TV01.IDS would be a duplicate from now on:
    // it must be in its folders.
    std::string ids = d.Exists("NEWS/TV01.IDS") ? d.Read("NEWS/TV01.IDS") : std::string();
    for (int i = 0; i < 300; ++i) {
      std::string id = "<n" + std::to_string(i) + "@x>";
      if (FiledInFailingBatch(i) && ids.find(" " + id + "\r\n") != std::string::npos) {
        EXPECT_TRUE(filed_ids.count(id)) << id << " remembered but not filed";
      }
    }
  }

  // Runs the failing batch on a copy of the earlier database with write n
  // failing (once or from then on); true when the run completed.
  bool RunWithFault(uint64_t n, bool persistent) {
    ScratchDir d;
    for (const auto& [name, bytes] : earlier.files) d.Write(name, bytes);
    d.Write("TMP/.keep", "");
    d.Write("BATCH.TXT", FailingBatch());
    FakePlatform p(d.path());
    p.SetClock(36000.0, {1995, 3, 15});
    p.SetFreeSpace(uint64_t{1} << 30);
    p.FailCall(n, 61, persistent, CallKind::kWrite);
    p.SetTransfers(transfers);
    bool completed = false;
    {
      Program prog(p);
      try {
        EXPECT_TRUE(Unbatch(prog, settings, "01", "C:\\BATCH.TXT"));
        completed = true;
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 61);
      }
      // What KESTA's handler does before it ends the program.
      prog.files.CloseAllQuietly();
    }
    p.ClearFaults();
    CheckDatabase(d, (persistent ? "disk full from write " : "write ") + std::to_string(n) + " failing" +
                         (transfers == FakePlatform::Transfers::kDeferred ? ", transfers deferred" : ""));
    return completed;
  }

  Snapshot earlier;
  // Transfers deferred to the latest moment a thread could carry them out:
  // a window written behind, a file's writing out started, fail late.
  FakePlatform::Transfers transfers = FakePlatform::Transfers::kAtOnce;
};

TEST_F(UnbatchFaultTest, DiskFullAtAnyWriteLeavesTheDatabaseWhole) {
  for (FakePlatform::Transfers how : {FakePlatform::Transfers::kAtOnce, FakePlatform::Transfers::kDeferred}) {
    transfers = how;
    for (bool persistent : {true, false}) {
      uint64_t n = 1;
      for (; n < 5000; ++n) {
        if (RunWithFault(n, persistent)) break;
        if (HasFatalFailure() || ::testing::Test::HasFailure()) break;
      }
      EXPECT_GT(n, 5u);
      EXPECT_LT(n, 5000u);
    }
  }
}

// Enough small articles to pass two commit points, into four folders, a
// few of them duplicates of the earlier run: a commit's folder files are
// still on their way while the run files on, and the commit counts only
// once the next one finds them written.
std::string ManyCommitsBatch() {
  std::string batch;
  for (int i = 0; i < 2 * kCommitArticles + 200; ++i) {
    const std::string id = i % 700 == 0 ? "<e" + std::to_string(i / 700) + "@x>" : "<m" + std::to_string(i) + "@x>";
    batch += Simple(std::string(1, static_cast<char>('a' + i % 4)), "Many " + std::to_string(i % 30), id,
                    std::string(static_cast<size_t>(20 + i % 40), static_cast<char>('a' + i % 26)));
  }
  return batch;
}

// Message-ID -> entries of it, over every folder of scratch directory d.
std::map<std::string, int> FiledIdCounts(const ScratchDir& d) {
  const std::string msg = d.Read("NEWS/TV01.MSG");
  std::map<std::string, int> counts;
  for (int f = 1; f <= kFolders; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "NEWS/TV01%04d.FLD", f);
    const std::string fld = d.Exists(name) ? d.Read(name) : std::string();
    for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize) {
      const std::string text = MessageChainText(msg, FolderEntry::DecodeFrom(fld.data() + at).message_pos);
      const size_t id = text.find("Message-ID: ");
      if (id != std::string::npos) ++counts[text.substr(id + 12, text.find('\n', id) - id - 12)];
    }
  }
  return counts;
}

// The disk fills at any write of a run that passes commit points, its
// transfers carried out at the latest moment: the database stays whole,
// and the rerun of the batch files every article exactly once.
TEST_F(UnbatchFaultTest, DiskFullAcrossCommitPointsThenRerunFilesEachArticleOnce) {
  const std::string batch = ManyCommitsBatch();
  settings.history = 100000;  // every ID kept, so that the rerun knows them all
  for (bool persistent : {true, false}) {
    uint64_t n = 1;
    for (; n < 5000; ++n) {
      SCOPED_TRACE((persistent ? "disk full from write " : "write ") + std::to_string(n) + " failing");
      ScratchDir d;
      for (const auto& [name, bytes] : earlier.files) d.Write(name, bytes);
      d.Write("TMP/.keep", "");
      d.Write("BATCH.TXT", batch);
      FakePlatform p(d.path());
      p.SetClock(36000.0, {1995, 3, 15});
      p.SetFreeSpace(uint64_t{1} << 30);
      p.SetTransfers(FakePlatform::Transfers::kDeferred);
      p.FailCall(n, 61, persistent, CallKind::kWrite);
      bool completed = false;
      {
        Program prog(p);
        try {
          completed = Unbatch(prog, settings, "01", "C:\\BATCH.TXT");
        } catch (const Failure& f) {
          EXPECT_EQ(f.number(), 61);
        }
        prog.files.CloseAllQuietly();
      }
      p.ClearFaults();
      CheckDatabase(d, "after the failure");
      {
        Program prog(p);
        EXPECT_TRUE(Unbatch(prog, settings, "01", "C:\\BATCH.TXT"));
        prog.files.CloseAll();
      }
      const std::map<std::string, int> counts = FiledIdCounts(d);
      int filed = 0;
      for (const auto& [id, entries] : counts) {
        if (id.rfind("<m", 0) != 0) continue;
        EXPECT_EQ(entries, 1) << id;
        ++filed;
      }
      EXPECT_EQ(filed, 2 * kCommitArticles + 200 - 7);  // less the seven duplicates
      if (completed || HasFailure()) break;
    }
    EXPECT_GT(n, 20u);
    EXPECT_LT(n, 5000u);
  }
}

}  // namespace
}  // namespace tarvo::unbatch_test
