// Dropping references to messages and putting their blocks on the free list.
#include "database/free_message.h"

#include <gtest/gtest.h>

#include <string>

#include "database/database_test_fixture.h"
#include "database/history_map.h"

namespace tarvo {
namespace {

// Free runs one whole cycle on a file built in memory, so a test compares the complete image
// before and after. The history byte is read through the still open map, before Close.
class FreeMessageTest : public DatabaseTest {
 protected:
  // Frees position in a message file holding bytes; answers the file after.
  std::string Free(const std::string& bytes, int64_t position) {
    WriteFile("TV01.MSG", bytes);
    DosFile& msg = OpenBinary("TV01.MSG");
    HistoryMap history(program);
    history.OpenGrow("C:\\TV01.HST", static_cast<int64_t>(bytes.size()));
    // The mark goes in first, so a blank read afterwards can only come from FreeMessage, and a 'U'
    // shows it left the history alone.
    history.Put(257, 'U');
    FreeMessage(msg, position, history);
    history_257 = history.Get(257);
    history.Close();
    program.files.CloseAll();
    return ReadFile("TV01.MSG");
  }
  static std::string With(std::string file, size_t offset, const std::string& bytes) {
    return file.replace(offset, bytes.size(), bytes);
  }
  char history_257 = '?';
};

// 600 bytes of text: blocks 257, 513, 769 of 242, 252 and 106 bytes.
std::string ThreeBlockMessage(int16_t refs) {
  // Size 618 fits the three blocks: the walk may visit 618 / 256 + 1 = 3 of them, and rounding up
  // to a multiple of 256 gives the 768 bytes the tests expect.
  return FirstBlock(513, 769, 618, refs, "a") + NextBlockBytes(769, "b") + NextBlockBytes(0, "c");
}

TEST_F(FreeMessageTest, SharedMessageOnlyLosesAReference) {
  std::string file = HeaderBlock(0, 0, 0) + ThreeBlockMessage(3);
  std::string after = Free(file, 257);
  EXPECT_EQ(after, HeaderBlock(0, 0, 0) + FirstBlock(513, 769, 618, 2, "a") + file.substr(512));
  EXPECT_EQ(history_257, 'U');
}

TEST_F(FreeMessageTest, LastReferenceStartsAnEmptyList) {
  std::string file = HeaderBlock(0, 0, 0) + ThreeBlockMessage(1);
  std::string after = Free(file, 257);
  EXPECT_EQ(after, With(file, 0, HeaderBlock(257, 769, 768)));
  EXPECT_EQ(history_257, ' ');
}

// The old tail at 1025 gets 257 as its link, so the list runs 1025, 257, 513, 769. The head stays,
// the tail becomes 769 and the byte count is 256 + 768 = 1024.
TEST_F(FreeMessageTest, LastReferenceJoinsTheEndOfTheList) {
  std::string file = HeaderBlock(1025, 1025, 256) + ThreeBlockMessage(1) + NextBlockBytes(0, "free");
  std::string after = Free(file, 257);
  std::string expected = With(file, 0, HeaderBlock(1025, 769, 1024));
  expected = With(expected, 1024, NextBlockBytes(257, "free").substr(0, 4));
  EXPECT_EQ(after, expected);
}

// Size 256 allows a walk of 256 / 256 + 1 = 2 blocks, so the tail becomes 513, yet 256 is already
// a multiple of 256 and only that much is counted.
TEST_F(FreeMessageTest, LastBlockWithoutTextCountsSizeOnly) {
  // 242 bytes of text: a full first block and an empty second one.
  std::string file = HeaderBlock(0, 0, 0) + FirstBlock(513, 513, 256, 1, std::string(242, 't')) +
                     NextBlockBytes(0, "");
  EXPECT_EQ(Free(file, 257).substr(0, 14), HeaderBlock(257, 513, 256).substr(0, 14));
}

// In turn: no message, the header block, a position inside a block, the first position past the
// 1024-byte file, and a negative one that still has the form 256 * k + 1.
TEST_F(FreeMessageTest, PositionsThatAreNoBlockChangeNothing) {
  std::string file = HeaderBlock(0, 0, 0) + ThreeBlockMessage(1);
  for (int64_t position : {int64_t{0}, int64_t{1}, int64_t{300}, int64_t{1025}, int64_t{-255}}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(Free(file, position), file);
  }
}

// In the loop case the bound is 3: the walk goes 257, 513, 257 and stops there, so only the first
// block is freed, 256 bytes. In the last two cases it stops at 513 after two blocks, hence 512.
// The first case also shows that a reference count of 0 frees the message just as 1 does.
TEST_F(FreeMessageTest, DamagedListOrChainNeverLinksThroughBadPositions) {
  struct Case {
    const char* what;
    std::string file;
    std::string header;  // expected header block afterwards
    std::string rest;    // expected blocks from 257 on afterwards
  } cases[] = {
      {"freeTail no block position", HeaderBlock(1025, 7, 256) + ThreeBlockMessage(0) + NextBlockBytes(0, "f"),
       HeaderBlock(257, 769, 768), ThreeBlockMessage(0) + NextBlockBytes(0, "f")},
      {"freeHead beyond the file", HeaderBlock(99999, 1025, 256) + ThreeBlockMessage(1) + NextBlockBytes(0, "f"),
       HeaderBlock(257, 769, 768), ThreeBlockMessage(1) + NextBlockBytes(0, "f")},
      {"chain loops back", HeaderBlock(0, 0, 0) + FirstBlock(513, 769, 618, 1, "a") + NextBlockBytes(257, "b") +
           NextBlockBytes(0, "c"),
       HeaderBlock(257, 257, 256), FirstBlock(513, 769, 618, 1, "a") + NextBlockBytes(257, "b") + NextBlockBytes(0, "c")},
      {"chain ends before last", HeaderBlock(0, 0, 0) + FirstBlock(513, 769, 618, 1, "a") + NextBlockBytes(0, "b") +
           NextBlockBytes(0, "c"),
       HeaderBlock(257, 513, 512), FirstBlock(513, 769, 618, 1, "a") + NextBlockBytes(0, "b") + NextBlockBytes(0, "c")},
      {"chain leaves the file", HeaderBlock(0, 0, 0) + FirstBlock(513, 769, 618, 1, "a") + NextBlockBytes(5000, "b") +
           NextBlockBytes(0, "c"),
       HeaderBlock(257, 513, 512), FirstBlock(513, 769, 618, 1, "a") + NextBlockBytes(5000, "b") + NextBlockBytes(0, "c")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string after = Free(c.file, 257);
    EXPECT_EQ(after.substr(0, 256), c.header);
    // The blocks must equal the input, as a new list needs no link written: neither the damaged
    // list's blocks nor the broken chain's are touched.
    EXPECT_EQ(after.substr(256), c.rest);
  }
}

}  // namespace
}  // namespace tarvo
