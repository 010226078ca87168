#include "maintenance/block_map.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(BlockMapTest, MarksStartAtZeroAndIndexesOutsideAreInert) {
  BlockMap map;
  map.Init(3);
  EXPECT_EQ(map.Get(0), '0');
  map.Put(2, 'D');
  map.Put(3, '1');   // beyond the map: ignored
  map.Put(-1, '1');  // before it: ignored
  EXPECT_EQ(map.Get(2), 'D');
  EXPECT_EQ(map.Get(3), '0');
  EXPECT_EQ(map.Get(-1), '0');
  map.Init(2);  // a new Init clears every mark
  EXPECT_EQ(map.Get(1), '0');
  EXPECT_EQ(map.size(), 2);
}

TEST(BlockMapTest, IndexOfPositions) {
  EXPECT_EQ(BlockMap::IndexOf(1), 0);
  EXPECT_EQ(BlockMap::IndexOf(257), 1);
  EXPECT_EQ(BlockMap::IndexOf(513), 2);
}

}  // namespace
}  // namespace tarvo
