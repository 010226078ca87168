// The message-ID index: duplicates, pending marks, and the file it writes.
#include "database/id_index.h"

#include <gtest/gtest.h>

#include <string>

#include "database/database_test_fixture.h"

namespace tarvo {
namespace {

class IdIndexTest : public DatabaseTest {
 protected:
  IdIndexTest() { settings.history = 3; }
  std::string Ids() { return ReadFile("TV01.IDS"); }
};

TEST_F(IdIndexTest, KeepsTheNewestIds) {
  IdIndex ids(program, settings);
  ids.Load("01");  // no file: an empty index
  for (const char* id : {"a", "b", "c", "d"}) EXPECT_EQ(ids.Lookup(id), 0);
  ids.Save("01");
  EXPECT_EQ(Ids(), " b\r\n c\r\n d\r\n");
}

TEST_F(IdIndexTest, PendingIdsThatFellOutComeFirst) {
  WriteFile("TV01.IDS", "Ga\r\n");
  IdIndex ids(program, settings);
  ids.Load("01");
  for (const char* id : {"b", "c", "d"}) ids.Lookup(id);
  ids.Save("01");
  EXPECT_EQ(Ids(), "Ga\r\n b\r\n c\r\n d\r\n");
}

TEST_F(IdIndexTest, DuplicatesAndPendingArrivals) {
  WriteFile("TV01.IDS", " <one@x>\r\nG<two@x>\r\n");
  IdIndex ids(program, settings);
  ids.Load("01");
  EXPECT_EQ(ids.Lookup("<one@x>"), 1);
  EXPECT_EQ(ids.Lookup("<two@x>"), 0);  // pending: arrives, mark cleared
  EXPECT_EQ(ids.Lookup("<two@x>"), 1);
  EXPECT_EQ(ids.Lookup("<new@x>"), 0);
  EXPECT_EQ(ids.Lookup("<new@x>"), 1);
  EXPECT_EQ(ids.Lookup("<ONE@x>"), 0);  // case matters
  EXPECT_EQ(ids.Lookup(""), 0);         // an empty ID does nothing
  EXPECT_EQ(ids.MarkPending("<one@x>"), 1);
  EXPECT_EQ(ids.MarkPending("<three@x>"), 0);
  EXPECT_EQ(ids.Lookup("<three@x>"), 0);
  EXPECT_EQ(ids.next_node(), 6u);
  settings.history = 100;
  ids.Save("01");
  EXPECT_EQ(Ids(), "G<one@x>\r\n <two@x>\r\n <new@x>\r\n <ONE@x>\r\n <three@x>\r\n");
}

TEST_F(IdIndexTest, AFailedSaveKeepsTheOldList) {
  WriteFile("TV01.IDS", " a\r\n b\r\n");
  IdIndex ids(program, settings);
  ids.Load("01");
  ids.Lookup("c");
  platform.FailCall(1, failure::kDiskFull, /*persistent=*/true, CallKind::kWrite);
  EXPECT_THROW(ids.Save("01"), Failure);
  EXPECT_EQ(Ids(), " a\r\n b\r\n");
  EXPECT_FALSE(Exists("TV01.IDN"));  // no half-written list is left behind
  platform.ClearFaults();
  program.files.CloseAllQuietly();
  ids.Save("01");
  EXPECT_EQ(Ids(), " a\r\n b\r\n c\r\n");
  EXPECT_FALSE(Exists("TV01.IDN"));
}

TEST_F(IdIndexTest, SaveCommittedWritesTheListAsAtTheCheckpoint) {
  settings.history = 10;
  WriteFile("TV01.IDS", "G<p1>\r\nG<p2>\r\n");
  IdIndex ids(program, settings);
  ids.Load("01");
  EXPECT_EQ(ids.Lookup("<a>"), 0);
  EXPECT_EQ(ids.Lookup("<p1>"), 0);  // a pending ID arrives before the commit
  ids.Checkpoint();
  EXPECT_EQ(ids.Lookup("<b>"), 0);   // after it: not committed
  EXPECT_EQ(ids.Lookup("<p2>"), 0);  // nor is this arrival
  ids.SaveCommitted("01");
  EXPECT_EQ(Ids(), " <p1>\r\nG<p2>\r\n <a>\r\n");
  // The index itself is unchanged by the save.
  ids.Save("01");
  EXPECT_EQ(Ids(), " <p1>\r\n <p2>\r\n <a>\r\n <b>\r\n");
}

// A checkpoint marked at one commit and made at a later one: until it is
// made, SaveCommitted writes the list as at the checkpoint before; once
// made, as at the mark, arrivals after the mark still pending in it.
TEST_F(IdIndexTest, CheckpointMadeLaterIsTheListAsAtItsMark) {
  settings.history = 10;
  WriteFile("TV01.IDS", "G<p1>\r\nG<p2>\r\nG<p3>\r\n");
  IdIndex ids(program, settings);
  ids.Load("01");
  EXPECT_EQ(ids.MarkPending("<q>"), 0);  // a pending ID of the run
  EXPECT_EQ(ids.Lookup("<p1>"), 0);      // arrivals before the mark
  EXPECT_EQ(ids.Lookup("<a>"), 0);
  ids.MarkCheckpoint();
  EXPECT_EQ(ids.Lookup("<p2>"), 0);  // arrivals after it
  EXPECT_EQ(ids.Lookup("<q>"), 0);
  EXPECT_EQ(ids.Lookup("<b>"), 0);
  ids.SaveCommitted("01");  // the checkpoint of the load
  EXPECT_EQ(Ids(), "G<p1>\r\nG<p2>\r\nG<p3>\r\n");
  ids.CheckpointAtMark();
  ids.SaveCommitted("01");
  EXPECT_EQ(Ids(), " <p1>\r\nG<p2>\r\nG<p3>\r\nG<q>\r\n <a>\r\n");
  ids.Save("01");
  EXPECT_EQ(Ids(), " <p1>\r\n <p2>\r\nG<p3>\r\n <q>\r\n <a>\r\n <b>\r\n");
}

TEST_F(IdIndexTest, KeysAreTheFirst50BytesBlankPadded) {
  const std::string long_id = std::string(50, 'k');
  IdIndex ids(program, settings);
  ids.Load("01");
  EXPECT_EQ(ids.Lookup(long_id + "first"), 0);
  EXPECT_EQ(ids.Lookup(long_id + "second"), 1);
  EXPECT_EQ(ids.Lookup("<x> "), 0);
  EXPECT_EQ(ids.Lookup("<x>"), 1);     // trailing blanks are padding
  EXPECT_EQ(ids.Lookup("<x>\t"), 0);   // other bytes are not
  EXPECT_EQ(ids.Lookup("   "), 1);     // the root's blank key
  ids.Save("01");
  EXPECT_EQ(Ids(), " " + long_id + "\r\n <x>\r\n <x>\t\r\n");
}

TEST_F(IdIndexTest, LoadSkipsOtherMarksAndEmptyLinesAddNothing) {
  WriteFile("TV01.IDS", " a\r\n\r\nXb\r\n c\nG\r\nGd");
  settings.history = 100;
  IdIndex ids(program, settings);
  ids.Load("01");
  EXPECT_EQ(ids.next_node(), 4u);  // root, a, c, d
  EXPECT_EQ(ids.Lookup("b"), 0);
  EXPECT_EQ(ids.Lookup("d"), 0);   // pending from the file
  ids.Save("01");
  EXPECT_EQ(Ids(), " a\r\n c\r\n d\r\n b\r\n");
}

// A line of 10 MB is one line: its key is its first 50 bytes after the
// mark, and the rest is skipped without being held.
TEST_F(IdIndexTest, HugeLinesAreOneLineEach) {
  std::string huge = " <huge@x>" + std::string(10 * 1024 * 1024, 'z');
  WriteFile("TV01.IDS", huge + "\r\n <after@x>\r\n" + huge.substr(0, 60) + "\r\n");
  settings.history = 100;
  IdIndex ids(program, settings);
  ids.Load("01");
  EXPECT_EQ(ids.next_node(), 3u);  // the two huge lines share their key
  EXPECT_EQ(ids.Lookup("<after@x>"), 1);
  ids.Save("01");
  EXPECT_EQ(Ids(), " " + huge.substr(1, 50) + "\r\n <after@x>\r\n");
}

// Many IDs arriving in sorted order (the case that made the DOS tree a
// list): every answer and the written file as for any other order.
TEST_F(IdIndexTest, ManySortedIdsKeepTheirOrderInTheFile) {
  settings.history = 2500;
  IdIndex ids(program, settings);
  ids.Load("01");
  std::string expected;
  for (int i = 1; i <= 5000; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "<%06d@x>", i);
    ASSERT_EQ(ids.Lookup(id), 0);
    if (i > 2500) expected += std::string(" ") + id + "\r\n";
  }
  EXPECT_EQ(ids.Lookup("<000001@x>"), 1);
  EXPECT_EQ(ids.Lookup("<005000@x>"), 1);
  ids.Save("01");
  EXPECT_EQ(Ids(), expected);
  // Reloading the written file and saving again changes nothing.
  ids.End();
  EXPECT_EQ(ids.next_node(), 1u);
  ids.Load("01");
  EXPECT_EQ(ids.next_node(), 2501u);
  ids.Save("01");
  EXPECT_EQ(Ids(), expected);
}

}  // namespace
}  // namespace tarvo
