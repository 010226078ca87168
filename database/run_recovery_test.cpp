/*
 * Runs recovery on small databases with hand-built journals and compares the resulting files byte
 * for byte. The fixture writes the files first and takes their marks next; each test may then
 * alter start or commits before WriteJournal turns them into framed records. The last test needs
 * no database: it decodes a journal in memory to show how commits combine.
 */
#include "database/run_recovery.h"

#include <gtest/gtest.h>

#include "database/commit_journal.h"
#include "database/database_test_fixture.h"
#include "database/id_index.h"

namespace tarvo {
namespace {

// Each change is a command byte, a length byte and the key, so "<a1@x>" is stored as a blank, 6
// and its six characters. The single length byte limits a key to 255 characters.
std::string IdChanges(std::initializer_list<std::pair<char, std::string>> changes) {
  std::string bytes;
  for (const auto& [command, key] : changes) {
    bytes += command;
    bytes += static_cast<char>(key.size());
    bytes += key;
  }
  return bytes;
}

// A database that a run killed after its second commit left: two folders
// whose index files hold entries past the commit, an ID list without the
// run's IDs, old counts, and the journal.
class RunRecoveryTest : public DatabaseTest {
 protected:
  void SetUp() override {
    settings.history = 100;
    WriteFile("TV01.SYS", Records({Folder("alpha", "0001", 0, 1, 1), Folder("beta", "0002", 0, 0, 0)}));
    WriteFile("TV01.IDS", " <old@x>\r\n");
    // An entry takes 79 bytes, so this file has 237: the first 79 were there at the start, 158 are
    // committed, and the "torn" entry lies beyond.
    WriteFile("TV010001.FLD", Entry(257, 1, 'U', "old") + Entry(513, 1, 'U', "a1") + Entry(769, 1, 'U', "torn"));
    WriteFile("TV010002.FLD", Entry(513, 1, 'U', "a1") + Entry(1025, 1, 'U', "torn"));
    // TV010002.FLD is not listed, which means that it had no entries when the run began.
    start.lengths = {{"TV010001.FLD", 79}};
    // The marks must be taken after the files are written, or the journal would not fit the
    // database and recovery would discard it.
    start.table = MarkFile(platform, "C:\\TV01.SYS", true);
    start.ids = MarkFile(platform, "C:\\TV01.IDS", false);
    JournalCommit first;
    first.lengths = {{"TV010001.FLD", 158}, {"TV010002.FLD", 79}};
    // The key is the folder index, followed by messages and unread.
    first.counts = {{1, 2, 2}, {2, 1, 1}};
    first.id_changes = IdChanges({{' ', "<a1@x>"}});
    commits.push_back(first);
    JournalCommit second;  // an article filed nowhere new, its ID kept
    second.id_changes = IdChanges({{' ', "<a2@x>"}, {'G', "<later@x>"}});
    commits.push_back(second);
  }

  // The tail is appended as it is, without a frame, so a test can put part of a record after the
  // whole ones.
  void WriteJournal(std::string tail = "") {
    std::string bytes = FrameJournalRecord(EncodeJournalStart(start));
    for (const JournalCommit& c : commits) bytes += FrameJournalRecord(EncodeJournalCommit(c));
    WriteFile("TV01.JNL", bytes + tail);
  }

  JournalStart start;
  std::vector<JournalCommit> commits;
};

TEST_F(RunRecoveryTest, CutsBackToTheLastCommitAndSavesItsIdsAndCounts) {
  JournalCommit torn;
  torn.lengths = {{"TV010001.FLD", 237}};
  const std::string torn_record = FrameJournalRecord(EncodeJournalCommit(torn));
  // Without its last byte the third commit is not whole, so its length of 237 must not count and
  // 158 stands.
  WriteJournal(torn_record.substr(0, torn_record.size() - 1));
  RecoverInterruptedRun(program, settings, "01");

  EXPECT_EQ(ReadFile("TV010001.FLD"), Entry(257, 1, 'U', "old") + Entry(513, 1, 'U', "a1"));
  EXPECT_EQ(ReadFile("TV010002.FLD"), Entry(513, 1, 'U', "a1"));
  // The changes of both commits are added after the old entry in commit order, each with its
  // command as the mark.
  EXPECT_EQ(ReadFile("TV01.IDS"), " <old@x>\r\n <a1@x>\r\n <a2@x>\r\nG<later@x>\r\n");
  EXPECT_EQ(ReadFile("TV01.SYS"), Records({Folder("alpha", "0001", 0, 2, 2), Folder("beta", "0002", 0, 1, 1)}));
  EXPECT_FALSE(Exists("TV01.JNL"));
  EXPECT_EQ(platform.Transcript(), "Finishing the interrupted run recorded in C:\\TV01.JNL\n");

  // A second recovery from the same journal (one killed before it removed
  // the journal) changes nothing more.
  const std::string ids = ReadFile("TV01.IDS"), table = ReadFile("TV01.SYS");
  start.table = MarkFile(platform, "C:\\TV01.SYS", true);
  start.ids = MarkFile(platform, "C:\\TV01.IDS", false);
  // A last commit makes recovery skip the cutting and set the same IDs and counts again, so an ID
  // that is already present must not be added twice.
  commits.back().last = true;
  WriteJournal();
  RecoverInterruptedRun(program, settings, "01");
  EXPECT_EQ(ReadFile("TV01.IDS"), ids);
  EXPECT_EQ(ReadFile("TV01.SYS"), table);
  EXPECT_EQ(ReadFile("TV010001.FLD").size(), 158u);
}

TEST_F(RunRecoveryTest, AJournalThatNoLongerFitsIsRemovedUnused) {
  WriteJournal();
  // The table changes after its mark was taken, as if another program had written it.
  WriteFile("TV01.SYS", Records({Folder("alpha", "0001", 0, 3, 3), Folder("beta", "0002", 0, 2, 2)}));
  const std::string before = ReadFile("TV010001.FLD");
  RecoverInterruptedRun(program, settings, "01");
  EXPECT_EQ(ReadFile("TV010001.FLD"), before);
  EXPECT_EQ(ReadFile("TV01.IDS"), " <old@x>\r\n");
  EXPECT_FALSE(Exists("TV01.JNL"));
  EXPECT_NE(platform.Transcript().find("no longer fits the database; it is removed unused."), std::string::npos);
}

TEST_F(RunRecoveryTest, RunWithoutIdsGoesBackToItsStart) {
  start.keeps_ids = false;
  // The commits keep their lengths and counts, so the test shows that recovery ignores both when
  // no IDs are kept.
  for (JournalCommit& c : commits) c.id_changes.clear();
  WriteJournal();
  RecoverInterruptedRun(program, settings, "01");
  EXPECT_EQ(ReadFile("TV010001.FLD"), Entry(257, 1, 'U', "old"));
  // The file has no start length, so it is cut to nothing.
  EXPECT_EQ(ReadFile("TV010002.FLD"), "");
  EXPECT_EQ(ReadFile("TV01.SYS"), Records({Folder("alpha", "0001", 0, 1, 1), Folder("beta", "0002", 0, 0, 0)}));
}

TEST_F(RunRecoveryTest, DamagedJournalsNeverCrashAndNeverCutPastTheirWholeRecords) {
  WriteJournal();
  const std::string whole = ReadFile("TV01.JNL");
  const std::string fld1 = ReadFile("TV010001.FLD"), fld2 = ReadFile("TV010002.FLD");
  for (size_t cut = 0; cut < whole.size(); cut += 3) {
    for (bool flip : {false, true}) {
      std::string bytes = whole.substr(0, cut);
      // The flipped byte sits in the middle, so damage falls inside the journal and not only at
      // its cut end.
      if (flip && !bytes.empty()) bytes[bytes.size() / 2] ^= 0x5a;
      // An earlier round may have cut the folder files, so each round starts with full ones.
      WriteFile("TV010001.FLD", fld1);
      WriteFile("TV010002.FLD", fld2);
      WriteFile("TV01.JNL", bytes);
      const JournalContents contents = DecodeJournal(bytes);
      RecoverInterruptedRun(program, settings, "01");
      EXPECT_FALSE(Exists("TV01.JNL")) << cut;
      if (!contents.started) {
        EXPECT_EQ(ReadFile("TV010001.FLD"), fld1) << cut;
      }
      // 79 is the start length, the lowest point to which a cut may go.
      EXPECT_GE(ReadFile("TV010001.FLD").size(), 79u) << cut;
    }
  }
}

TEST(CommitJournalTest, RecordsFoldInOrderAndATornOneEndsTheJournal) {
  JournalStart start;
  start.lengths = {{"A.FLD", 10}, {"B.FLD", 20}};
  JournalCommit one, two;
  one.lengths = {{"A.FLD", 30}};
  one.counts = {{1, 5, 4}};
  one.id_changes = IdChanges({{' ', "<1@x>"}});
  two.last = true;
  two.lengths = {{"C.FLD", 79}};
  two.counts = {{1, 6, 5}, {3, 1, 1}};
  two.id_changes = IdChanges({{'G', "<2@x>"}});
  const std::string bytes = FrameJournalRecord(EncodeJournalStart(start)) +
                            FrameJournalRecord(EncodeJournalCommit(one)) + FrameJournalRecord(EncodeJournalCommit(two));
  JournalContents all = DecodeJournal(bytes);
  ASSERT_TRUE(all.started);
  EXPECT_EQ(all.commits, 2);
  EXPECT_TRUE(all.last);
  // A later length replaces an earlier one for the same name: A.FLD goes from 10 to 30, B.FLD
  // keeps its 20 from the start, and C.FLD is new. Counts merge by folder index in the same way,
  // while ID changes are joined in order.
  EXPECT_EQ(all.lengths, (FileLengths{{"A.FLD", 30}, {"B.FLD", 20}, {"C.FLD", 79}}));
  EXPECT_EQ(all.counts.at(1).messages, 6);
  EXPECT_EQ(all.counts.at(3).unread, 1);
  EXPECT_EQ(all.id_changes, one.id_changes + two.id_changes);

  // One missing byte drops the whole second commit, including its last flag, and leaves the first
  // untouched.
  JournalContents torn = DecodeJournal(bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(torn.commits, 1);
  EXPECT_FALSE(torn.last);
  EXPECT_EQ(torn.lengths.at("A.FLD"), 30u);
  EXPECT_EQ(torn.lengths.count("C.FLD"), 0u);
}

}  // namespace
}  // namespace tarvo
