/*
 * Checks VirtualScreen through a sink that appends each piece to out_ and counts the calls.
 * Written() hands over what has already left the screen without touching the rows still shown, so
 * tests can tell scrolled rows from visible ones. Flush then adds the visible rows, and out_ keeps
 * growing through a test.
 */
#include "platform/virtual_screen.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

class VirtualScreenTest : public ::testing::Test {
 protected:
  std::string out_;
  int deliveries_ = 0;
  // Declared after out_ and deliveries_ so that it is destroyed before them: its destructor may
  // still call this sink.
  VirtualScreen screen_{[this](std::string_view bytes) {
    out_.append(bytes);
    ++deliveries_;
  }};
  std::string Written() {
    screen_.Deliver();
    return out_;
  }
};

TEST_F(VirtualScreenTest, StartsEmptyAtTheTopLeft) {
  EXPECT_EQ(screen_.Row(), 1);
  EXPECT_EQ(screen_.Column(), 1);
  EXPECT_EQ(screen_.Height(), 25);
  screen_.Flush();
  EXPECT_EQ(out_, "");
}

// A row holds all that is printed on it: a log line stays whole.
TEST_F(VirtualScreenTest, RowsGrowPastColumn80) {
  screen_.Print(std::string(79, 'a'));
  EXPECT_EQ(screen_.Column(), 80);
  screen_.Print("bcd");
  EXPECT_EQ(screen_.Row(), 1);
  EXPECT_EQ(screen_.Column(), 83);
  screen_.Print("\ny");
  screen_.Locate(1, 90);  // beyond the row's text: reached through blanks
  screen_.Print("z");
  screen_.Locate(1, 2);   // overwriting inside a long row
  screen_.Print("Q");
  screen_.Flush();
  // Columns 1 to 79 hold the a's with Q in column 2, bcd fills 80 to 82, seven blanks fill 83 to
  // 89 and z stands in 90.
  EXPECT_EQ(out_, "aQ" + std::string(77, 'a') + "bcd" + std::string(7, ' ') + "z\ny\n");
}

TEST_F(VirtualScreenTest, ScrolledRowsAreWrittenAsTheyLeave) {
  for (int i = 1; i <= 30; ++i) screen_.PrintLine("L" + std::to_string(i));
  std::string expected_gone;
  // The line end of L25 is the first to scroll, so 30 lines push out 30 - 25 + 1 = 6 rows and
  // leave L7 to L30 above an empty last row.
  for (int i = 1; i <= 6; ++i) expected_gone += "L" + std::to_string(i) + "\n";
  EXPECT_EQ(Written(), expected_gone);
  EXPECT_EQ(screen_.Snapshot().substr(0, 3), "L7\n");
  EXPECT_EQ(screen_.Row(), 25);
  screen_.Flush();
  std::string all;
  for (int i = 1; i <= 30; ++i) all += "L" + std::to_string(i) + "\n";
  EXPECT_EQ(out_, all);
}

TEST_F(VirtualScreenTest, LongRowOnTheLastRowScrollsOnlyAtItsLineEnd) {
  screen_.Print("top");
  screen_.Locate(25, 78);
  screen_.Print("abcd");
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(screen_.Row(), 25);
  EXPECT_EQ(screen_.Column(), 82);
  screen_.Print("\n");
  EXPECT_EQ(Written(), "top\n");
  screen_.Flush();
  // The scroll moved the long row from 25 to 24, so 23 empty rows come before it; the new empty
  // row 25 is left out.
  EXPECT_EQ(out_, "top\n" + std::string(23, '\n') + std::string(77, ' ') + "abcd\n");
}

TEST_F(VirtualScreenTest, OverwritesInPlaceAndTrimsBlanks) {
  screen_.Locate(3, 5);
  screen_.Print("100   ");
  screen_.Locate(3, 5);
  screen_.Print("2");
  screen_.Locate(99, 0);  // clamped to row 25, column 1
  EXPECT_EQ(screen_.Row(), 25);
  EXPECT_EQ(screen_.Column(), 1);
  screen_.Print("   ");
  screen_.Flush();
  // The 2 replaces just the 1 of 100, and the blanks printed on row 25 do not count as text.
  EXPECT_EQ(out_, "\n\n    200\n");
  EXPECT_EQ(screen_.Row(), 1);  // counts as cleared
  screen_.Flush();
  EXPECT_EQ(out_, "\n\n    200\n");
}

TEST_F(VirtualScreenTest, ClearWritesTheScreenThenBlanksIt) {
  screen_.Print("before");
  screen_.Clear();
  EXPECT_EQ(screen_.Row(), 1);
  EXPECT_EQ(screen_.Column(), 1);
  screen_.Print("after\r\t\x01");  // every byte but LF fills a cell
  screen_.Flush();
  EXPECT_EQ(out_, "before\nafter\r\t\x01\n");
}

TEST_F(VirtualScreenTest, HeightChangeActsAsClear) {
  screen_.Print("x");
  screen_.SetHeight(43);
  EXPECT_EQ(screen_.Height(), 43);
  EXPECT_EQ(Written(), "x\n");
  // From row 1, 42 line ends reach row 43; the next one scrolls out an empty row, which adds a
  // single LF.
  for (int i = 0; i < 42; ++i) screen_.Print("\n");
  EXPECT_EQ(screen_.Row(), 43);
  EXPECT_EQ(Written(), "x\n");  // nothing scrolled yet
  screen_.Print("\n");
  EXPECT_EQ(Written(), "x\n\n");
  screen_.SetHeight(50);
  EXPECT_EQ(screen_.Height(), 50);
  screen_.SetHeight(99);
  EXPECT_EQ(screen_.Height(), 25);
}

TEST_F(VirtualScreenTest, OutputIsCollectedNotWrittenPerRow) {
  for (int i = 0; i < 1000; ++i) screen_.PrintLine("row");
  EXPECT_EQ(deliveries_, 0);
  screen_.Flush();
  EXPECT_EQ(deliveries_, 1);
  // 1000 rows of 4 bytes stay far below the 64 KiB that would cause an earlier delivery.
  EXPECT_EQ(out_.size(), 4000u);
}

TEST(VirtualScreenLifetimeTest, DestructionWritesTheScreen) {
  std::string out;
  {
    VirtualScreen screen([&](std::string_view bytes) { out.append(bytes); });
    screen.PrintLine("one");
    screen.Print("two");
  }
  EXPECT_EQ(out, "one\ntwo\n");
}

}  // namespace
}  // namespace tarvo
