// Expire on the fake platform: the removal rules, the freeing of messages,
// the recounts and report lines, the space limits, damaged entries, work
// files in the temporary directory, and folders beyond the table.
#include "maintenance/expire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/datum.h"
#include "maintenance/expire_space.h"
#include "maintenance/export_test_fixture.h"

namespace tarvo {
namespace {

using export_test::FolderNumber;
using export_test::MessageFileBuilder;

class ExpireTest : public ::testing::Test {
 protected:
  ExpireTest() {
    settings.database_dir = "C:\\NEWS\\";
    settings.temp_dir = "C:\\TMP\\";
    dir.Write("NEWS/.keep", "");
    dir.Write("TMP/.keep", "");
    platform.SetFreeSpace(uint64_t{1} << 30);
    today = TodayNumber(platform);
  }

  struct Folder {
    std::string name;
    int expire;
    std::string entries;  // encoded FolderEntry records
  };

  void WriteDatabase(const std::vector<Folder>& folders) {
    std::string sys;
    for (size_t i = 0; i < folders.size(); ++i) {
      const std::string number = FolderNumber(static_cast<int>(i + 1));
      sys += tarvo::Folder(folders[i].name, number, folders[i].expire, 99, 99).Encode();
      dir.Write("NEWS/TV01" + number + ".FLD", folders[i].entries);
    }
    dir.Write("NEWS/TV01.SYS", sys);
    dir.Write("NEWS/TV01.MSG", messages.msg());
    dir.Write("NEWS/TV01.HST", messages.hst());
  }

  void RunExpire() {
    Program program(platform);
    Expire(program, settings, "01");
    program.files.CloseAll();
  }

  FolderRecord TableRecord(int i) {
    return FolderRecord::DecodeFrom(dir.Read("NEWS/TV01.SYS").data() + (i - 1) * FolderRecord::kSize);
  }
  std::string Msg() { return dir.Read("NEWS/TV01.MSG"); }
  int16_t RefCount(int32_t pos) { return Le16At(Msg(), static_cast<size_t>(pos - 1 + 12)); }
  char History(int32_t pos) { return dir.Read("NEWS/TV01.HST")[static_cast<size_t>((pos - 1) / 256 - 1)]; }
  static std::string Name50(const std::string& name) { return name + std::string(50 - name.size(), ' '); }

  ScratchDir dir;
  FakePlatform platform{dir.path()};
  Settings settings;
  MessageFileBuilder messages;
  int today = 0;
};

// Each status and age against a folder of 14 days: D, d and Z go whatever
// their age, K stays at any age, others go at 14 days and stay at 13.
TEST_F(ExpireTest, RemovalRulesFreeingAndCounts) {
  struct Case {
    char status;
    int age;
    bool kept;
    bool freed;  // the message's blocks join the free list
  };
  const Case cases[] = {
      {'U', 13, true, false}, {'R', 13, true, false}, {'U', 14, false, true}, {'R', 30, false, true},
      {'K', 400, true, false}, {'D', 0, false, true},  {'d', 1, false, true},  {'Z', 0, false, false},
      {'U', 0, true, false},
  };
  std::string fld, kept_entries;
  std::vector<int32_t> positions;
  for (const Case& c : cases) {
    const int32_t pos = messages.Add(export_test::TextOf(600, c.status), 1, c.status);
    positions.push_back(pos);
    const std::string entry = Entry(pos, today - c.age, c.status, std::string("age ") + std::to_string(c.age));
    fld += entry;
    if (c.kept) kept_entries += entry;
  }
  WriteDatabase({{"alt.test", 14, fld}});
  RunExpire();

  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), kept_entries);
  const FolderRecord record = TableRecord(1);
  EXPECT_EQ(record.message_count, 4);
  EXPECT_EQ(record.unread_count, 2);
  EXPECT_EQ(platform.Transcript(), Name50("alt.test") + " 5  deleted\n");

  // The freed messages form the free list in entry order; each adds its
  // three blocks (600 bytes) and its history byte is blank.
  const std::string msg = Msg();
  std::vector<int32_t> freed;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].freed) freed.push_back(positions[i]);
    EXPECT_EQ(History(positions[i]), cases[i].freed ? ' ' : cases[i].status) << i;
  }
  ASSERT_EQ(freed.size(), 4u);
  EXPECT_EQ(Le32At(msg, 0), freed[0]);
  EXPECT_EQ(Le32At(msg, 4), freed[3] + 512);  // the last block of the last freed
  EXPECT_EQ(Le32At(msg, 8), 4 * 768);
  for (size_t i = 0; i + 1 < freed.size(); ++i) {
    EXPECT_EQ(Le32At(msg, static_cast<size_t>(freed[i] - 1 + 512)), freed[i + 1]);
  }
  EXPECT_FALSE(dir.Exists("NEWS/TV010001.FLN"));
  EXPECT_FALSE(dir.Exists("TMP/TV010001.NEW"));
}

// A folder that never expires keeps every entry but D, d and Z, even one
// whose day number is 0; the line shows the name alone when nothing went,
// and the file stays as it was while its counts are recomputed.
TEST_F(ExpireTest, NeverExpiringFoldersAndUnchangedFolders) {
  const int32_t a = messages.Add("one", 1, 'U');
  const int32_t b = messages.Add("two", 1, 'R');
  const int32_t c = messages.Add("three", 1, 'D');
  const std::string keep = Entry(a, 0, 'U', "day zero") + Entry(b, 1, 'R', "very old");
  WriteDatabase({{"never", 0, keep + Entry(c, today, 'd', "gone")}, {"negative", -1, keep}});
  RunExpire();
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), keep);
  EXPECT_EQ(dir.Read("NEWS/TV010002.FLD"), keep);
  for (int i : {1, 2}) {
    EXPECT_EQ(TableRecord(i).message_count, 2);
    EXPECT_EQ(TableRecord(i).unread_count, 1);
  }
  EXPECT_EQ(platform.Transcript(), Name50("never") + " 1  deleted\nnegative\n");
}

// A message in two folders loses one reference per folder that drops it,
// and its blocks go only with the last one.
TEST_F(ExpireTest, SharedMessageStaysUntilTheLastFolderDropsIt) {
  const int32_t shared = messages.Add(export_test::TextOf(300, 's'), 2, 'U');
  WriteDatabase({{"a", 0, Entry(shared, today, 'D', "s")}, {"b", 0, Entry(shared, today, 'U', "s")}});
  RunExpire();
  EXPECT_EQ(RefCount(shared), 1);
  EXPECT_EQ(Le32At(Msg(), 0), 0);
  EXPECT_EQ(History(shared), 'U');

  dir.Write("NEWS/TV010002.FLD", Entry(shared, today, 'd', "s"));
  RunExpire();
  EXPECT_EQ(Le32At(Msg(), 0), shared);
  EXPECT_EQ(Le32At(Msg(), 4), shared + 256);
  EXPECT_EQ(Le32At(Msg(), 8), 512);
  EXPECT_EQ(History(shared), ' ');
}

// A header whose freeTail names a block that the walk from freeHead never
// reaches (here a live message) gets no link written into it: the freed
// message joins the list after the walk's last block.
TEST_F(ExpireTest, FreeTailThatTheWalkDoesNotReachIsNeverWrittenThrough) {
  const int32_t free_block = messages.AddBlock(NextBlockBytes(0, ""));
  const int32_t live = messages.Add("live text", 1, 'U');
  const int32_t gone = messages.Add("gone text", 1, 'U');
  WriteDatabase({{"a", 0, Entry(live, today, 'U', "live") + Entry(gone, today, 'D', "gone")}});
  std::string msg = Msg();
  PutLe32(msg.data(), free_block);
  PutLe32(msg.data() + 4, live);  // damaged: the live message is no free block
  PutLe32(msg.data() + 8, 256);
  dir.Write("NEWS/TV01.MSG", msg);
  const std::string live_block = msg.substr(static_cast<size_t>(live - 1), 256);
  RunExpire();
  msg = Msg();
  EXPECT_EQ(msg.substr(static_cast<size_t>(live - 1), 256), live_block);
  EXPECT_EQ(Le32At(msg, 0), free_block);
  EXPECT_EQ(Le32At(msg, 4), gone);
  EXPECT_EQ(Le32At(msg, static_cast<size_t>(free_block - 1)), gone);
}

// Removed entries whose messagePos is no block position of the message
// file are removed without touching it; kept ones pass through unchanged.
TEST_F(ExpireTest, JunkPositionsAreNeverFollowed) {
  const int32_t real = messages.Add("real", 1, 'U');
  std::string fld;
  for (int32_t junk : {0, -257, 1, 300, 258, 513 + 256 * 40, 0x7fffff01}) fld += Entry(junk, today, 'D', "junk");
  const std::string kept = Entry(1000, today, 'U', "kept junk") + Entry(real, today, 'R', "real");
  WriteDatabase({{"junk", 0, fld + kept}});
  const std::string msg_before = Msg();
  RunExpire();
  EXPECT_EQ(Msg(), msg_before);
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), kept);
  EXPECT_EQ(TableRecord(1).message_count, 2);
  EXPECT_EQ(platform.Transcript(), Name50("junk") + " 7  deleted\n");
}

// A partial record at the end is no entry: the folder is rewritten with
// whole records only. An empty folder file gets counts of 0.
TEST_F(ExpireTest, PartialRecordsGoAndEmptyFoldersCountZero) {
  const int32_t pos = messages.Add("x", 1, 'U');
  const std::string whole = Entry(pos, today, 'U', "x");
  WriteDatabase({{"partial", 0, whole + std::string(40, 'p')}, {"empty", 0, ""}});
  RunExpire();
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), whole);
  EXPECT_EQ(TableRecord(1).message_count, 1);
  EXPECT_EQ(TableRecord(2).message_count, 0);
  EXPECT_EQ(TableRecord(2).unread_count, 0);
  // Rows end without their trailing blanks.
  EXPECT_EQ(platform.Transcript(), "partial\nempty\n");
}

// The limits: free space minus 8192, halved when both directories are on
// one drive (here C:); a folder file at or above a limit is left whole
// with its counts and the next folder is tried.
TEST_F(ExpireTest, SpaceLimitsSkipFoldersThatDoNotFit) {
  EXPECT_EQ(HalfRoundedEven(5), 2);
  EXPECT_EQ(HalfRoundedEven(7), 4);
  EXPECT_EQ(HalfRoundedEven(-7), -4);
  EXPECT_EQ(HalfRoundedEven(int64_t{1} << 40), int64_t{1} << 39);

  const int32_t pos = messages.Add("x", 1, 'U');
  std::string big;
  for (int i = 0; i < 10; ++i) big += Entry(pos, today, 'D', "big");
  const std::string small = Entry(pos, today, 'D', "small");
  WriteDatabase({{"big", 0, big}, {"small", 0, small}});
  // Limits of (8192 + 2 * 790 + 2 - 8192) / 2 = 791: the big file fits, just.
  platform.SetFreeSpace(8192 + 2 * big.size() + 2);
  {
    Program program(platform);
    ExpirySpaceLimits limits = ComputeExpirySpaceLimits(platform, settings);
    EXPECT_EQ(limits.temporary, 791);
    EXPECT_EQ(limits.database, 791);
  }
  platform.SetFreeSpace(8192 + 2 * big.size());  // limits of 790: big does not fit
  RunExpire();
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), big);
  EXPECT_EQ(TableRecord(1).message_count, 99);
  EXPECT_EQ(dir.Read("NEWS/TV010002.FLD"), "");
  EXPECT_EQ(platform.Transcript(),
            Name50("big") + "Insufficient Disk Space\n" + Name50("small") + " 1  deleted\n");

  // With the temporary directory on no named drive the limits are whole.
  dir.Write("NEWS/TV010001.FLD", big);
  settings.temp_dir = "\\";
  Program program(platform);
  EXPECT_EQ(ComputeExpirySpaceLimits(platform, settings).temporary, 2 * static_cast<int64_t>(big.size()));
  Expire(program, settings, "01");
  program.files.CloseAll();
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), "");
}

// The .NEW file is created anew: a symbolic link planted under its name in
// the temporary directory is not written through, and leftovers of a
// stopped run (.NEW and the work file beside the folder) do not stay.
TEST_F(ExpireTest, WorkFilesAreCreatedAnewAndRemoved) {
  const int32_t pos = messages.Add("x", 1, 'U');
  WriteDatabase({{"a", 0, Entry(pos, today, 'U', "kept") + Entry(pos, today, 'D', "gone")}});
  dir.Write("victim.txt", "precious");
  dir.Symlink("victim.txt", "TMP/TV010001.NEW");
  dir.Write("NEWS/TV010001.FLN", "left over");
  RunExpire();
  EXPECT_EQ(dir.Read("victim.txt"), "precious");
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), Entry(pos, today, 'U', "kept"));
  EXPECT_FALSE(dir.Exists("NEWS/TV010001.FLN"));
  EXPECT_FALSE(dir.Exists("TMP/TV010001.NEW"));
}

// A directory or another user's file under the .NEW name cannot block the
// expiry: the run takes a name of its own.
TEST_F(ExpireTest, ATakenNewNameGivesWayToOneOfTheRunsOwn) {
  const int32_t pos = messages.Add("x", 1, 'U');
  WriteDatabase({{"a", 0, Entry(pos, today, 'U', "kept") + Entry(pos, today, 'D', "gone")}});
  dir.Write("TMP/TV010001.NEW/inside", "someone else's");
  RunExpire();
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), Entry(pos, today, 'U', "kept"));
  EXPECT_EQ(dir.Read("TMP/TV010001.NEW/inside"), "someone else's");
  EXPECT_EQ(dir.Names("TMP"), (std::vector<std::string>{"TMP/.keep", "TMP/TV010001.NEW/"}));  // nothing left
}

// Records of TV01.SYS beyond the 250th are out of the table: their folder
// files and their records stay as they are.
TEST_F(ExpireTest, FoldersBeyondTheTableAreLeftAlone) {
  const int32_t pos = messages.Add("x", 2, 'U');
  std::vector<Folder> folders;
  for (int i = 1; i <= 251; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%03d", i);
    folders.push_back({name, 0, i == 1 || i == 251 ? Entry(pos, today, 'D', "gone") : ""});
  }
  WriteDatabase(folders);
  const std::string last_record = dir.Read("NEWS/TV01.SYS").substr(250 * FolderRecord::kSize);
  RunExpire();
  EXPECT_EQ(dir.Read("NEWS/TV01.SYS").substr(250 * FolderRecord::kSize), last_record);
  EXPECT_EQ(dir.Read("NEWS/TV010251.FLD"), Entry(pos, today, 'D', "gone"));
  EXPECT_EQ(dir.Read("NEWS/TV010001.FLD"), "");
  EXPECT_EQ(RefCount(pos), 1);
}

// A folder number that is not four digits names no file: the folder is
// reported and left as it is.
TEST_F(ExpireTest, BadFolderNumbersAreSkipped) {
  WriteDatabase({});
  dir.Write("NEWS/TV01.SYS", tarvo::Folder("bad", "..\\x", 0, 3, 3).Encode());
  RunExpire();
  EXPECT_EQ(platform.Transcript(), Name50("bad") + "skipped: bad folder number\n");
  EXPECT_EQ(TableRecord(1).message_count, 3);
}

}  // namespace
}  // namespace tarvo
