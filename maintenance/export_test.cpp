/*
 * Runs Export over small databases built in a scratch directory and compares the batches, the
 * screen lines and the files left behind with exact expectations. A test first adds messages to
 * the builder, which returns each one's position in TV<nn>.MSG, then lists those positions with a
 * status in folders, and only then writes the database and runs the export. The status given to
 * the builder and the one in the folder entry may differ on purpose, because the exported status
 * comes from both. Damaged chains, bad positions and refused runs are built the same way.
 */
#include "maintenance/export.h"

#include <gtest/gtest.h>

#include <fstream>

#include "maintenance/export_test_fixture.h"

namespace tarvo::export_test {
namespace {

// Adds nothing to the fixture but a suite name. GoogleTest builds a new object for each test, so
// messages and platform carry nothing over from one test to the next.
class ExportTest : public ExportFixture {};

TEST_F(ExportTest, WritesEachLiveMessageOnceWithItsEffectiveStatus) {
  const std::string small = TextOf(100, 'a');   // one block
  const std::string three = TextOf(500, 'b');   // blocks of 242, 252 and 6 bytes
  const std::string shared = TextOf(300, 'c');  // in both folders
  const int32_t p_small = messages.Add(small, 1, 'U');
  const int32_t p_three = messages.Add(three, 1, 'R');
  const int32_t p_shared = messages.Add(shared, 2, 'U');
  // From here on the builder's status and the folder entry's disagree: R or D given here wins over
  // an entry's U, while an entry's K wins over U.
  const int32_t p_read_in_hist = messages.Add(TextOf(50, 'd'), 1, 'R');
  const int32_t p_deleted_in_hist = messages.Add(TextOf(50, 'e'), 1, 'D');
  const int32_t p_kept = messages.Add(TextOf(60, 'f'), 1, 'U');
  const int32_t p_no_hist = messages.Add(TextOf(70, 'g'), 1, ' ');
  const int32_t p_gone = messages.Add(TextOf(70, 'h'), 1, 'U');
  // Alpha has eleven entries: two unread, three counted as read (Kept counts there too) and six
  // skipped. The six are the message deleted by its builder status, the three p_gone entries, and
  // 999999 and 258, which are not of the form 256k + 1. In beta the shared message is skipped
  // because alpha already wrote it.
  WriteDatabase({
      {"alpha",
       {{p_small, 'U'}, {p_three, 'R'}, {p_shared, 'U'}, {p_read_in_hist, 'U'}, {p_deleted_in_hist, 'U'},
        {p_kept, 'K'}, {p_gone, 'D'}, {p_gone, 'd'}, {p_gone, 'Z'}, {999999, 'U'}, {258, 'U'}}},
      {"beta", {{p_shared, 'R'}, {p_no_hist, 'U'}}},
  });
  const auto before = DatabaseFiles();

  ASSERT_TRUE(Run());

  EXPECT_EQ(File("EXPORT.TXT"), Article("Status: Unread", small) + Article("Status: Read", three) +
                                    Article("Status: Unread", shared) + Article("Status: Read", TextOf(50, 'd')) +
                                    Article("Status: Kept", TextOf(60, 'f')) +
                                    Article("Status: Unread", TextOf(70, 'g')));
  // The count covers the status line with its LF as well as the text: 15 + 100 = 115 here, and 13
  // + 500 = 513 below.
  EXPECT_NE(File("EXPORT.TXT").find("#! rnews 0115\nStatus: Unread\n"), std::string::npos);
  EXPECT_NE(File("EXPORT.TXT").find("#! rnews 0513\nStatus: Read\n"), std::string::npos);
  const std::string screen = platform.Transcript();
  EXPECT_EQ(screen,
            std::string(29, ' ') + "EXPORT\n\n" +
                "alpha" + std::string(35, ' ') + " Read=   3, Unread=   2, Skip=   6\n" +
                "beta" + std::string(36, ' ') + " Read=   0, Unread=   1, Skip=   1\n");
  EXPECT_EQ(DatabaseFiles(), before);
  EXPECT_EQ(OutputDirectoryFiles(), std::vector<std::string>{"EXPORT.TXT"});
}

TEST_F(ExportTest, TwoOutputsSplitUnreadFromTheRest) {
  const int32_t u = messages.Add(TextOf(80, 'u'), 1, 'U');
  const int32_t r = messages.Add(TextOf(90, 'r'), 1, 'R');
  const int32_t k = messages.Add(TextOf(95, 'k'), 1, 'K');
  // The entry for r says U but the message was added as R, so the split must follow the effective
  // status and not the entry's own.
  WriteDatabase({{"g", {{u, 'U'}, {r, 'U'}, {k, 'K'}}}});

  ASSERT_TRUE(Run("EXPORT.RD", "EXPORT.URD"));

  EXPECT_EQ(File("EXPORT.URD"), Article("Status: Unread", TextOf(80, 'u')));
  EXPECT_EQ(File("EXPORT.RD"), Article("Status: Read", TextOf(90, 'r')) + Article("Status: Kept", TextOf(95, 'k')));
  EXPECT_FALSE(dir.Exists("EXPORT.TXT"));
}

TEST_F(ExportTest, SpaceCheckComparesTheEstimateWithTheOutputsFreeSpace) {
  // 20 blocks of which 5 are free: (5120 - 1280) x 1.1 = 4224 bytes.
  for (int i = 0; i < 19; ++i) messages.Add(TextOf(10, 'x'));
  messages.SetFreeBytes(1280);
  WriteDatabase({{"g", {{257, 'U'}}}});
  // The middle case is one byte short of the estimate, so the pair 4224 and 4223 pins the
  // comparison as "at least", in bytes.
  struct Case {
    uint64_t free;
    bool goes;
  } cases[] = {{4224, true}, {4223, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    dir.Write("EXPORT.TXT", "the last good export");
    FakePlatform p(dir.path());
    p.SetFreeSpace(c.free);
    // The refusal waits for a key after its warning; this supplies it.
    p.SetKeys("k");
    Program program(p);
    EXPECT_EQ(Export(program, settings, "01", "EXPORT.TXT", ""), c.goes);
    program.files.CloseAll();
    if (c.goes) {
      EXPECT_EQ(File("EXPORT.TXT"), Article("Status: Unread", TextOf(10, 'x')));
      continue;
    }
    EXPECT_EQ(File("EXPORT.TXT"), "the last good export");
    EXPECT_EQ(OutputDirectoryFiles(), std::vector<std::string>{"EXPORT.TXT"});
    // Sizes are rounded to the nearest K, so 4223 free prints as 4 K, the same as the estimate,
    // although the export is refused.
    EXPECT_EQ(p.Transcript(), std::string(29, ' ') + "EXPORT\n\n\n" +
                                  "WARNING: Insufficient disk space. Estimated  4 K actual is " +
                                  std::to_string((c.free + 512) / 1024) + " K\n\nPress any Key....\n");
  }
}

// Damaged chains: the walk writes at most size bytes, follows only block
// positions inside the file, and stops at a block it met already.
TEST_F(ExportTest, DamagedChainsAreWalkedWithinBounds) {
  const std::string t1 = TextOf(242, '1');
  const std::string t2 = TextOf(252, '2');
  struct Case {
    const char* what;
    int32_t next;      // the first block's next
    int32_t size;      // its size
    int32_t next2;     // the second block's next
    std::string text;  // what is exported
  } cases[] = {
      {"loop back to the first block", 257 + 256, 100000, 257, t1 + t2},
      {"loop onto itself", 257 + 256, 100000, 257 + 256, t1 + t2},
      {"next inside a block", 257 + 256, 100000, 257 + 300, t1 + t2},
      {"next beyond the file", 999999 * 256 + 1, 100000, 0, t1},
      {"next into the header block", 1, 100000, 0, t1},
      {"size cuts the chain short", 257 + 256, 256 + 10, 0, t1 + t2.substr(0, 10)},
      {"negative size", 257 + 256, -5, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new builder for each case puts the first block at 257 and the second at 513 again, which
    // the next values in the table rely on.
    messages = MessageFileBuilder();
    const int32_t first = messages.AddBlock(FirstBlock(c.next, 0, c.size, 1, t1));
    messages.AddBlock(NextBlockBytes(c.next2, t2));
    WriteDatabase({{"g", {{first, 'U'}}}});
    ASSERT_TRUE(Run());
    EXPECT_EQ(File("EXPORT.TXT"), Article("Status: Unread", c.text));
  }
}

TEST_F(ExportTest, EntriesThatNameNoBlockAreSkipped) {
  const int32_t good = messages.Add(TextOf(20, 'g'));
  const int32_t length = static_cast<int32_t>(messages.msg().size());
  messages.msg().append(100, ' ');  // a partial block at the end
  // Each bad entry fails for its own reason: 0, 258 and 1 << 30 are not block starts, 1 is the
  // header block, -255 is aligned but negative, and length + 1 starts the partial block, which is
  // not wholly inside the file. The good entry comes last, so a skip must not end the folder.
  WriteDatabase({{"g", {{0, 'U'}, {1, 'U'}, {-255, 'U'}, {258, 'U'}, {length + 1, 'U'}, {1 << 30, 'R'}, {good, 'U'}}}});
  ASSERT_TRUE(Run());
  EXPECT_EQ(File("EXPORT.TXT"), Article("Status: Unread", TextOf(20, 'g')));
  EXPECT_NE(platform.Transcript().find("Read=   0, Unread=   1, Skip=   6"), std::string::npos);
}

TEST_F(ExportTest, ALongMessageIsWrittenWhole) {
  // The text fills 12484 blocks, more than the 4096 one read may take, so the reader's buffer is
  // also refilled in the middle of the message.
  const std::string text = TextOf(3 << 20, 'L');  // beyond the gathering buffer
  const int32_t pos = messages.Add(text, 1, 'R');
  WriteDatabase({{"g", {{pos, 'U'}}}});
  ASSERT_TRUE(Run());
  EXPECT_EQ(File("EXPORT.TXT"), Article("Status: Read", text));
}

TEST_F(ExportTest, FoldersBeyondTheTableAreExportedAfterIt) {
  std::vector<FolderSpec> folders;
  for (int i = 1; i <= 252; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%03d", i);
    folders.push_back({name, {}});
  }
  const int32_t first = messages.Add(TextOf(30, 'f'));
  const int32_t beyond = messages.Add(TextOf(40, 'b'), 1, 'K');
  const int32_t last = messages.Add(TextOf(50, 'l'));
  folders[0].entries = {{first, 'U'}};
  // Names count from 1, so indexes 250 and 251 are g251 and g252. K from the builder wins over the
  // entry's R.
  folders[250].entries = {{beyond, 'R'}};
  folders[251].entries = {{last, 'U'}};
  WriteDatabase(folders);
  ASSERT_TRUE(Run());
  EXPECT_EQ(File("EXPORT.TXT"), Article("Status: Unread", TextOf(30, 'f')) + Article("Status: Kept", TextOf(40, 'b')) +
                                    Article("Status: Unread", TextOf(50, 'l')));
  const std::string screen = platform.Transcript();
  EXPECT_NE(screen.find("g251" + std::string(36, ' ') + " Read=   1, Unread=   0, Skip=   0\n"
                        "g252" + std::string(36, ' ') + " Read=   0, Unread=   1, Skip=   0\n"),
            std::string::npos)
      << screen;
}

TEST_F(ExportTest, CountsTooWideForTheirFieldArePrintedWhole) {
  const int32_t pos = messages.Add(TextOf(20, 'x'), 1, 'D');
  // One deleted message listed 12345 times makes every entry a skip. The count field is four wide,
  // so five digits overflow it and are printed after a '%'.
  std::vector<std::pair<int32_t, char>> entries(12345, {pos, 'U'});
  WriteDatabase({{"big", entries}});
  ASSERT_TRUE(Run());
  EXPECT_NE(platform.Transcript().find("Read=   0, Unread=   0, Skip=%12345"), std::string::npos);
}

TEST_F(ExportTest, AFolderNumberThatNamesNoFolderFileIsNotRead) {
  const int32_t pos = messages.Add(TextOf(20, 'x'));
  WriteDatabase({{"g", {{pos, 'U'}}}});
  std::string sys = File("NEWS/TV01.SYS");
  // Overwrites the folder number with four other characters, so the record keeps its length and
  // only the number is bad. The run still succeeds, with an empty export.
  sys.replace(52, 4, "..\\.");
  dir.Write("NEWS/TV01.SYS", sys);
  ASSERT_TRUE(Run());
  EXPECT_EQ(File("EXPORT.TXT"), "");
  EXPECT_NE(platform.Transcript().find("skipped: bad folder number"), std::string::npos);
}

TEST_F(ExportTest, AMissingDatabaseExportsNothingAndCreatesNoMessageFile) {
  // With no database the run still returns true and leaves an empty batch; looking for the message
  // and history files must not create them.
  ASSERT_TRUE(Run());
  EXPECT_EQ(File("EXPORT.TXT"), "");
  EXPECT_FALSE(dir.Exists("NEWS/TV01.MSG"));
  EXPECT_FALSE(dir.Exists("NEWS/TV01.HST"));
}

TEST_F(ExportTest, TheSpaceEstimateIsComputedIn64Bits) {
  {
    // A sparse message file of 3 GiB and one block.
    std::ofstream msg(dir / "NEWS/TV01.MSG", std::ios::binary);
    msg << HeaderBlock(0, 0, 0);
    // Writing only the last byte makes the length 3 GiB + 256, beyond a signed 32-bit number,
    // without storing the gap where the file system supports sparse files. Times 1.1 that is about
    // 3543348300 bytes, or 3460301 K.
    msg.seekp((int64_t{3} << 30) + 255);
    msg.put('\0');
  }
  dir.Write("NEWS/TV01.SYS", Folder("g", "0001").Encode());
  platform.SetFreeSpace(uint64_t{1} << 30);
  EXPECT_FALSE(Run());
  EXPECT_NE(platform.Transcript().find("WARNING: Insufficient disk space. Estimated  3460301 K actual is 1048576 K\n"),
            std::string::npos)
      << platform.Transcript();
  EXPECT_FALSE(dir.Exists("EXPORT.TXT"));
}

}  // namespace
}  // namespace tarvo::export_test
