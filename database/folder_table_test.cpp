// The folder table: loading, adding, saving, and filing into folder index
// files with the cache of open files.
#include "database/folder_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/datum.h"
#include "common/dos_text.h"
#include "common/failure.h"
#include "database/database_test_fixture.h"

namespace tarvo {
namespace {

std::string Name(std::string_view name) { return PadRight(name, 50); }

class FolderTableTest : public DatabaseTest {
 protected:
  int Today() { return DayNumber(1, 6, 2024); }  // the fake's date
  std::string Transcript() { return platform.Transcript(); }
};

TEST_F(FolderTableTest, AbsentTableLoadsEmptyAndLeavesAnEmptyFile) {
  FolderTable table(program, settings);
  table.LoadFolders("01");
  EXPECT_EQ(table.count(), 0);
  EXPECT_TRUE(Exists("TV01.SYS"));
  EXPECT_EQ(ReadFile("TV01.SYS"), "");
}

TEST_F(FolderTableTest, AddFolderOnEmptyTableGetsNumber0001AndSavesByteExact) {
  FolderTable table(program, settings);
  table.LoadFolders("01");
  EXPECT_EQ(table.AddFolder("  alt.test", 14, "01", table.count()), 1);
  EXPECT_EQ(table.count(), 1);
  table.SaveFolders("01");
  EXPECT_EQ(ReadFile("TV01.SYS"), Records({Folder("alt.test", "0001", 14)}));
  EXPECT_FALSE(Exists("TV01.NSY"));
}

TEST_F(FolderTableTest, AddFolderKeepsOrderAndNumbers) {
  WriteFile("TV01.SYS", Records({Folder("b.two", "0003", 5), Folder("d.four", "0012", 0, 7, 2)}));
  FolderTable table(program, settings);
  table.LoadFolders("01");
  EXPECT_EQ(table.highest_number(), 12);
  // Present already, even with another expiry: nothing changes.
  EXPECT_EQ(table.AddFolder("b.two", 99, "01", table.count()), 2);
  // Before all others: entry 1, the rest move up; numbers go on from 12.
  EXPECT_EQ(table.AddFolder("a.one", 1, "01", table.count()), 3);
  EXPECT_EQ(table.AddFolder("c.three", 2, "01", table.count()), 4);
  EXPECT_EQ(table.AddFolder("e.five", 3, "01", table.count()), 5);
  // Case matters: a different folder.
  EXPECT_EQ(table.AddFolder("B.two", 4, "01", table.count()), 6);
  table.SaveFolders("01");
  EXPECT_EQ(ReadFile("TV01.SYS"),
            Records({Folder("B.two", "0016", 4), Folder("a.one", "0013", 1), Folder("b.two", "0003", 5),
                     Folder("c.three", "0014", 2), Folder("d.four", "0012", 0, 7, 2),
                     Folder("e.five", "0015", 3)}));
}

TEST_F(FolderTableTest, TraysAreAddedWithNoExpiryAndBlankTraysAddNothing) {
  settings.in_tray = "mail.in";
  settings.out_tray = "   ";
  FolderTable table(program, settings);
  table.LoadFolders("01");
  ASSERT_EQ(table.count(), 1);
  EXPECT_EQ(table.record(1).name, Name("mail.in"));
  EXPECT_EQ(table.record(1).expire_days, -1);
  // The additions stay in memory until saved.
  EXPECT_EQ(ReadFile("TV01.SYS"), "");
  EXPECT_THROW(table.record(2), Failure);
}

TEST_F(FolderTableTest, PartialRecordIsNotARecord) {
  WriteFile("TV01.SYS", Records({Folder("a", "0001"), Folder("b", "0002")}) + "garbage");
  FolderTable table(program, settings);
  table.LoadFolders("01");
  EXPECT_EQ(table.count(), 2);
  table.SaveFolders("01");
  EXPECT_EQ(ReadFile("TV01.SYS"), Records({Folder("a", "0001"), Folder("b", "0002")}));
}

// 300 records: the first 250 are the table, the other 50 are written back
// unchanged; a full table adds nothing and says so.
TEST_F(FolderTableTest, RecordsBeyond250AreKeptAndTheFullTableRefusesNewFolders) {
  std::string file;
  for (int i = 1; i <= 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%04d", i);
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    file += Folder(name, number, i, i, i).Encode();
  }
  WriteFile("TV01.SYS", file);
  settings.in_tray = "zz.in";
  FolderTable table(program, settings);
  table.LoadFolders("01");
  EXPECT_EQ(table.count(), 250);
  EXPECT_EQ(table.kept_records(), 50);
  EXPECT_EQ(table.highest_number(), 300);
  EXPECT_EQ(table.AddFolder("a.new", 1, "01", table.count()), 250);
  EXPECT_NE(Transcript().find("Folder table full - zz.in not added"), std::string::npos);
  EXPECT_NE(Transcript().find("Folder table full - a.new not added"), std::string::npos);
  EXPECT_EQ(table.count(), 250);
  table.record(1).message_count = 77;
  table.SaveFolders("01");
  std::string expected = file;
  FolderRecord first = FolderRecord::DecodeFrom(file.data());
  first.message_count = 77;
  expected.replace(0, FolderRecord::kSize, first.Encode());
  EXPECT_EQ(ReadFile("TV01.SYS"), expected);
}

TEST_F(FolderTableTest, NumberPastFourDigitsTakesTheLowestFreeNumber) {
  WriteFile("TV01.SYS", Records({Folder("a", "0001"), Folder("b", "9999"), Folder("c", "0003")}));
  WriteFile("TV010002.FLD", "old entries");  // a folder that is gone left its file
  FolderTable table(program, settings);
  table.LoadFolders("01");
  EXPECT_EQ(table.AddFolder("d", 0, "01", table.count()), 4);
  EXPECT_EQ(table.AddFolder("e", 0, "01", table.count()), 5);
  EXPECT_EQ(table.record(4).number, "0004");
  EXPECT_EQ(table.record(5).number, "0005");
  EXPECT_EQ(table.highest_number(), 9999);
}

TEST_F(FolderTableTest, SaveReplacesTheTableAtomically) {
  const std::string old_table = Records({Folder("a", "0001")});
  WriteFile("TV01.SYS", old_table);
  WriteFile("TV01.NSY", std::string(1000, 'x'));  // left from an earlier run
  FolderTable table(program, settings);
  table.LoadFolders("01");
  table.AddFolder("b", 0, "01", table.count());

  // A failed rename leaves the old table whole.
  platform.FailCall(1, 57, false, CallKind::kRename);
  EXPECT_THROW(table.SaveFolders("01"), Failure);
  EXPECT_EQ(ReadFile("TV01.SYS"), old_table);
  platform.ClearFaults();

  // A disk that fills while the new table is written leaves it whole too.
  platform.FailCall(platform.CallCount(CallKind::kWrite) + 1, 61, true, CallKind::kWrite);
  EXPECT_THROW(table.SaveFolders("01"), Failure);
  EXPECT_EQ(ReadFile("TV01.SYS"), old_table);
  platform.ClearFaults();

  table.SaveFolders("01");
  EXPECT_EQ(ReadFile("TV01.SYS"), Records({Folder("a", "0001"), Folder("b", "0002")}));
  EXPECT_FALSE(Exists("TV01.NSY"));
}

TEST_F(FolderTableTest, FileMessageWritesEntriesAndCounts) {
  WriteFile("TV01.SYS", Records({Folder("a.b", "0007", 0, 3, 1), Folder("j.j", "0008", 0, 0, 0, 'J'),
                                 Folder("x.y", "00/1")}));
  WriteFile("TV010007.FLD", std::string(100, 'p'));  // one entry and a partial one
  FolderTable table(program, settings);
  table.LoadFolders("01");
  EXPECT_EQ(table.FileMessage("a.b", "Subject one", 'U', 257, "01"), 1);
  EXPECT_EQ(table.FileMessage("a.b", "Two", 'K', 513, "01"), 1);
  EXPECT_EQ(table.FileMessage("j.j", "s", 'U', 257, "01"), 0);   // takes no messages
  EXPECT_EQ(table.FileMessage("A.B", "s", 'U', 257, "01"), 0);   // no such folder
  EXPECT_EQ(table.FileMessage("", "s", 'U', 257, "01"), 0);      // no newsgroup at all
  EXPECT_EQ(table.FileMessage("x.y", "s", 'U', 257, "01"), 0);   // number names no file
  EXPECT_FALSE(Exists("TV010008.FLD"));
  EXPECT_EQ(table.record(1).message_count, 5);
  EXPECT_EQ(table.record(1).unread_count, 3);
  EXPECT_TRUE(table.touched(1));
  EXPECT_FALSE(table.touched(2));
  program.files.CloseAll();
  EXPECT_EQ(ReadFile("TV010007.FLD"), std::string(79, 'p') + Entry(257, Today(), 'U', "Subject one") +
                                          Entry(513, Today(), 'K', "Two"));
}

// One folder more than the cache holds: the last open closes the cached
// file at place (hundredths of a second) mod the cache size, after hits
// have moved folders: a hit on places 0 to 2 moves nothing, a later one
// moves one place forward.
TEST_F(FolderTableTest, CacheVictimFollowsTheClockAndHitsMoveForward) {
  constexpr int kSize = FolderTable::kCacheSize;
  auto name = [](int i) { return "f" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
  auto number = [](int i) {
    std::string digits = "000" + std::to_string(i);
    return digits.substr(digits.size() - 4);
  };
  std::string file;
  for (int i = 1; i <= kSize + 1; ++i) file += Folder(name(i), number(i)).Encode();
  WriteFile("TV01.SYS", file);
  FolderTable table(program, settings);
  table.LoadFolders("01");
  for (int i = 1; i <= kSize; ++i) table.FileMessage(name(i), "s", 'U', 257, "01");
  table.FileMessage(name(3), "s", 'U', 257, "01");  // place 2: stays
  table.FileMessage(name(4), "s", 'U', 257, "01");  // place 3: f1 f2 f4 f3 f5 ...
  // Hundredths that leave 3 over the cache size: place 3.
  platform.SetClock((100.0 * kSize + 3) / 100.0, LocalDate{2024, 6, 1});
  uint64_t opens = platform.CallCount(CallKind::kOpen);
  uint64_t closes = platform.CallCount(CallKind::kClose);
  table.FileMessage(name(kSize + 1), "s", 'U', 257, "01");
  EXPECT_EQ(platform.CallCount(CallKind::kOpen), opens + 1);
  EXPECT_EQ(platform.CallCount(CallKind::kClose), closes + 1);
  table.FileMessage(name(2), "s", 'U', 513, "01");  // still cached
  table.FileMessage(name(4), "s", 'U', 513, "01");
  EXPECT_EQ(platform.CallCount(CallKind::kOpen), opens + 1);
  table.FileMessage(name(3), "s", 'U', 513, "01");  // was the victim: opened again
  EXPECT_EQ(platform.CallCount(CallKind::kOpen), opens + 2);
  program.files.CloseAll();
  EXPECT_EQ(ReadFile("TV010003.FLD"),
            Entry(257, Today(), 'U', "s") + Entry(257, Today(), 'U', "s") + Entry(513, Today(), 'U', "s"));
}

TEST_F(FolderTableTest, SmallCacheWithLastVictim) {
  std::string file;
  for (int i = 1; i <= 5; ++i) file += Folder("f" + std::to_string(i), "000" + std::to_string(i)).Encode();
  WriteFile("TV01.SYS", file);
  FolderTable table(program, settings);
  table.SetCache(4, FolderTable::CacheVictim::kLast);
  table.LoadFolders("01");
  for (int i = 1; i <= 5; ++i) table.FileMessage("f" + std::to_string(i), "s", 'U', 257, "01");
  uint64_t opens = platform.CallCount(CallKind::kOpen);
  table.FileMessage("f3", "s", 'U', 257, "01");
  EXPECT_EQ(platform.CallCount(CallKind::kOpen), opens);
  table.FileMessage("f4", "s", 'U', 257, "01");  // the fourth place was reused for f5
  EXPECT_EQ(platform.CallCount(CallKind::kOpen), opens + 1);
}

// A folder file that the cache closes writes its entries out: the message
// file named by SetWrittenFirst goes out before it, so the text the entries
// point at is on disk first.
TEST_F(FolderTableTest, MessageFileGoesOutBeforeACachedFolderFileIsClosed) {
  WriteFile("TV01.SYS", Records({Folder("a", "0001"), Folder("b", "0002"), Folder("c", "0003")}));
  for (bool ordered : {false, true}) {
    SCOPED_TRACE(ordered ? "ordered" : "not ordered");
    FolderTable table(program, settings);
    table.SetCache(2, FolderTable::CacheVictim::kLast);
    table.LoadFolders("01");
    const int msg = program.files.Open("C:\\TV01.MSG", FileMode::kBinary, 256);
    program.files[msg].WriteAt(0, std::string(512, 'm'));
    table.SetWrittenFirst(ordered ? msg : 0);
    table.FileMessage("a", "one", 'U', 257, "01");
    table.FileMessage("b", "two", 'U', 257, "01");
    EXPECT_EQ(ReadFile("TV01.MSG").size(), 0u);  // still buffered
    table.FileMessage("c", "three", 'U', 257, "01");  // b's file is closed
    EXPECT_EQ(ReadFile("TV010002.FLD").size(), FolderEntry::kSize);
    EXPECT_EQ(ReadFile("TV01.MSG").size(), ordered ? 512u : 0u);
    program.files.CloseAll();
    for (const char* f : {"TV01.MSG", "TV010001.FLD", "TV010002.FLD", "TV010003.FLD"}) std::remove((dir / f).c_str());
  }
}

TEST_F(FolderTableTest, FilesClosedBehindTheCacheAreReopenedNotReused) {
  WriteFile("TV01.SYS", Records({Folder("a", "0001"), Folder("b", "0002")}));
  FolderTable table(program, settings);
  table.LoadFolders("01");
  table.FileMessage("a", "one", 'U', 257, "01");
  program.files.CloseAll();
  // Another file takes the number the cache remembers.
  DosFile& other = OpenBinary("OTHER.DAT");
  table.FileMessage("a", "two", 'U', 513, "01");
  EXPECT_EQ(other.Length(), 0u);
  program.files.CloseAll();
  EXPECT_EQ(ReadFile("TV010001.FLD"), Entry(257, Today(), 'U', "one") + Entry(513, Today(), 'U', "two"));
}

// 250 folders filed into round and round: sized from the table, the cache
// opens each folder file once; a low limit on open files keeps it smaller
// (leaving kFilesLeftOver), and it never goes below the default 64 files.
TEST_F(FolderTableTest, CacheSizedForTheFoldersOpensEachFileOnce) {
  std::vector<FolderRecord> records;
  for (int i = 1; i <= FolderTable::kMaxFolders; ++i) {
    char name[16], number[8];
    std::snprintf(name, sizeof name, "g%03d", i);
    std::snprintf(number, sizeof number, "%04d", i);
    records.push_back(Folder(name, number));
  }
  std::string table_bytes;
  for (const FolderRecord& r : records) table_bytes += r.Encode();
  struct Case {
    int limit;      // open files the platform allows
    int folders;    // in the table
    uint64_t most;  // opens at most, for three rounds through the folders
  } cases[] = {
      {1024, 250, 250},       // every file once
      {100, 250, 3 * 250},    // 68 files cached: reopened every round
      {1024, 10, 10},         // the default size already holds them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    WriteFile("TV01.SYS", table_bytes.substr(0, static_cast<size_t>(c.folders) * FolderRecord::kSize));
    platform.SetOpenFileLimit(c.limit);
    FolderTable table(program, settings);
    table.LoadFolders("01");
    table.SizeCacheForFolders(platform.OpenFileLimit());
    const uint64_t opens_before = platform.CallCount(CallKind::kOpen);
    for (int round = 0; round < 3; ++round) {
      for (int i = 1; i <= c.folders; ++i) table.FileMessage(Trim(records[i - 1].name), "s", 'U', 257, "01");
    }
    const uint64_t opens = platform.CallCount(CallKind::kOpen) - opens_before;
    EXPECT_LE(opens, c.most);
    EXPECT_GE(opens, static_cast<uint64_t>(c.folders));
    table.CloseCachedFiles();
    EXPECT_EQ(ReadFile("TV010001.FLD").size(), 3 * FolderEntry::kSize);
    for (int i = 1; i <= c.folders; ++i) dir.Remove("TV01" + records[i - 1].number + ".FLD");
  }
}

// What a commit point learns instead of listing the directory: each file
// filed into since the last call with its length now, the files the cache
// closed among them; nothing for files left alone; and false once a file
// was closed behind the cache's back.
TEST_F(FolderTableTest, FiledLengthsAreTheFilesOwnLengths) {
  WriteFile("TV01.SYS", Records({Folder("a", "0001"), Folder("b", "0002"), Folder("c", "0003")}));
  WriteFile("TV010002.FLD", std::string(100, 'x'));  // a partial record: overwritten from 79
  FolderTable table(program, settings);
  table.LoadFolders("01");
  table.SetCache(2, FolderTable::CacheVictim::kLast);
  std::map<std::string, uint64_t> seen;
  auto note = [&](const std::string& path, uint64_t length) { seen[path] = length; };

  table.FileMessage("a", "1", 'U', 257, "01");
  table.FileMessage("b", "2", 'U', 257, "01");
  table.FileMessage("c", "3", 'U', 257, "01");  // closes b's file
  table.FileMessage("a", "4", 'U', 257, "01");
  EXPECT_TRUE(table.TakeFiledLengths(note));
  EXPECT_EQ(seen, (std::map<std::string, uint64_t>{{"C:\\TV010001.FLD", 2 * FolderEntry::kSize},
                                                    {"C:\\TV010002.FLD", 2 * FolderEntry::kSize},
                                                    {"C:\\TV010003.FLD", FolderEntry::kSize}}));
  seen.clear();
  table.FileMessage("c", "5", 'U', 257, "01");
  EXPECT_TRUE(table.TakeFiledLengths(note));
  EXPECT_EQ(seen, (std::map<std::string, uint64_t>{{"C:\\TV010003.FLD", 2 * FolderEntry::kSize}}));
  seen.clear();
  EXPECT_TRUE(table.TakeFiledLengths(note));
  EXPECT_TRUE(seen.empty());

  table.FileMessage("a", "6", 'U', 257, "01");
  program.files.CloseAll();
  EXPECT_FALSE(table.TakeFiledLengths(note));
  // The next commit point starts afresh.
  table.FileMessage("b", "7", 'U', 257, "01");
  EXPECT_TRUE(table.TakeFiledLengths(note));
  program.files.CloseAll();
}

TEST_F(FolderTableTest, AddFolderAfterFilingKeepsCacheAndFlagsWithTheirFolders) {
  WriteFile("TV01.SYS", Records({Folder("m", "0001")}));
  FolderTable table(program, settings);
  table.LoadFolders("01");
  table.FileMessage("m", "one", 'U', 257, "01");
  table.AddFolder("a", 0, "01", table.count());  // m moves to entry 2
  EXPECT_TRUE(table.touched(2));
  EXPECT_FALSE(table.touched(1));
  table.FileMessage("m", "two", 'U', 513, "01");
  EXPECT_EQ(table.record(2).message_count, 2);
  EXPECT_EQ(table.record(1).message_count, 0);
}

}  // namespace
}  // namespace tarvo
