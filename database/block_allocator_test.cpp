// Handing out blocks of the message file, and what damaged free lists do.
#include "database/block_allocator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/database_test_fixture.h"

namespace tarvo {
namespace {

// The tests build TV01.MSG from whole blocks, a header block followed by blocks at 257, 513 and
// 769, so the expected positions can be read off the order of the pieces.
class BlockAllocatorTest : public DatabaseTest {
 protected:
  DosFile& Msg() { return OpenBinary("TV01.MSG"); }
  static std::string Filler() { return std::string(kBlockSize, 'x'); }
};

TEST_F(BlockAllocatorTest, InitOnAnEmptyFileWritesAZeroHeaderBlock) {
  DosFile& msg = Msg();
  BlockAllocator allocator;
  allocator.Init(msg);
  EXPECT_FALSE(allocator.modified());
  // The file is closed before it is read back by name, so that the comparison sees what the
  // allocator wrote.
  program.files.CloseAll();
  EXPECT_EQ(ReadFile("TV01.MSG"), std::string(256, '\0'));
}

TEST_F(BlockAllocatorTest, EmptyListTakesFromTheEnd) {
  WriteFile("TV01.MSG", HeaderBlock(0, 0, 0));
  DosFile& msg = Msg();
  BlockAllocator allocator;
  allocator.Init(msg);
  // The file holds the header block alone, 256 bytes, so its end is position 257.
  EXPECT_EQ(allocator.Take(), 257);
  // Block 257 is taken but not yet written, so the end is still 257; the hint equals it and moves
  // the answer one block on.
  EXPECT_EQ(allocator.NextBlock(257), 513);
  msg.WriteAt(256, Filler());
  EXPECT_EQ(allocator.Take(), 513);
  // Blocks from the end of the file leave the header as it was, so there is nothing to dump.
  EXPECT_FALSE(allocator.modified());
}

TEST_F(BlockAllocatorTest, TakesTheFreeListInOrderAndItsLastBlockEmptiesIt) {
  // 769 -> 257, freeTail 257.
  WriteFile("TV01.MSG", HeaderBlock(769, 257, 512) + NextBlockBytes(0, "free") +
                            FirstBlock(0, 513, 10, 1, "live") + NextBlockBytes(257, "free"));
  DosFile& msg = Msg();
  BlockAllocator allocator;
  allocator.Init(msg);
  EXPECT_EQ(allocator.Take(), 769);
  EXPECT_EQ(allocator.header().free_bytes, 256);
  // While the list has a head the hint plays no part: the answer is the new head.
  EXPECT_EQ(allocator.NextBlock(769), 257);
  EXPECT_EQ(allocator.Take(), 257);
  EXPECT_EQ(allocator.header().free_head, 0);
  EXPECT_EQ(allocator.header().free_tail, 0);
  EXPECT_EQ(allocator.header().free_bytes, 0);
  // The list is empty now and the file is 1024 bytes long, so the end is 1025. The hint 257 is not
  // that block and adds nothing; the hint 1025 on the next line does.
  EXPECT_EQ(allocator.NextBlock(257), 1025);
  EXPECT_EQ(allocator.NextBlock(1025), 1281);
  allocator.Dump();
  EXPECT_FALSE(allocator.modified());
  program.files.CloseAll();
  EXPECT_EQ(ReadFile("TV01.MSG").substr(0, 256), HeaderBlock(0, 0, 0));
}

TEST_F(BlockAllocatorTest, ReinitReadsTheHeaderAgain) {
  WriteFile("TV01.MSG", HeaderBlock(0, 0, 0) + Filler());
  DosFile& msg = Msg();
  BlockAllocator allocator;
  allocator.Init(msg);
  // This changes the header behind the allocator's back. Its copy still says that the list is
  // empty, and without Reinit the next Take would give the end block, 513.
  msg.WriteAt(0, HeaderBlock(257, 257, 256));
  allocator.Reinit();
  EXPECT_EQ(allocator.header().free_head, 257);
  EXPECT_EQ(allocator.Take(), 257);
}

TEST_F(BlockAllocatorTest, CutShortFileGetsItsNewBlocksAligned) {
  WriteFile("TV01.MSG", HeaderBlock(0, 0, 0) + std::string(100, 'x'));
  DosFile& msg = Msg();
  BlockAllocator allocator;
  allocator.Init(msg);
  // The file is 356 bytes long, which rounds up to 512; the new block starts at 513 and not at
  // 357.
  EXPECT_EQ(allocator.Take(), 513);
  EXPECT_EQ(allocator.NextBlock(513), 769);
}

// Damaged free lists: Init follows no link that is not a block position
// inside the file and never hands a block out twice.
TEST_F(BlockAllocatorTest, DamagedFreeListsAreCutOrDropped) {
  // The links run 257 to 513, 513 back to 257, and 769 to nothing. One set of blocks thus serves
  // as a loop or as a one-block list, depending on the head in the header.
  const std::string blocks_257_to_769 =  // three blocks after the header
      NextBlockBytes(513, "") + NextBlockBytes(257, "") + NextBlockBytes(0, "");
  // Where the tail is -5 no block can match it, so the walk goes 513, 257 and meets 513 again: the
  // list is cut to two blocks, with tail 257 and 512 bytes. A list that is dropped leaves 0, 0, 0,
  // and its takes start at 1025, the end of the four blocks.
  struct Case {
    const char* what;
    std::string file;
    int32_t head, tail, bytes;  // after Init
    std::vector<int64_t> takes;
  } cases[] = {
      {"head beyond the file", HeaderBlock(2561, 2561, 256) + blocks_257_to_769, 0, 0, 0, {1025, 1281}},
      {"head is the header block", HeaderBlock(1, 1, 256) + blocks_257_to_769, 0, 0, 0, {1025}},
      {"head not on a block", HeaderBlock(300, 300, 256) + blocks_257_to_769, 0, 0, 0, {1025}},
      {"head 0 with a tail", HeaderBlock(0, 769, 512) + blocks_257_to_769, 0, 0, 0, {1025}},
      {"loop 257 513 257", HeaderBlock(257, 769, 768) + blocks_257_to_769, 257, 513, 512, {257, 513, 1025, 1281}},
      {"ends before freeTail", HeaderBlock(769, 513, 512) + blocks_257_to_769, 769, 769, 512, {769, 1025}},
      {"link out of the file",
       HeaderBlock(257, 513, 512) + NextBlockBytes(99999 * 256 + 1, "") + NextBlockBytes(0, "") + NextBlockBytes(0, ""),
       257, 257, 256, {257, 1025}},
      {"link into the header",
       HeaderBlock(257, 513, 512) + NextBlockBytes(1, "") + NextBlockBytes(0, "") + NextBlockBytes(0, ""), 257, 257,
       256, {257, 1025}},
      {"tail not a block position", HeaderBlock(513, -5, 512) + blocks_257_to_769, 513, 257, 512, {513, 257, 1025}},
      {"sound list", HeaderBlock(769, 769, 256) + blocks_257_to_769, 769, 769, 256, {769, 1025}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("TV01.MSG", c.file);
    DosFile& msg = Msg();
    BlockAllocator allocator;
    allocator.Init(msg);
    EXPECT_EQ(allocator.header().free_head, c.head);
    EXPECT_EQ(allocator.header().free_tail, c.tail);
    EXPECT_EQ(allocator.header().free_bytes, c.bytes);
    std::vector<int64_t> takes;
    for (size_t i = 0; i < c.takes.size(); ++i) {
      int64_t b = allocator.Take();
      takes.push_back(b);
      // Filling the block overwrites its link, which Take must have read by then. At the end of
      // the file it also adds 256 bytes, which is why 1281 follows 1025.
      msg.WriteAt(static_cast<uint64_t>(b - 1), Filler());  // the writer fills it
    }
    EXPECT_EQ(takes, c.takes);
    // Each case writes TV01.MSG anew under the same name, so the file is closed before the next
    // one begins.
    program.files.CloseAll();
  }
}

}  // namespace
}  // namespace tarvo
