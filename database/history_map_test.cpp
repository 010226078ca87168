// The history file through its 40-page cache.
#include "database/history_map.h"

#include <gtest/gtest.h>

#include <string>

#include "database/database_test_fixture.h"

namespace tarvo {
namespace {

constexpr const char* kPath = "C:\\TV01.HST";

class HistoryMapTest : public DatabaseTest {};

TEST_F(HistoryMapTest, OpenCreatesPagesForTheMessageFile) {
  HistoryMap map(program);
  map.Open(kPath, 512);  // needed 2: one page
  EXPECT_EQ(map.length(), 1024);
  EXPECT_EQ(map.Get(257), ' ');
  map.Put(257, 'U');
  EXPECT_EQ(map.Get(257), 'U');
  map.Close();
  // The mark was only in the cache until Close wrote the page back.
  EXPECT_EQ(ReadFile("TV01.HST"), "U" + std::string(1023, ' '));
}

// 1024 blocks fill one page exactly and 1025 need a second. An existing partial page is not
// counted in length(): 1500 bytes give 1024. When 2048 bytes are needed, it is replaced by a whole
// page.
TEST_F(HistoryMapTest, SizesFollowTheRoundedBlockCount) {
  struct Case {
    int64_t message_length;
    size_t existing;
    size_t expected;
  } cases[] = {
      {0, 0, 0}, {256, 0, 1024}, {1024 * 256, 0, 1024}, {1025 * 256, 0, 2048},
      {512, 1500, 1500},  // a partial page is left alone when no page is needed
      {2048 * 256, 1500, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_length);
    WriteFile("TV01.HST", std::string(c.existing, 'K'));
    HistoryMap map(program);
    map.Open(kPath, c.message_length);
    EXPECT_EQ(map.length(), static_cast<int64_t>(c.expected / 1024 * 1024));
    map.Close();
    EXPECT_EQ(ReadFile("TV01.HST").size(), c.expected);
  }
}

TEST_F(HistoryMapTest, OutOfRangePositionsReadBlankAndWriteNothing) {
  HistoryMap map(program);
  map.Open(kPath, 512);
  EXPECT_EQ(map.Get(1), ' ');        // the header block has no byte
  map.Put(1, 'X');
  // -100 / 256 - 1 = -1.39 rounds to -1, the same index as the header block.
  map.Put(-100, 'X');
  map.Put(256 * 1025 + 1, 'X');      // index 1024: no growth with I
  EXPECT_EQ(map.Get(256 * 1025 + 1), ' ');
  map.Close();
  EXPECT_EQ(ReadFile("TV01.HST"), std::string(1024, ' '));
  EXPECT_EQ(map.Get(257), ' ');      // no map open
}

TEST_F(HistoryMapTest, GrowthAppendsBlankPages) {
  HistoryMap map(program);
  map.OpenGrow(kPath, 512);
  map.Put(256 * 1025 + 1, 'R');      // index 1024
  EXPECT_EQ(map.length(), 2048);
  EXPECT_EQ(map.Get(256 * 1025 + 1), 'R');
  map.Close();
  EXPECT_EQ(ReadFile("TV01.HST"), std::string(1024, ' ') + "R" + std::string(1023, ' '));
}

TEST_F(HistoryMapTest, PagesSharingASlotAreWrittenBackInTurn) {
  HistoryMap map(program);
  const int64_t page40 = 256 * (40 * 1024 + 1) + 1;  // index 40960, page 40, slot 0
  map.Open(kPath, 256 * 41 * 1024);
  // Pages 0 and 40 push each other out of slot 0 on each Put after the first, so earlier marks
  // survive only if every eviction writes back and every load rereads the file.
  for (int round = 0; round < 3; ++round) {
    map.Put(257 + 256 * round, 'a');
    map.Put(page40 + 256 * round, 'b');
  }
  // Page 40 holds the slot after the loop, so this read evicts it and the next one must fetch it
  // again.
  EXPECT_EQ(map.Get(257), 'a');
  EXPECT_EQ(map.Get(page40 + 512), 'b');
  map.Close();
  std::string bytes = ReadFile("TV01.HST");
  EXPECT_EQ(bytes.substr(0, 4), "aaa ");
  EXPECT_EQ(bytes.substr(40 * 1024, 4), "bbb ");
}

TEST_F(HistoryMapTest, CloseAfterTheFileWasClosedWritesNowhere) {
  HistoryMap map(program);
  map.Open(kPath, 256 * 3 * 1024);
  map.Put(257, 'U');
  program.files.CloseAll();
  DosFile& other = OpenBinary("OTHER.DAT");  // takes the map's file number
  // Index 2048 lies on page 2, which is not cached, so loading it needs the file and throws. A Put
  // to page 0 would hit the cache and not notice.
  EXPECT_THROW(map.Put(257 + 256 * 1024 * 2, 'U'), Failure);
  map.Close();
  // The changed page 0 was dropped by Close instead of landing in the file that now has the
  // number.
  EXPECT_EQ(other.Length(), 0u);
}

}  // namespace
}  // namespace tarvo
