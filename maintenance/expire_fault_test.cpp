// Expire under failing writes, flushes and renames (61 and 57, once and
// from then on, at every call until the run completes) and under a run
// stopped dead at any call: every folder index file is the old one or the
// new one, whole; no entry points at a freed block and no listed message
// has fewer references than entries; the free list is a bounded chain from
// freeHead to freeTail. A clean rerun then gives the folders, counts and
// free-list shape of a run that never failed.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/datum.h"
#include "maintenance/expire.h"
#include "maintenance/export_test_fixture.h"

namespace tarvo {
namespace {

using export_test::FolderNumber;
using export_test::MessageFileBuilder;
using export_test::TextOf;

constexpr int kFolders = 3;

class ExpireFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.database_dir = "C:\\NEWS\\";
    settings.temp_dir = "C:\\TMP\\";
    FakePlatform clock(dir.path());
    const int today = TodayNumber(clock);
    std::string sys;
    std::vector<std::string> fld(kFolders);
    const int expire[kFolders] = {10, 0, 5};
    for (int i = 0; i < 240; ++i) {
      const bool shared = i % 7 == 0;
      const char status = "URKDdUR"[i % 7];
      const int32_t pos = messages.Add(TextOf(static_cast<size_t>(200 + (i * 331) % 2500), 'a'), shared ? 2 : 1, status);
      blocks_of[pos] = static_cast<int>((200 + (i * 331) % 2500 - kFirstBlockText + kNextBlockText - 1) / kNextBlockText + 1);
      const int folder = i % kFolders;
      std::string subject = "s";
      subject += std::to_string(i);
      fld[static_cast<size_t>(folder)] += Entry(pos, today - i % 17, status, subject);
      if (shared) fld[static_cast<size_t>((folder + 1) % kFolders)] += Entry(pos, today, 'U', "shared");
    }
    for (int f = 0; f < kFolders; ++f) {
      sys += Folder("group" + std::to_string(f), FolderNumber(f + 1), expire[f], 1, 1).Encode();
      original["NEWS/TV01" + FolderNumber(f + 1) + ".FLD"] = fld[static_cast<size_t>(f)];
    }
    original["NEWS/TV01.SYS"] = sys;
    original["NEWS/TV01.MSG"] = messages.msg();
    original["NEWS/TV01.HST"] = messages.hst();
    dir.Write("TMP/.keep", "");
    Restore();
    RunExpire(std::nullopt);
    clean = Files();
    CheckInvariants("clean run");
  }

  void Restore() {
    for (const auto& [name, bytes] : original) dir.Write(name, bytes);
  }
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : original) files[name] = dir.Read(name);
    return files;
  }

  struct Fault {
    uint64_t n;
    int number;
    bool persistent;
    std::optional<CallKind> kind;  // none: every kind of call (a run stopped dead)
  };
  // True when the run completed.
  bool RunExpire(std::optional<Fault> fault) {
    FakePlatform p(dir.path());
    p.SetFreeSpace(uint64_t{1} << 30);
    if (fault) p.FailCall(fault->n, fault->number, fault->persistent, fault->kind);
    Program program(p);
    try {
      Expire(program, settings, "01");
      program.files.CloseAll();
      return true;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), fault ? fault->number : 0);
      program.files.CloseAllQuietly();
      return false;
    }
  }

  // The free list, walked from freeHead: bounded, made of block positions,
  // ending at freeTail, holding freeBytes; no listed message's block on it,
  // and no listed message with fewer references than entries listing it.
  void CheckInvariants(const std::string& label) {
    SCOPED_TRACE(label);
    const std::string msg = dir.Read("NEWS/TV01.MSG");
    const int64_t file_blocks = static_cast<int64_t>(msg.size() / 256);
    const int32_t head = Le32At(msg, 0), tail = Le32At(msg, 4), bytes = Le32At(msg, 8);
    std::set<int32_t> free_blocks;
    if (head == 0) {
      EXPECT_EQ(tail, 0);
      EXPECT_EQ(bytes, 0);
    } else {
      int32_t at = head;
      for (int64_t steps = 0;; ++steps) {
        ASSERT_LE(steps, file_blocks) << "the free list loops";
        ASSERT_TRUE(IsBlockPosition(at, msg.size())) << at;
        ASSERT_TRUE(free_blocks.insert(at).second) << "block met twice " << at;
        if (at == tail) break;
        at = Le32At(msg, static_cast<size_t>(at - 1));
        ASSERT_NE(at, 0) << "the free list ends before freeTail";
      }
      EXPECT_EQ(static_cast<int64_t>(bytes), static_cast<int64_t>(free_blocks.size()) * 256);
    }
    std::map<int32_t, int> listings;
    for (int f = 1; f <= kFolders; ++f) {
      const std::string fld = dir.Read("NEWS/TV01" + FolderNumber(f) + ".FLD");
      ASSERT_EQ(fld.size() % FolderEntry::kSize, 0u);
      for (size_t e = 0; e < fld.size(); e += FolderEntry::kSize) {
        const FolderEntry entry = FolderEntry::DecodeFrom(fld.data() + e);
        if (entry.status == 'Z') continue;
        ++listings[entry.message_pos];
      }
    }
    for (const auto& [pos, count] : listings) {
      ASSERT_TRUE(blocks_of.count(pos)) << pos;
      EXPECT_GE(Le16At(msg, static_cast<size_t>(pos - 1 + 12)), count) << pos;
      for (int b = 0; b < blocks_of[pos]; ++b) EXPECT_FALSE(free_blocks.count(pos + 256 * b)) << pos << " is freed";
    }
  }

  void CheckAfterFault(const std::string& label, bool completed) {
    SCOPED_TRACE(label);
    for (int f = 1; f <= kFolders; ++f) {
      const std::string name = "NEWS/TV01" + FolderNumber(f) + ".FLD";
      const std::string now = dir.Read(name);
      if (completed) {
        EXPECT_EQ(now, clean[name]);
      } else {
        EXPECT_TRUE(now == original[name] || now == clean[name]) << name << " is torn";
      }
    }
    CheckInvariants("after the fault");
    // The rerun: the folders and counts of a run that never failed.
    ASSERT_TRUE(RunExpire(std::nullopt));
    const auto files = Files();
    for (const auto& [name, bytes] : files) {
      if (name == "NEWS/TV01.MSG" || name == "NEWS/TV01.HST") continue;  // may keep unreclaimed blocks
      EXPECT_EQ(bytes, clean[name]) << name;
    }
    CheckInvariants("after the rerun");
  }

  ScratchDir dir;
  Settings settings;
  MessageFileBuilder messages;
  std::map<int32_t, int> blocks_of;
  std::map<std::string, std::string> original, clean;
};

TEST_F(ExpireFaultTest, FailingWritesFlushesAndRenamesLeaveWholeFolders) {
  ASSERT_NE(clean["NEWS/TV010001.FLD"], original["NEWS/TV010001.FLD"]);
  for (CallKind kind : {CallKind::kWrite, CallKind::kFlush, CallKind::kRename}) {
    for (int number : {61, 57}) {
      for (bool persistent : {false, true}) {
        uint64_t n = 1;
        for (;; ++n) {
          const std::string label = "call " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(kind)) +
                                    " failing with " + std::to_string(number) + (persistent ? " from then on" : " once");
          Restore();
          const bool completed = RunExpire(Fault{n, number, persistent, kind});
          CheckAfterFault(label, completed);
          if (completed || HasFailure() || n > 500) break;
        }
        ASSERT_FALSE(HasFailure());
        EXPECT_GT(n, 1u);  // every kind is met at least once
      }
    }
  }
}

// A run stopped dead at call n: from there on nothing reaches the disk (no
// write, flush, close, rename or delete), as when the process is killed.
TEST_F(ExpireFaultTest, ARunStoppedAtAnyCallIsMendedByTheRerun) {
  for (uint64_t n = 1;; ++n) {
    Restore();
    const bool completed = RunExpire(Fault{n, 57, true, std::nullopt});
    CheckAfterFault("stopped at call " + std::to_string(n), completed);
    if (completed || HasFailure() || n > 500) break;
  }
}

}  // namespace
}  // namespace tarvo
