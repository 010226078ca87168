// Storing articles: blocks, folder entries, history bytes, duplicates, junk,
// the 2 GiB limit of the format, and a disk that fills.
#include "database/message_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "common/datum.h"
#include "database/block_allocator.h"
#include "database/folder_table.h"
#include "database/free_message.h"
#include "database/history_map.h"
#include "database/id_index.h"
#include "database/database_test_fixture.h"

namespace tarvo {
namespace {

// The database routines of one run, opened as an importer opens them.
struct ImportRun {
  ImportRun(Program& program, const Settings& settings, MessageStoreOptions options = {})
      : folders(program, settings),
        ids(program, settings),
        history(program),
        store(program, settings, folders, ids, history, "01", options) {
    folders.LoadFolders("01");
    if (settings.history > 0) ids.Load("01");
    int number = program.files.Open("C:\\TV01.MSG", FileMode::kBinary, 256);
    msg = &program.files[number];
    store.Init(*msg);
    history.OpenGrow("C:\\TV01.HST", static_cast<int64_t>(msg->Length()));
  }
  // Stores one article handed over in pieces of at most piece bytes.
  int Store(const std::string& text, std::string_view groups, std::string_view id = "",
            char status = 'U', size_t piece = 80) {
    store.Start();
    for (size_t at = 0; at < text.size(); at += piece) store.Add(std::string_view(text).substr(at, piece));
    return store.End("Subject", groups, id, status);
  }

  FolderTable folders;
  IdIndex ids;
  HistoryMap history;
  MessageStore store;
  DosFile* msg = nullptr;
};

std::string Text(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

class MessageStoreTest : public DatabaseTest {
 protected:
  MessageStoreTest() {
    WriteFile("TV01.SYS", Records({Folder("a", "0001"), Folder("b", "0002"), Folder("c", "0003")}));
  }
  void Finish(ImportRun& run) {
    if (settings.history > 0) run.ids.Save("01");
    run.history.Close();
    program.files.CloseAll();
    run.folders.SaveFolders("01");
  }
  std::string Fld(int n) { return ReadFile("TV01000" + std::to_string(n) + ".FLD"); }
  int Today() { return DayNumber(1, 6, 2024); }
};

TEST_F(MessageStoreTest, ShortArticleIsOneBlockListedInEachFolder) {
  ImportRun run(program, settings);
  const std::string text = Text(100);
  EXPECT_EQ(run.Store(text, "a, c ,nothing", "<1@x>", 'R'), MessageStore::kFiled);
  Finish(run);
  EXPECT_EQ(ReadFile("TV01.MSG"), HeaderBlock(0, 0, 0) + FirstBlock(0, 257, 100, 2, text));
  EXPECT_EQ(Fld(1), Entry(257, Today(), 'R', "Subject"));
  EXPECT_EQ(Fld(3), Entry(257, Today(), 'R', "Subject"));
  EXPECT_FALSE(Exists("TV010002.FLD"));
  EXPECT_EQ(ReadFile("TV01.HST"), "R" + std::string(1023, ' '));
  EXPECT_EQ(ReadFile("TV01.SYS"), Records({Folder("a", "0001", 0, 1, 1), Folder("b", "0002"),
                                           Folder("c", "0003", 0, 1, 1)}));
}

TEST_F(MessageStoreTest, BlockSizesFollowTheText) {
  struct Case {
    size_t length;
    std::string blocks;  // expected from position 257 on
  } cases[] = {
      {242, FirstBlock(513, 513, 256, 1, Text(242)) + NextBlockBytes(0, "")},
      {600, FirstBlock(513, 769, 618, 1, Text(600)) + NextBlockBytes(769, Text(600).substr(242)) +
                NextBlockBytes(0, Text(600).substr(494))},
      {0, FirstBlock(0, 257, 0, 1, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::remove((dir / "TV01.MSG").c_str());
    std::remove((dir / "TV01.HST").c_str());
    ImportRun run(program, settings);
    EXPECT_EQ(run.Store(Text(c.length), "a", "", 'U', 7), MessageStore::kFiled);
    program.files.CloseAll();
    EXPECT_EQ(ReadFile("TV01.MSG"), HeaderBlock(0, 0, 0) + c.blocks);
  }
}

TEST_F(MessageStoreTest, PieceSizesDoNotChangeTheBlocks) {
  std::string first;
  for (size_t piece : {size_t{1}, size_t{242}, size_t{253}, size_t{5000}}) {
    SCOPED_TRACE(piece);
    std::remove((dir / "TV01.MSG").c_str());
    ImportRun run(program, settings);
    run.Store(Text(3000), "a", "", 'U', piece);
    program.files.CloseAll();
    if (first.empty()) first = ReadFile("TV01.MSG");
    EXPECT_EQ(ReadFile("TV01.MSG"), first);
  }
  EXPECT_EQ(first.size(), 256u * 13);
}

TEST_F(MessageStoreTest, LongArticleIsWrittenInPiecesWithTheSameBytes) {
  // More full blocks than the store holds in memory at once.
  const size_t blocks = 2 * 4096 + 10;
  const std::string text = Text(242 + 252 * (blocks - 2) + 100);
  ImportRun run(program, settings);
  EXPECT_EQ(run.Store(text, "a", "", 'U', 4000), MessageStore::kFiled);
  program.files.CloseAll();
  const int32_t last = static_cast<int32_t>(256 * blocks + 1);
  std::string expected = HeaderBlock(0, 0, 0) +
                         FirstBlock(513, last, static_cast<int32_t>(256 * (blocks - 1) + 100), 1, text.substr(0, 242));
  for (size_t k = 1; k < blocks; ++k) {
    const int32_t next = k + 1 < blocks ? static_cast<int32_t>(256 * (k + 1) + 257) : 0;
    expected += NextBlockBytes(next, text.substr(242 + 252 * (k - 1), 252));
  }
  EXPECT_EQ(ReadFile("TV01.MSG"), expected);
}

TEST_F(MessageStoreTest, CrossPostLimitStopsFiling) {
  settings.cross_post = 1;
  ImportRun run(program, settings);
  EXPECT_EQ(run.Store(Text(10), "a,b,c"), MessageStore::kFiled);
  settings.cross_post = 0;
  EXPECT_EQ(run.Store(Text(10), "c,b,a"), MessageStore::kFiled);
  Finish(run);
  EXPECT_EQ(ReadFile("TV01.MSG"),
            HeaderBlock(0, 0, 0) + FirstBlock(0, 257, 10, 2, Text(10)) + FirstBlock(0, 513, 10, 1, Text(10)));
  EXPECT_EQ(Fld(1), Entry(257, Today(), 'U', "Subject"));
  EXPECT_EQ(Fld(2), Entry(257, Today(), 'U', "Subject"));
  EXPECT_EQ(Fld(3), Entry(513, Today(), 'U', "Subject"));
}

TEST_F(MessageStoreTest, JunkAndKilledArticlesAreFreedAndTheirBlocksReused) {
  ImportRun run(program, settings);
  EXPECT_EQ(run.Store(Text(600), "no.such.group"), MessageStore::kJunk);
  program.files[1].Flush();
  EXPECT_EQ(ReadFile("TV01.MSG").substr(0, 256), HeaderBlock(257, 769, 768));
  EXPECT_EQ(run.Store(Text(300), ""), MessageStore::kJunk);  // a killed article: no groups
  EXPECT_EQ(run.Store(Text(100), "b"), MessageStore::kFiled);
  Finish(run);
  std::string msg = ReadFile("TV01.MSG");
  EXPECT_EQ(msg.size(), 256u * 4);  // the file did not grow
  // 257 and 513 went to the killed article (freed again), 769 to the last.
  EXPECT_EQ(msg.substr(0, 256), HeaderBlock(257, 513, 512));
  EXPECT_EQ(msg.substr(768), FirstBlock(0, 769, 100, 1, Text(100)));
  EXPECT_EQ(Fld(2), Entry(769, Today(), 'U', "Subject"));
  EXPECT_EQ(ReadFile("TV01.HST").substr(0, 3), "  U");
}

// A freed article joins the end of the free list through one link in the
// list's last block, with freeBytes counting its text in whole blocks, and
// its own blocks keep the links they were written with.
TEST_F(MessageStoreTest, FreedArticlesJoinTheEndOfTheFreeList) {
  WriteFile("TV01.MSG", HeaderBlock(257, 769, 768) + NextBlockBytes(513, "") + NextBlockBytes(769, "") +
                            NextBlockBytes(0, ""));
  ImportRun run(program, settings);
  const std::string two = Text(300);  // 242 + 58 bytes: blocks 257 and 513
  EXPECT_EQ(run.Store(two, "no.such.group"), MessageStore::kJunk);
  program.files[1].Flush();
  std::string msg = ReadFile("TV01.MSG");
  EXPECT_EQ(msg.substr(0, 256), HeaderBlock(769, 513, 768));
  EXPECT_EQ(msg.substr(256), FirstBlock(513, 513, 314, 0, two) + NextBlockBytes(0, two.substr(242)) +
                                 NextBlockBytes(257, ""));
  // The next takes 769, the list's head, and goes after 513.
  EXPECT_EQ(run.Store(Text(10), ""), MessageStore::kJunk);
  Finish(run);
  msg = ReadFile("TV01.MSG");
  EXPECT_EQ(msg.substr(0, 256), HeaderBlock(257, 769, 768));
  EXPECT_EQ(msg.substr(256), FirstBlock(513, 513, 314, 0, two) + NextBlockBytes(769, two.substr(242)) +
                                 FirstBlock(0, 769, 10, 0, Text(10)));
  EXPECT_EQ(ReadFile("TV01.HST").substr(0, 3), "   ");
}

TEST_F(MessageStoreTest, DuplicatesNeedHistory) {
  {
    ImportRun run(program, settings);  // history=0: no duplicate check
    EXPECT_EQ(run.Store(Text(50), "a", "<1@x>"), MessageStore::kFiled);
    EXPECT_EQ(run.Store(Text(50), "a", "<1@x>"), MessageStore::kFiled);
    Finish(run);
    EXPECT_EQ(Fld(1).size(), 2 * FolderEntry::kSize);
    EXPECT_FALSE(Exists("TV01.IDS"));
  }
  settings.history = 10;
  ImportRun run(program, settings);
  EXPECT_EQ(run.Store(Text(50), "b", "<2@x>"), MessageStore::kFiled);
  EXPECT_EQ(run.Store(Text(50), "b", "<2@x>", 'K'), MessageStore::kDuplicate);
  EXPECT_EQ(run.Store(Text(50), "b", ""), MessageStore::kFiled);  // no ID: never a duplicate
  EXPECT_EQ(run.Store(Text(50), "b", ""), MessageStore::kFiled);
  Finish(run);
  EXPECT_EQ(ReadFile("TV01.IDS"), " <2@x>\r\n");
  EXPECT_EQ(Fld(2).size(), 3 * FolderEntry::kSize);
  // The duplicate took block 1025 and gave it back; the next article took it.
  std::string msg = ReadFile("TV01.MSG");
  EXPECT_EQ(msg.size(), 6u * 256);
  EXPECT_EQ(msg.substr(0, 14), HeaderBlock(0, 0, 0).substr(0, 14));
  EXPECT_EQ(ReadFile("TV01.HST").substr(0, 6), "UUUUU ");
}

TEST_F(MessageStoreTest, VormaWritesBlocksLaterAndMarksHistoryU) {
  MessageStoreOptions options;
  options.write_only_when_more = true;
  options.history_mark = 'U';
  ImportRun run(program, settings, options);
  EXPECT_EQ(run.Store(Text(242), "a", "", 'K'), MessageStore::kFiled);
  Finish(run);
  EXPECT_EQ(ReadFile("TV01.MSG"), HeaderBlock(0, 0, 0) + FirstBlock(0, 257, 242, 1, Text(242)));
  EXPECT_EQ(Fld(1), Entry(257, Today(), 'K', "Subject"));
  EXPECT_EQ(ReadFile("TV01.HST")[0], 'U');
}

// A folder file whose open fails with a number the program's trap stores
// (VORMA's): OpenFile reports it, closes every file and ends the program;
// the store then leaves the closed message file alone.
TEST_F(MessageStoreTest, TrappedOpenFailureWhileFilingEndsTheProgramCleanly) {
  program.trap_stores = [](int number) { return number == 70; };
  ImportRun run(program, settings);
  platform.FailCall(platform.CallCount(CallKind::kOpen) + 1, 70, false, CallKind::kOpen);
  EXPECT_THROW(run.Store(Text(700), "a"), ProgramExit);
  EXPECT_NE(platform.Transcript().find("Encountered error  70  whilst trying to open C:\\TV010001.FLD"),
            std::string::npos)
      << platform.Transcript();
  EXPECT_FALSE(program.files.IsOpen(1));
}

// A message file at the format's limit: the block that would end past
// 2,147,483,647 bytes is not written, and the disk-full failure is raised.
TEST_F(MessageStoreTest, MessageFileNeverGrowsPast2GiB) {
  struct Case {
    int64_t length;
    size_t text;
    bool fits;
  } cases[] = {
      {2147483648 - 256, 100, false},
      {2147483648 - 512, 300, false},  // its second block would not fit
      {2147483648 - 512, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WriteFile("TV01.MSG", HeaderBlock(0, 0, 0));
    std::remove((dir / "TV01.HST").c_str());
    std::remove((dir / "TV010001.FLD").c_str());
    {
      DosFile& msg = OpenBinary("TV01.MSG");
      msg.Truncate(static_cast<uint64_t>(c.length));
      program.files.CloseAll();
    }
    FolderTable folders(program, settings);
    folders.LoadFolders("01");
    IdIndex ids(program, settings);
    HistoryMap history(program);
    MessageStore store(program, settings, folders, ids, history, "01");
    DosFile& msg = OpenBinary("TV01.MSG");
    store.Init(msg);
    history.OpenGrow("C:\\TV01.HST", 512);
    store.Start();
    if (c.fits) {
      store.Add(Text(c.text));
      EXPECT_EQ(store.End("s", "a", "", 'U'), MessageStore::kFiled);
      EXPECT_EQ(msg.Length(), static_cast<uint64_t>(c.length) + 256);
    } else {
      try {
        store.Add(Text(c.text));
        store.End("s", "a", "", 'U');
        ADD_FAILURE() << "no failure";
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 61);
      }
      EXPECT_EQ(msg.Length(), static_cast<uint64_t>(c.length));
      EXPECT_FALSE(Exists("TV010001.FLD"));
    }
    program.files.CloseAll();
  }
}

// The disk fills at every call of the run in turn, once or for good: each
// time the failure is 61, and the files left behind load again, free
// cleanly and hand out no block twice.
TEST_F(MessageStoreTest, DiskThatFillsLeavesFilesThatReload) {
  settings.history = 5;
  const std::string sys = ReadFile("TV01.SYS");
  for (bool persistent : {true, false}) {
    bool completed = false;
    int failed_runs = 0;
    for (uint64_t n = 1; !completed && n < 400; ++n) {
      SCOPED_TRACE(testing::Message() << "call " << n << (persistent ? " persistent" : " once"));
      for (const char* name : {"TV01.MSG", "TV01.HST", "TV01.IDS", "TV010001.FLD", "TV010002.FLD", "TV01.NSY"}) {
        std::remove((dir / name).c_str());
      }
      WriteFile("TV01.SYS", sys);
      platform.ClearFaults();
      platform.FailCall(platform.CallCount() + n, 61, persistent);
      try {
        ImportRun run(program, settings);
        run.Store(Text(700), "a,b", "<1@x>");
        run.Store(Text(700), "a", "<1@x>");  // duplicate
        run.Store(Text(300), "zz");          // junk
        run.Store(Text(70000), "b", "<2@x>");
        Finish(run);
        completed = true;
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 61);
        ++failed_runs;
      }
      program.files.CloseAllQuietly();
      platform.ClearFaults();

      // Everything loads again.
      FolderTable folders(program, settings);
      folders.LoadFolders("01");
      IdIndex ids(program, settings);
      ids.Load("01");
      DosFile& msg = OpenBinary("TV01.MSG");
      HistoryMap history(program);
      history.Open("C:\\TV01.HST", static_cast<int64_t>(msg.Length()));
      for (int f = 1; f <= 2; ++f) {
        std::string fld = Exists("TV01000" + std::to_string(f) + ".FLD") ? Fld(f) : "";
        for (size_t at = 0; at + FolderEntry::kSize <= fld.size(); at += FolderEntry::kSize) {
          FreeMessage(msg, FolderEntry::DecodeFrom(fld.data() + at).message_pos, history);
        }
      }
      BlockAllocator allocator;
      allocator.Init(msg);
      std::set<int64_t> taken;
      for (;;) {
        int64_t b = allocator.Take();
        ASSERT_TRUE(taken.insert(b).second) << "block " << b << " handed out twice";
        if (b > static_cast<int64_t>(msg.Length())) break;  // the list is used up
      }
      history.Close();
      program.files.CloseAll();
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(failed_runs, 10);
  }
}

}  // namespace
}  // namespace tarvo
