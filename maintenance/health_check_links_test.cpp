// The links the health check's walks follow, as gathered from TV<nn>.MSG.
#include "maintenance/health_check_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/database_test_fixture.h"

namespace tarvo {
namespace {

class MessageBlockLinksTest : public DatabaseTest {};

// A file of six whole blocks (the header among them) and a partial one:
// 1281 is the last whole block, 1537 starts the partial one. A stored link
// of 257 or 1281 from the block at 257 is no link to the block that follows.
TEST_F(MessageBlockLinksTest, NextIsABlockOfTheFileZeroOrMinusOne) {
  struct Case {
    int32_t stored;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {0, 0},        {513, 513},  {257, 257},   {1281, 1281}, {1537, -1}, {1, -1},
      {256, -1},     {514, -1},   {-255, -1},   {2147483393, -1},         {-1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string file = HeaderBlock(0, 0, 0);
    for (int32_t next : {c.stored, int32_t{769}, int32_t{0}, int32_t{1281}}) file += NextBlockBytes(next, "x");
    file += NextBlockBytes(1537, "y") + std::string(100, 'z');
    WriteFile("TV01.MSG", file);
    MessageBlockLinks links;
    std::vector<int16_t> refs;
    links.Load(OpenBinary("TV01.MSG"), {}, &refs);
    program.files.CloseAll();
    EXPECT_EQ(links.block_count(), 6);
    EXPECT_EQ(links.next(1), c.expected);
    EXPECT_EQ(links.next(2), 769);  // the block that follows
    EXPECT_EQ(links.next(3), 0);
    EXPECT_EQ(links.next(4), 1281);
    EXPECT_EQ(links.next(5), -1);  // the block that follows is partial
  }
}

TEST_F(MessageBlockLinksTest, RefCountsOfTheStarts) {
  std::string file = HeaderBlock(0, 0, 0) + FirstBlock(0, 257, 10, 3, "a") + NextBlockBytes(0, "b") +
                     FirstBlock(0, 769, 10, 30000, "c");
  WriteFile("TV01.MSG", file);
  MessageBlockLinks links;
  std::vector<int16_t> refs;
  links.Load(OpenBinary("TV01.MSG"), {257, 769}, &refs);
  program.files.CloseAll();
  EXPECT_EQ(refs, (std::vector<int16_t>{3, 30000}));
}

}  // namespace
}  // namespace tarvo
