/*
 * Runs the health check over small databases held as a map of file names to bytes, and compares
 * its printed report and the files it leaves with what is expected. A test builds the files,
 * damages chosen bytes, puts them in a scratch directory with Write, calls Run, and then reads the
 * results back from disk. Block positions count from 1, so the tests subtract 1 to index into the
 * message file's bytes. Several tests run the check twice, since a repaired database must give a
 * clean report the second time.
 */
#include "maintenance/health_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "common/program.h"
#include "database/database_test_fixture.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/message_file_format.h"
#include "maintenance/corrupt_database.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace tarvo {
namespace {

using corrupt::DatabaseBuilder;
using corrupt::Files;
using corrupt::TextOf;

// Pads a folder name to the 40 columns it takes in the report. The name must not be longer than 40
// characters, or the subtraction wraps round.
std::string Name40(const std::string& name) { return name + std::string(40 - name.size(), ' '); }

class HealthCheckTest : public ::testing::Test {
 protected:
  HealthCheckTest() {
    settings.database_dir = "C:\\DB\\";
    settings.temp_dir = "C:\\TMP\\";
    dir.Write("TMP/.keep", "");
  }

  // Only the files in the map are written. One that an earlier call wrote stays in place if the
  // map no longer names it, so a loop over cases must write the same names each time.
  void Write(const Files& files) {
    dir.Write("DB/.keep", "");
    for (const auto& [name, bytes] : files) dir.Write("DB/" + name, bytes);
  }
  std::string Read(const std::string& name) { return dir.Read("DB/" + name); }

  // One run with a fresh program on a fresh platform; its transcript.
  std::string Run() {
    FakePlatform platform(dir.path());
    Program program(platform);
    HealthCheck(program, settings, "01");
    // The files are closed before the function returns, so the tests read them back after the
    // program has finished with them.
    program.files.CloseAll();
    return platform.Transcript();
  }

  // Decodes entry e, counted from 0, of the folder file with this number. The file is read anew on
  // each call, so the result shows its state after the latest run; it must hold at least e + 1
  // entries.
  FolderEntry EntryOf(const std::string& number, int e) {
    return FolderEntry::DecodeFrom(Read("TV01" + number + ".FLD").data() + e * FolderEntry::kSize);
  }
  FolderRecord RecordOf(int r) { return FolderRecord::DecodeFrom(Read("TV01.SYS").data() + r * FolderRecord::kSize); }
  // The refCount lies 12 bytes into a message's first block: for position 257 it is read at offset
  // 256 + 12 = 268.
  int16_t RefCountAt(int32_t position) { return GetLe16(Read("TV01.MSG").data() + position - 1 + 12); }

  ScratchDir dir;
  Settings settings;
};

TEST_F(HealthCheckTest, AHealthyDatabaseIsReportedAndItsFreeListRebuiltUpwards) {
  const corrupt::SmallDatabase db = corrupt::HealthyDatabase();
  Files files = db.files;
  // Counts on disk that the check puts right.
  files["TV01.SYS"].replace(56, 8, std::string(8, '\0'));
  Write(files);

  // Each pair is unread messages, then all messages. The 512 free bytes are less than 1 K and so
  // show as 0.
  EXPECT_EQ(Run(),
            "Internal Free space =  0 K\n"
            "\n" +
                Name40("alt.a") + "    1 /    2\n" + Name40("alt.b") + "    1 /    2\n" +
                Name40("alt.c") + "    1 /    2\n"
                "\n"
                "Checking for unused clusters\n"
                "\n"
                "Tidying up internal free space of 0K, 3K in use.\n");

  // The two free blocks, lowest first, each written as the header image
  // with its link, freeTail and freeBytes so far.
  const std::string msg = Read("TV01.MSG");
  // The two free blocks directly follow the block that BlockOf gives, one block length apart.
  const int32_t low = corrupt::BlockOf(db, 1, 2) + 256, high = low + 256;
  EXPECT_EQ(GetLe32(msg.data()), low);
  EXPECT_EQ(GetLe32(msg.data() + 4), high);
  EXPECT_EQ(GetLe32(msg.data() + 8), 512);
  // The high block is freed first, so its link stays 0 and its running total is 256. The low one
  // links up to it and carries 512, the same total as the header.
  std::string expected_high(256, '\0'), expected_low(256, '\0');
  PutLe32(expected_high.data() + 4, high);
  PutLe32(expected_high.data() + 8, 256);
  PutLe32(expected_low.data(), high);
  PutLe32(expected_low.data() + 4, high);
  PutLe32(expected_low.data() + 8, 512);
  EXPECT_EQ(msg.substr(static_cast<size_t>(high - 1), 256), expected_high);
  EXPECT_EQ(msg.substr(static_cast<size_t>(low - 1), 256), expected_low);
  // Everything else of the message file is as it was.
  std::string rest = msg, old = db.files.at("TV01.MSG");
  // Both copies get the same dots over the two free blocks, and the comparison starts after the
  // header's 14 bytes of fields, so a stray write anywhere else would show.
  rest.replace(static_cast<size_t>(low - 1), 512, 512, '.');
  old.replace(static_cast<size_t>(low - 1), 512, 512, '.');
  EXPECT_EQ(rest.substr(14), old.substr(14));

  // These counts were set to zero on disk before the run, so the values can only come from
  // counting the folder's entries.
  EXPECT_EQ(RecordOf(0).message_count, 2);
  EXPECT_EQ(RecordOf(0).unread_count, 1);
  EXPECT_EQ(Read("TV01.HST"), db.files.at("TV01.HST"));
  EXPECT_EQ(Read("TV01.SYS").size(), 3 * FolderRecord::kSize);
  EXPECT_FALSE(dir.Exists("TMP/HEALTH.MAP"));
}

TEST_F(HealthCheckTest, BrokenEntriesBecomeZAndTheirBlocksFree) {
  DatabaseBuilder b;
  b.AddFolder("news.one", "0001");
  const int good = b.Store(TextOf(100, 1), 1, 'U');
  // A first block holds 256 - 14 = 242 bytes of text and a later one 256 - 4 = 252, so 700 bytes
  // split into 242, 252 and 206.
  const int looped = b.Store(TextOf(700, 2), 1, 'R');  // three blocks
  b.File("0001", good, 'U', "good");
  b.File("0001", looped, 'R', "looped");
  Files files = b.Build();
  const int32_t second = b.messages()[1].blocks[1];
  // The message's blocks are at 513, 769 and 1025. With 769 naming itself, the walk would never
  // reach 1025, so it has to notice a block it has already taken.
  PutLe32(files["TV01.MSG"].data() + second - 1, second);  // the second block links to itself
  // An entry beyond the file.
  FolderEntry far;
  // The file has five blocks, 1280 bytes, so this position is far past its end. It is also no
  // block position, since those are one more than a multiple of 256.
  far.message_pos = 1 << 20;
  far.status = 'U';
  far.day_number = 15000;
  far.subject = "far";
  files["TV01" "0001" ".FLD"] += far.Encode();
  Write(files);

  // Two entries are broken but only three blocks are lost, 3 * 256 = 768 bytes: the entry beyond
  // the file has no blocks to give back.
  EXPECT_EQ(Run(),
            "No free records\n"
            "\n" +
                Name40("news.one") + "    1 /    1  2  corrupt\n"
                "\n"
                "Checking for unused clusters  768  lost bytes\n"
                "\n"
                "Tidying up internal free space of 0K, 0K in use.\n");
  // A broken entry keeps its place in the folder file. Its status and day number change, while the
  // checks below show that position and subject survive.
  for (int e : {1, 2}) {
    EXPECT_EQ(EntryOf("0001", e).status, 'Z') << e;
    EXPECT_EQ(EntryOf("0001", e).day_number, 0) << e;
  }
  EXPECT_EQ(EntryOf("0001", 1).message_pos, b.messages()[1].blocks[0]);
  EXPECT_EQ(EntryOf("0001", 1).subject.substr(0, 6), "looped");
  EXPECT_EQ(EntryOf("0001", 0).status, 'U');
  // The looped message's three blocks are the free list; its history byte
  // is a blank.
  const std::string msg = Read("TV01.MSG");
  // The list runs from 513 to 1025 and takes in the third block too, although the damaged chain no
  // longer led to it.
  EXPECT_EQ(GetLe32(msg.data()), b.messages()[1].blocks[0]);
  EXPECT_EQ(GetLe32(msg.data() + 4), b.messages()[1].blocks[2]);
  EXPECT_EQ(GetLe32(msg.data() + 8), 768);
  // The history file has no byte for the header, so byte n belongs to map index n + 1: the good
  // message at 257 has byte 0, the looped one at 513 has byte 1.
  EXPECT_EQ(Read("TV01.HST")[1], ' ');
  EXPECT_EQ(Read("TV01.HST")[0], 'U');

  // The second run skips the Z entries and finds the free list whole.
  EXPECT_EQ(Run(),
            "Internal Free space =  0 K\n"
            "\n" +
                Name40("news.one") + "    1 /    1\n"
                "\n"
                "Checking for unused clusters\n"
                "\n"
                "Tidying up internal free space of 0K, 0K in use.\n");
}

TEST_F(HealthCheckTest, FaultsOfAChain) {
  // Each case damages the second message (two blocks) of a folder that
  // also holds a one-block message; the damaged one alone is broken. Every
  // case writes the same files over the last.
  struct Case {
    const char* name;
    int64_t second_link;  // the next field of its first block
  };
  // The damaged message takes 513 and 769 of a 1024-byte file. So 1 falls in the header, 256 is
  // the header's last byte, 514 is one past a block start, and 257 belongs to the healthy message.
  const Case cases[] = {
      {"link beyond the file", 1 << 20},
      {"link into the header", 1},
      {"link off a block boundary", 514},
      {"link to the header's neighbour", 256},
      {"link negative", -257},
      {"link back to its own start", 0},  // set to the start below
      {"link into the other message", 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseBuilder b;
    b.AddFolder("x", "0001");
    const int one = b.Store(TextOf(50, 1), 1, 'U');
    const int two = b.Store(TextOf(400, 2), 1, 'U');
    b.File("0001", one, 'U', "one");
    b.File("0001", two, 'U', "two");
    Files files = b.Build();
    const int32_t start = b.messages()[1].blocks[0];
    // The 0 in the table is only a marker for the start position, which is known once the files
    // are built. Written as it stands, a next of 0 would mean the end of the chain.
    PutLe32(files["TV01.MSG"].data() + start - 1, c.second_link == 0 ? start : c.second_link);
    Write(files);
    const std::string first = Run();
    EXPECT_NE(first.find("    1 /    1  1  corrupt\n"), std::string::npos) << first;
    EXPECT_EQ(EntryOf("0001", 0).status, 'U');
    EXPECT_EQ(EntryOf("0001", 1).status, 'Z');
    // The second run must find neither a broken entry nor a corrupt free list, as both would print
    // the word searched for, and no block may be left unaccounted for.
    const std::string again = Run();
    EXPECT_EQ(again.find("corrupt"), std::string::npos) << again;
    EXPECT_EQ(again.find("lost"), std::string::npos) << again;
  }
}

// Both messages take three blocks: the first 257, 513 and 769, the second 1025, 1281 and 1537.
// Block 1281 is made to link to 769, so 1537 drops out of its chain and 769 is claimed twice.
TEST_F(HealthCheckTest, AChainThatRunsIntoAnotherIsBrokenAndTheFirstKeepsItsBlocks) {
  DatabaseBuilder b;
  b.AddFolder("a", "0001");
  b.AddFolder("b", "0002");
  const int first = b.Store(TextOf(600, 1), 1, 'U');
  const int second = b.Store(TextOf(600, 2), 1, 'U');
  b.File("0001", first, 'U', "first");
  b.File("0002", second, 'U', "second");
  Files files = b.Build();
  // The second message's second block links into the first's third.
  PutLe32(files["TV01.MSG"].data() + b.messages()[1].blocks[1] - 1, b.messages()[0].blocks[2]);
  Write(files);
  const std::string transcript = Run();
  EXPECT_NE(transcript.find(Name40("a") + "    1 /    1\n"), std::string::npos) << transcript;
  // A folder without a healthy entry gets no pair of counts, only the number of broken ones.
  EXPECT_NE(transcript.find(Name40("b") + "  1  corrupt\n"), std::string::npos) << transcript;
  // The second's three blocks (the third of them unreachable) are free;
  // the first's stay.
  EXPECT_NE(transcript.find(" 768  lost bytes"), std::string::npos) << transcript;
  const std::string msg = Read("TV01.MSG");
  EXPECT_EQ(GetLe32(msg.data()), b.messages()[1].blocks[0]);
  EXPECT_EQ(GetLe32(msg.data() + 8), 768);
  // The 768 bytes compared are the first message's three blocks in a row, fields and text alike.
  EXPECT_EQ(msg.substr(b.messages()[0].blocks[0] - 1, 768), files["TV01.MSG"].substr(b.messages()[0].blocks[0] - 1, 768));
}

// A stale entry of an earlier folder names a block inside a whole message
// of a later folder (the block was freed and taken again by that message):
// the whole message keeps its blocks, whatever the order of the folders,
// and the stale entry is the broken one.
TEST_F(HealthCheckTest, AStaleEntryInsideAWholeMessageIsBrokenAndTheMessageStays) {
  // The whole message takes 257, 513 and 769, so the stale entry names 513 or 769. The last block
  // is the harder case, as its next field is 0 and it looks like a complete chain of one block.
  for (int stale_block : {1, 2}) {
    SCOPED_TRACE(stale_block);
    DatabaseBuilder b;
    b.AddFolder("a", "0001");
    b.AddFolder("b", "0002");
    const int whole = b.Store(TextOf(700, 1), 1, 'U');  // three blocks
    b.File("0002", whole, 'U', "whole");
    Files files = b.Build();
    FolderEntry stale;
    // Folder a comes before folder b, so a walk that simply took entries in folder order would
    // give this block to the stale entry and break the whole message.
    stale.message_pos = b.messages()[0].blocks[static_cast<size_t>(stale_block)];
    stale.day_number = 15000;
    stale.status = 'U';
    stale.subject = "stale";
    files
        ["TV01"
         "0001"
         ".FLD"] = stale.Encode();
    Write(files);

    EXPECT_EQ(Run(),
              "No free records\n"
              "\n" +
                  Name40("a") + "  1  corrupt\n" + Name40("b") +
                  "    1 /    1\n"
                  "\n"
                  "Checking for unused clusters\n"
                  "\n"
                  "Tidying up internal free space of 0K, 1K in use.\n");
    EXPECT_EQ(EntryOf("0001", 0).status, 'Z');
    EXPECT_EQ(EntryOf("0002", 0).status, 'U');
    // Not a byte of the message file may change: nothing becomes free, and the stale entry adds
    // nothing to any refCount.
    EXPECT_EQ(Read("TV01.MSG"), files["TV01.MSG"]);
  }
}

// The same with the stale entry's block before the message's head, and
// zeros where a head would hold its last field: a position a head could
// never name there claims nothing, so the whole message still goes first.
TEST_F(HealthCheckTest, AStaleEntryWhoseLastFieldReadsZeroClaimsNothing) {
  DatabaseBuilder b;
  b.AddFolder("a", "0001");
  b.AddFolder("b", "0002");
  b.Store(TextOf(700, 1), 1, 'U');  // three blocks, for the sizes of the files
  Files files = b.Build();
  // The head at 769 chains to 257 and then 513; the text of block 257
  // begins with four zero bytes.
  files["TV01.MSG"] = HeaderBlock(0, 0, 0) + NextBlockBytes(513, std::string(4, '\0') + TextOf(248, 2)) +
                      NextBlockBytes(0, TextOf(200, 3)) + FirstBlock(257, 513, 712, 1, TextOf(242, 4));
  // Read as a head, block 257 chains to 513 and ends there, which looks sound. Its last field, at
  // bytes 4 to 7, falls on the text's four zeros, and that 0 is what tells it from the real head
  // at 769, whose last field names 513.
  files["TV010001.FLD"] = Entry(257, 15000, 'U', "stale");
  files["TV010002.FLD"] = Entry(769, 15000, 'U', "whole");
  Write(files);

  EXPECT_EQ(Run(),
            "No free records\n"
            "\n" +
                Name40("a") + "  1  corrupt\n" + Name40("b") +
                "    1 /    1\n"
                "\n"
                "Checking for unused clusters\n"
                "\n"
                "Tidying up internal free space of 0K, 1K in use.\n");
  EXPECT_EQ(EntryOf("0001", 0).status, 'Z');
  EXPECT_EQ(EntryOf("0002", 0).status, 'U');
  EXPECT_EQ(Read("TV01.MSG"), files["TV01.MSG"]);
}

TEST_F(HealthCheckTest, TheFreeListIsCheckedAndResetWhenCorrupt) {
  struct Case {
    const char* name;
    int32_t head, tail, bytes;
    bool corrupt;
  };
  // Blocks: 257 and 513 free (257 -> 513), 769 a message.
  const Case cases[] = {
      {"whole", 257, 513, 512, false},
      {"bytes without a head", 0, 0, 512, true},
      {"tail not reached", 257, 769, 512, true},
      {"head off a block boundary", 258, 513, 512, true},
      {"head in the header", 1, 513, 512, true},
      // Freeing a message whose last block holds no text counts a block
      // less than it frees: a list longer than freeBytes is whole.
      {"bytes short of the tail", 257, 513, 256, false},
  };
  // The stored chain is 257, 513, end. A tail of 769 is therefore never met, and 258 is one byte
  // off a block start. In the last case the walk finds 512 bytes where the header says 256, which
  // is accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseBuilder b;
    b.AddFolder("x", "0001");
    b.StoreFree(2);
    const int m = b.Store(TextOf(10, 1), 1, 'U');
    b.File("0001", m, 'U', "m");
    Files files = b.Build();
    PutLe32(files["TV01.MSG"].data(), c.head);
    PutLe32(files["TV01.MSG"].data() + 4, c.tail);
    PutLe32(files["TV01.MSG"].data() + 8, c.bytes);
    Write(files);
    const std::string transcript = Run();
    // Each case has a freeBytes other than 0, and that alone brings the line with the amount in
    // place of "No free records", even where the head is 0. Both 256 and 512 bytes show as 0 K.
    const std::string expected_head = std::string("Internal Free space =  0 K\n") +
                                      (c.corrupt ? ">> Free space is corrupt\n" : "") + "\n" +
                                      Name40("x") + "    1 /    1\n\nChecking for unused clusters";
    // Only the start of the report is compared, which leaves open whether lost bytes are printed
    // after "unused clusters".
    EXPECT_EQ(transcript.substr(0, expected_head.size()), expected_head) << transcript;
    // Corrupt or not, the list is rebuilt from the same two blocks.
    const std::string msg = Read("TV01.MSG");
    EXPECT_EQ(GetLe32(msg.data()), 257);
    EXPECT_EQ(GetLe32(msg.data() + 4), 513);
    EXPECT_EQ(GetLe32(msg.data() + 8), 512);
    // Offset 256 is the next field of the block at 257, and offset 512 that of the block at 513,
    // which ends the list.
    EXPECT_EQ(GetLe32(msg.data() + 256), 513);
    EXPECT_EQ(GetLe32(msg.data() + 512), 0);
  }
}

TEST_F(HealthCheckTest, AnEntryOnTheFreeListIsBroken) {
  DatabaseBuilder b;
  b.AddFolder("x", "0001");
  const int m = b.Store(TextOf(10, 1), 1, 'U');
  b.File("0001", m, 'U', "m");
  Files files = b.Build();
  // The header now names the message's only block as the whole free list. That list is sound in
  // itself, with one block, a next of 0 and 256 bytes, so the clash is settled against the entry.
  PutLe32(files["TV01.MSG"].data(), 257);
  PutLe32(files["TV01.MSG"].data() + 4, 257);
  PutLe32(files["TV01.MSG"].data() + 8, 256);
  Write(files);
  EXPECT_NE(Run().find(Name40("x") + "  1  corrupt\n"), std::string::npos);
  EXPECT_EQ(EntryOf("0001", 0).status, 'Z');
}

TEST_F(HealthCheckTest, AnEmptyMessageFileBreaksEveryEntryAndGetsAHeader) {
  DatabaseBuilder b;
  b.AddFolder("x", "0001");
  const int m = b.Store(TextOf(10, 1), 1, 'U');
  b.File("0001", m, 'U', "m");
  b.File("0001", m, 'R', "m");
  Files files = b.Build();
  // Both entries name the same start, and each is counted as broken on its own. With no blocks in
  // the file there are no lost bytes to report.
  files["TV01.MSG"].clear();
  Write(files);
  EXPECT_EQ(Run(),
            "No free records\n"
            "\n" +
                Name40("x") + "  2  corrupt\n"
                "\n"
                "Checking for unused clusters\n"
                "\n"
                "Tidying up internal free space of 0K, 0K in use.\n");
  // The new header block is all zeros: no head, no tail and no free bytes.
  EXPECT_EQ(Read("TV01.MSG"), std::string(256, '\0'));
  EXPECT_EQ(RecordOf(0).message_count, 0);
}

TEST_F(HealthCheckTest, RefCountsBecomeTheNumberOfHealthyEntries) {
  DatabaseBuilder b;
  b.AddFolder("a", "0001");
  b.AddFolder("b", "0002");
  const int shared = b.Store(TextOf(300, 1), 1, 'U');  // listed twice, counted once
  // The stored refCounts cover the ways to be wrong: 1 is too low for the shared message, 30000 is
  // far too high and 0 is too low for a listed one. The last message's 2 is already right.
  const int alone = b.Store(TextOf(30, 2), 30000, 'U');
  const int zero = b.Store(TextOf(30, 3), 0, 'U');
  const int right = b.Store(TextOf(30, 4), 2, 'U');
  b.File("0001", shared, 'U', "s");
  b.File("0002", shared, 'R', "s");
  b.File("0001", alone, 'U', "a");
  b.File("0001", zero, 'U', "z");
  b.File("0001", right, 'U', "r");
  b.File("0002", right, 'Z', "r");  // a Z entry does not count
  b.File("0002", right, 'U', "r");
  Files files = b.Build();
  Write(files);
  Run();
  EXPECT_EQ(RefCountAt(b.messages()[0].blocks[0]), 2);
  EXPECT_EQ(RefCountAt(b.messages()[1].blocks[0]), 1);
  EXPECT_EQ(RefCountAt(b.messages()[2].blocks[0]), 1);
  EXPECT_EQ(RefCountAt(b.messages()[3].blocks[0]), 2);
  // Only the refCount fields changed.
  std::string msg = Read("TV01.MSG");
  // The old refCounts are put back into the new bytes, so the comparison of the whole file fails
  // if anything besides these four fields was touched.
  for (int m = 0; m < 4; ++m) {
    const size_t at = static_cast<size_t>(b.messages()[static_cast<size_t>(m)].blocks[0] - 1 + 12);
    msg.replace(at, 2, files["TV01.MSG"].substr(at, 2));
  }
  EXPECT_EQ(msg, files["TV01.MSG"]);
}

TEST_F(HealthCheckTest, FoldersBeyondTheTableAreFollowedAndReportedButKeepTheirCounts) {
  DatabaseBuilder b;
  // Numbers run one ahead of names, so the last folder is g250 with number 0251, and its record
  // has index 250.
  for (int i = 0; i < 251; ++i) {
    char name[16], number[8];
    std::snprintf(name, sizeof name, "g%03d", i);
    std::snprintf(number, sizeof number, "%04d", i + 1);
    b.AddFolder(name, number);
  }
  const int kept = b.Store(TextOf(500, 1), 1, 'U');
  const int listed = b.Store(TextOf(20, 2), 1, 'U');
  b.File("0251", kept, 'U', "kept");
  b.File("0001", listed, 'U', "listed");
  Files files = b.Build();
  FolderEntry far;
  far.message_pos = 99999;
  far.subject = "far";
  files["TV01" "0251" ".FLD"] += far.Encode();
  // The count lies 56 bytes into a 66-byte record, here at 250 * 66 + 56 = 16556. The folder has
  // two entries, one of them healthy, so a 7 that is still there after the run was not recounted.
  PutLe32(files["TV01.SYS"].data() + 250 * 66 + 56, 7);  // messageCount as stored
  Write(files);
  const std::string transcript = Run();
  EXPECT_NE(transcript.find(Name40("g250") + "    1 /    1  1  corrupt\n"), std::string::npos) << transcript;
  // If this folder's chains were not followed, the three blocks of its 500-byte message would be
  // taken for unused and freed.
  EXPECT_EQ(transcript.find("lost bytes"), std::string::npos) << transcript;
  EXPECT_EQ(EntryOf("0251", 0).status, 'U');
  EXPECT_EQ(EntryOf("0251", 1).status, 'Z');
  EXPECT_EQ(RecordOf(250).message_count, 7);
  EXPECT_EQ(Read("TV01.SYS").size(), 251 * FolderRecord::kSize);
  EXPECT_EQ(GetLe32(Read("TV01.MSG").data()), 0);  // nothing became free
}

TEST_F(HealthCheckTest, AFolderNumberThatNamesNoFileIsSkipped) {
  DatabaseBuilder b;
  b.AddFolder("bad", "0001");
  b.AddFolder("good", "0002");
  const int m = b.Store(TextOf(20, 1), 1, 'U');
  b.File("0002", m, 'U', "m");
  Files files = b.Build();
  // Bytes 52 to 55 of a record hold the folder number. These four characters include a path
  // separator, so a file name built from them would point outside the database's own names.
  files["TV01.SYS"].replace(52, 4, "..\\X");
  files.erase("TV01" "0001" ".FLD");
  Write(files);
  const std::string transcript = Run();
  EXPECT_NE(transcript.find(Name40("bad") + " skipped: bad folder number\n" + Name40("good") + "    1 /    1\n"),
            std::string::npos)
      << transcript;
  // The directories are listed to show that the bad number created nothing: the root holds just
  // the two folders, and the one folder file is that of the good folder.
  FakePlatform platform(dir.path());
  std::vector<DirEntry> entries;
  ASSERT_EQ(platform.List("C:\\*.*", kAttrDirectory, &entries), 0);
  for (const DirEntry& e : entries) EXPECT_TRUE(e.name == "DB" || e.name == "TMP") << e.name;
  ASSERT_EQ(platform.List("C:\\DB\\*.FLD", 0, &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "TV010002.FLD");
}

// A count has a field of four digits, so 9999 is the largest that fits. With 10000 the number is
// printed in full behind a percent sign, which makes the line longer instead of cutting digits
// off.
TEST_F(HealthCheckTest, CountsTooWideForTheirFieldArePrintedWhole) {
  DatabaseBuilder b;
  b.AddFolder("big", "0001");
  const int m = b.Store(TextOf(20, 1), 10000, 'U');
  for (int i = 0; i < 10000; ++i) b.File("0001", m, 'U', "m");
  Write(b.Build());
  EXPECT_NE(Run().find(Name40("big") + " %10000 / %10000\n"), std::string::npos);
  EXPECT_EQ(RecordOf(0).message_count, 10000);
}

TEST_F(HealthCheckTest, PartialRecordsStayAndAPartialLastBlockBecomesAWholeFreeBlock) {
  DatabaseBuilder b;
  b.AddFolder("x", "0001");
  const int m = b.Store(TextOf(20, 1), 1, 'U');
  b.File("0001", m, 'U', "m");
  Files files = b.Build();
  // The header and one message make 512 bytes, and the tail brings the file to 612. The block
  // begun at 513 is filled up to 256 bytes, so the file ends at 768, and the whole block counts as
  // lost, not just the 100 bytes.
  files["TV01.MSG"] += std::string(100, 'q');
  files["TV01" "0001" ".FLD"] += std::string(40, 'r');
  files["TV01.SYS"] += std::string(30, 's');
  Write(files);
  EXPECT_EQ(Run(),
            "No free records\n"
            "\n" +
                Name40("x") + "    1 /    1\n"
                "\n"
                "Checking for unused clusters  256  lost bytes\n"
                "\n"
                "Tidying up internal free space of 0K, 0K in use.\n");
  const std::string msg = Read("TV01.MSG");
  ASSERT_EQ(msg.size(), 768u);
  EXPECT_EQ(msg.substr(256, 256), files["TV01.MSG"].substr(256, 256));
  // The completed block is the only free one, so it is both head and tail, and its own next field
  // is 0.
  EXPECT_EQ(GetLe32(msg.data()), 513);
  EXPECT_EQ(GetLe32(msg.data() + 4), 513);
  EXPECT_EQ(GetLe32(msg.data() + 8), 256);
  EXPECT_EQ(GetLe32(msg.data() + 512), 0);
  EXPECT_EQ(Read("TV01" "0001" ".FLD"), files["TV01" "0001" ".FLD"]);
  // The line must end right after "clusters" this time: the block is on the free list now and no
  // longer lost.
  EXPECT_NE(Run().find("Checking for unused clusters\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
