// The disk-full story as a user lives it: kesta -u stops on a full disk at
// some write, the user makes room, runs kesta -c, and runs kesta -u of the
// same batch again. Afterwards every article of the batch is filed exactly
// once in each of its folders, no entry is broken, a second -c finds
// nothing to report, and the free list is whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/le_bytes.h"
#include "database/folder_entry.h"
#include "import/unbatch_test_support.h"
#include "kesta/kesta_program.h"
#include "package/package_test_fixture.h"

namespace tarvo {
namespace {

using unbatch_test::Simple;

// The unbatching tests' record and chain helpers.
struct Helpers : unbatch_test::UnbatchFixture {
  using UnbatchFixture::ChainText;
  using UnbatchFixture::Record;
};

const std::vector<std::string> kGroups = {"alpha", "beta", "gamma"};

// Newsgroups of article i: one or two of the folders, or none known.
std::vector<std::string> GroupsOf(int i) {
  if (i % 11 == 0) return {};  // junk: no folder takes it
  std::vector<std::string> groups{kGroups[static_cast<size_t>(i) % 3]};
  if (i % 4 == 0) groups.push_back(kGroups[static_cast<size_t>(i + 1) % 3]);
  return groups;
}

std::string Id(int i) { return "<story" + std::to_string(i) + "@example.org>"; }

// Enough articles and text to pass several commit points, of every size.
constexpr int kArticles = 600;
std::string StoryBatch() {
  std::string batch;
  for (int i = 0; i < kArticles; ++i) {
    std::vector<std::string> groups = GroupsOf(i);
    std::string list = groups.empty() ? "nowhere" : groups[0];
    if (groups.size() > 1) list += "," + groups[1];
    batch += Simple(list, "Topic " + std::to_string(i % 17), Id(i),
                    std::string(static_cast<size_t>(40 + (i * 631) % 2200), static_cast<char>('a' + i % 26)));
  }
  return batch;
}

class DiskFullStoryTest : public ::testing::Test, public PackageFixture {
 protected:
  void SetUp() override {
    dir.Write("TARVO.CFG", "home=C:\\NEWS\r\ntempdir=C:\\TMP\r\nhistory=5000\r\n");
    dir.Write("NEWS/TV01.SYS", Helpers::Record("alpha", 1).Encode() +
                                   Helpers::Record("beta", 2).Encode() +
                                   Helpers::Record("gamma", 3).Encode());
    dir.Write("TMP/KEEP", "");
    dir.Write("BATCH.TXT", StoryBatch());
    platform.SetFreeSpace(uint64_t{1} << 30);
  }

  int Kesta(const std::vector<std::string>& args) {
    platform.Transcript();  // what earlier runs printed is not this run's
    transcript_mark_ = platform.Transcript().size();
    return KestaMain(platform, args);
  }
  std::string LastTranscript() { return platform.Transcript().substr(transcript_mark_); }

  // Message-IDs filed in folder number n, in file order.
  std::vector<std::string> FiledIds(int n, std::vector<char>* statuses) {
    const std::string msg = dir.Read("NEWS/TV01.MSG");
    const std::string fld = dir.Read("NEWS/TV01000" + std::to_string(n) + ".FLD");
    std::vector<std::string> ids;
    for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize) {
      FolderEntry e = FolderEntry::DecodeFrom(fld.data() + at);
      statuses->push_back(e.status);
      std::string text = Helpers::ChainText(msg, e.message_pos);
      size_t p = text.find("Message-ID: ");
      ids.push_back(p == std::string::npos ? "(unreadable)" : text.substr(p + 12, text.find('\n', p) - p - 12));
    }
    return ids;
  }

  // Every article filed exactly once in each of its folders, nothing else
  // filed, no entry broken.
  void ExpectFiledOnce(const std::string& context) {
    for (int n = 1; n <= 3; ++n) {
      std::vector<char> statuses;
      std::map<std::string, int> seen;
      for (const std::string& id : FiledIds(n, &statuses)) ++seen[id];
      std::map<std::string, int> want;
      for (int i = 0; i < kArticles; ++i) {
        for (const std::string& g : GroupsOf(i)) {
          if (g == kGroups[static_cast<size_t>(n - 1)]) want[Id(i)] = 1;
        }
      }
      EXPECT_EQ(seen, want) << context << ", folder " << n;
      for (char s : statuses) EXPECT_NE(s, 'Z') << context << ", folder " << n;
    }
  }

  // The free list reaches freeTail in freeBytes / 256 steps, every block
  // inside the file and none twice.
  void ExpectWholeFreeList(const std::string& context) {
    const std::string msg = dir.Read("NEWS/TV01.MSG");
    ASSERT_GE(msg.size(), 256u) << context;
    const int64_t head = GetLe32(msg.data()), tail = GetLe32(msg.data() + 4), bytes = GetLe32(msg.data() + 8);
    ASSERT_EQ(bytes % 256, 0) << context;
    std::set<int64_t> seen;
    int64_t at = head, last = 0;
    for (int64_t k = 0; k < bytes / 256; ++k) {
      ASSERT_TRUE(at > 256 && (at - 1) % 256 == 0 && at - 1 + 256 <= static_cast<int64_t>(msg.size()))
          << context << ": link " << at;
      ASSERT_TRUE(seen.insert(at).second) << context << ": loop at " << at;
      last = at;
      at = GetLe32(msg.data() + at - 1);
    }
    EXPECT_EQ(last, bytes == 0 ? 0 : tail) << context;
    if (bytes == 0) {
      EXPECT_EQ(head, 0) << context;
    }
  }

  size_t transcript_mark_ = 0;
};

TEST_F(DiskFullStoryTest, FullDiskAtAnyWriteThenCheckAndRerun) {
  const std::map<std::string, std::string> fresh = {
      {"NEWS/TV01.SYS", dir.Read("NEWS/TV01.SYS")}};
  for (bool persistent : {true, false}) {
    bool completed = false;
    for (uint64_t n = 1; !completed; ++n) {
      ASSERT_LT(n, 400u) << "the run never completed";
      const std::string context = std::string(persistent ? "full from" : "failing") + " write " + std::to_string(n);
      // A fresh database for every n.
      for (const char* name : {"NEWS/TV01.MSG", "NEWS/TV01.HST", "NEWS/TV01.IDS", "NEWS/TV010001.FLD",
                               "NEWS/TV010002.FLD", "NEWS/TV010003.FLD"}) {
        if (dir.Exists(name)) std::remove((dir / name).c_str());
      }
      dir.Write("NEWS/TV01.SYS", fresh.at("NEWS/TV01.SYS"));

      platform.FailCall(platform.CallCount(CallKind::kWrite) + n, failure::kDiskFull, persistent,
                        CallKind::kWrite);
      const int first = Kesta({"-u", "batch.txt"});
      platform.ClearFaults();  // the user makes room
      if (first == kExitOk) {
        completed = true;
      } else {
        ASSERT_EQ(first, kExitFailure) << context;
        ASSERT_NE(LastTranscript().find("Warning - disk is now full."), std::string::npos)
            << context << "\n" << LastTranscript();
        ASSERT_EQ(Kesta({"-c"}), kExitOk) << context << "\n" << LastTranscript();
        ASSERT_EQ(Kesta({"-u", "batch.txt"}), kExitOk) << context << "\n" << LastTranscript();
      }
      ASSERT_TRUE(dir.Exists("BATCH.TXT"));
      ExpectFiledOnce(context);
      ASSERT_EQ(Kesta({"-c"}), kExitOk) << context;
      const std::string check = LastTranscript();
      EXPECT_EQ(check.find(" lost bytes"), std::string::npos) << context << "\n" << check;
      EXPECT_EQ(check.find(" corrupt"), std::string::npos) << context << "\n" << check;
      ExpectWholeFreeList(context);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tarvo
