// The health check under failures: the Nth write, flush or rename fails
// with 61 or 57, once or from then on, for every N until the run
// completes. After each failed run the folder files are whole, no message
// that was healthy has been broken or put on the free list, and a following
// run leaves every one of them in place.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/le_bytes.h"
#include "common/program.h"
#include "database/folder_entry.h"
#include "database/message_file_format.h"
#include "maintenance/corrupt_database.h"
#include "maintenance/health_check.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

using corrupt::DatabaseBuilder;
using corrupt::Files;
using corrupt::TextOf;

// A database with something for every step of the check to write: a free
// list whose tail is wrong, broken entries in both folders, wrong
// refCounts, a large message that nothing lists and scattered lost blocks,
// the lowest of them linking into a healthy message.
struct FaultDatabase {
  Files files;
  std::vector<corrupt::StoredMessage> messages;
  std::vector<int> healthy;  // messages that must survive
};

FaultDatabase BuildFaultDatabase() {
  DatabaseBuilder b;
  b.AddFolder("a", "0001");
  b.AddFolder("b", "0002");
  const int stray = b.Store(TextOf(10, 7), 1, ' ');  // listed nowhere; its link is set below
  const int h0 = b.Store(TextOf(100, 0), 1, 'U');
  b.StoreFree(2);
  const int h1 = b.Store(TextOf(700, 1), 1, 'R');  // in two folders, refCount 1
  const int looped = b.Store(TextOf(600, 2), 1, 'U');
  b.Store(TextOf(600000, 3), 1, 'U');  // listed nowhere
  const int h2 = b.Store(TextOf(300, 4), 30000, 'K');
  b.Store(TextOf(20, 5), 1, 'U');  // listed nowhere
  const int h3 = b.Store(TextOf(5000, 6), 1, 'U');
  b.File("0001", h0, 'U', "h0");
  b.File("0001", h1, 'R', "h1");
  b.File("0001", looped, 'U', "looped");
  b.File("0002", h1, 'U', "h1");
  b.File("0002", h2, 'K', "h2");
  b.File("0002", h3, 'U', "h3");
  Files files = b.Build();
  const int32_t second = b.messages()[static_cast<size_t>(looped)].blocks[1];
  PutLe32(files["TV01.MSG"].data() + second - 1, b.messages()[static_cast<size_t>(looped)].blocks[0]);
  PutLe32(files["TV01.MSG"].data() + 4, b.messages()[static_cast<size_t>(h0)].blocks[0]);  // freeTail
  // The lowest lost block links into a healthy message: a free list that
  // listed it before its link was rewritten would hand that message out.
  PutLe32(files["TV01.MSG"].data() + b.messages()[static_cast<size_t>(stray)].blocks[0] - 1,
          b.messages()[static_cast<size_t>(h3)].blocks[0]);
  FolderEntry far;
  far.message_pos = 1 << 30;
  far.status = 'U';
  far.subject = "far";
  files["TV01" "0002" ".FLD"] += far.Encode();
  return {files, b.messages(), {h0, h1, h2, h3}};
}

class HealthCheckFaultTest : public ::testing::Test {
 protected:
  HealthCheckFaultTest() {
    settings.database_dir = "C:\\DB\\";
    settings.temp_dir = "C:\\TMP\\";
  }

  void Write(const ScratchDir& dir) {
    dir.Write("TMP/.keep", "");
    for (const auto& [name, bytes] : db.files) dir.Write("DB/" + name, bytes);
  }

  // Runs the check with a fault; true when the fault was met.
  bool RunWithFault(const ScratchDir& dir, uint64_t n, int number, bool persistent, CallKind kind) {
    FakePlatform platform(dir.path());
    platform.FailCall(n, number, persistent, kind);
    Program program(platform);
    bool failed = false;
    try {
      HealthCheck(program, settings, "01");
      program.files.CloseAll();
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), number);
      failed = true;
    }
    program.files.CloseAllQuietly();
    return failed;
  }

  void RunClean(const ScratchDir& dir) {
    FakePlatform platform(dir.path());
    Program program(platform);
    HealthCheck(program, settings, "01");
    program.files.CloseAll();
  }

  // The text along the chain at position, if it is a whole chain of block
  // positions none of which is in avoid.
  static std::optional<std::string> ChainText(const std::string& msg, int32_t position,
                                              const std::set<int64_t>& avoid) {
    std::set<int64_t> seen;
    std::string text;
    int64_t at = position;
    bool first = true;
    while (at != 0) {
      if (!IsBlockPosition(at, msg.size()) || avoid.count(at) || !seen.insert(at).second) return std::nullopt;
      text += msg.substr(static_cast<size_t>(at - 1 + (first ? 14 : 4)), first ? kFirstBlockText : kNextBlockText);
      first = false;
      at = GetLe32(msg.data() + at - 1);
    }
    return text;
  }

  // The blocks a walk from freeHead reaches (stopping at freeTail, at 0,
  // at a position that is no block, at a block met again).
  static std::set<int64_t> FreeBlocks(const std::string& msg) {
    std::set<int64_t> blocks;
    if (msg.size() < 256) return blocks;
    const int64_t tail = GetLe32(msg.data() + 4);
    for (int64_t at = GetLe32(msg.data()); IsBlockPosition(at, msg.size()) && blocks.insert(at).second;
         at = GetLe32(msg.data() + at - 1)) {
      if (at == tail) break;
    }
    return blocks;
  }

  // Folder files whole, every entry as it was or marked Z with day 0, no
  // entry not marked Z on the free list, and each healthy message listed,
  // whole and off the free list.
  void CheckDatabase(const ScratchDir& dir, const std::string& when) {
    SCOPED_TRACE(when);
    const std::string msg = dir.Read("DB/TV01.MSG");
    const std::set<int64_t> free_blocks = FreeBlocks(msg);
    std::set<int32_t> listed;
    for (const char* number : {"0001", "0002"}) {
      const std::string name = std::string("TV01") + number + ".FLD";
      const std::string now = dir.Read("DB/" + name), before = db.files.at(name);
      ASSERT_EQ(now.size(), before.size()) << name;
      for (size_t at = 0; at < now.size(); at += FolderEntry::kSize) {
        FolderEntry e = FolderEntry::DecodeFrom(now.data() + at);
        FolderEntry old = FolderEntry::DecodeFrom(before.data() + at);
        if (e.status == 'Z') {
          EXPECT_EQ(e.day_number, 0);
          e.status = old.status;
          e.day_number = old.day_number;
        } else {
          listed.insert(e.message_pos);
          // An entry whose blocks are free must be marked first.
          EXPECT_EQ(free_blocks.count(e.message_pos), 0u) << name << " entry " << at / FolderEntry::kSize;
        }
        EXPECT_EQ(e.Encode(), old.Encode()) << name << " entry " << at / FolderEntry::kSize;
      }
    }
    for (int m : db.healthy) {
      const corrupt::StoredMessage& message = db.messages[static_cast<size_t>(m)];
      EXPECT_EQ(listed.count(message.blocks[0]), 1u) << "message " << m;
      const std::optional<std::string> text = ChainText(msg, message.blocks[0], free_blocks);
      ASSERT_TRUE(text.has_value()) << "message " << m;
      EXPECT_EQ(text->substr(0, message.text.size()), message.text) << "message " << m;
    }
  }

  Settings settings;
  const FaultDatabase db = BuildFaultDatabase();
};

TEST_F(HealthCheckFaultTest, EveryFailingWriteFlushOrRenameLeavesTheHealthyMessages) {
  for (CallKind kind : {CallKind::kWrite, CallKind::kFlush, CallKind::kRename}) {
    for (int number : {failure::kDiskFull, failure::kDeviceIoError}) {
      for (bool persistent : {false, true}) {
        uint64_t n = 1;
        for (;; ++n) {
          const std::string when = "call " + std::to_string(n) + " of kind " +
                                   std::to_string(static_cast<int>(kind)) + ", failure " + std::to_string(number) +
                                   (persistent ? " from then on" : " once");
          ScratchDir dir;
          Write(dir);
          if (!RunWithFault(dir, n, number, persistent, kind)) break;
          CheckDatabase(dir, when);
          RunClean(dir);
          CheckDatabase(dir, when + ", then a clean run");
          if (HasFatalFailure()) return;
        }
        EXPECT_GT(n, 1u) << "no call of kind " << static_cast<int>(kind) << " was made";
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
