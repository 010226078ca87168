/*
 * Pins down the text NumberItem and PrintUsing give, blanks included. One-value cases come from a
 * table of format, value and expected text; the later tests cover several values against one
 * format and values outside the ordinary range. The tests share no state.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvo {
namespace {

TEST(NumberFormat, NumberItem) {
  EXPECT_EQ(NumberItem(5), " 5 ");
  EXPECT_EQ(NumberItem(-3), "-3 ");
  EXPECT_EQ(NumberItem(0), " 0 ");
  EXPECT_EQ(NumberItem(53), " 53 ");
  // This value has no positive counterpart in long long, so negating it before printing the digits
  // would overflow.
  EXPECT_EQ(NumberItem(std::numeric_limits<long long>::min()), "-9223372036854775808 ");
}

TEST(NumberFormat, PrintUsingOneValue) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // Width is judged after rounding, and a minus sign takes a place. ####.## is seven characters
  // wide: 9999.994 becomes 9999.99 and fits, 9999.995 becomes 10000.00, eight characters, and gets
  // the '%', as does -1000.00.
  const Case cases[] = {
      {"####.## K/sec", 12.5, "  12.50 K/sec"},
      {"####.## K/sec", 0, "   0.00 K/sec"},
      {"####.## K/sec", 123456.78, "%123456.78 K/sec"},
      {"####.## K/sec", 9999.994, "9999.99 K/sec"},
      {"####.## K/sec", 9999.995, "%10000.00 K/sec"},
      {"####.## K/sec", -12.5, " -12.50 K/sec"},
      {"####.## K/sec", -999.99, "-999.99 K/sec"},
      {"####.## K/sec", -1000, "%-1000.00 K/sec"},
      {"####.## K/sec", 0.125, "   0.13 K/sec"},   // halves away from zero
      {"####.## K/sec", -0.125, "  -0.13 K/sec"},
      {"####.## K/sec", 1.005, "   1.01 K/sec"},   // as the decimal text reads
      {"####.## K/sec", -0.001, "   0.00 K/sec"},  // no sign on a zero
      {"####", 2.5, "   3"},
      {"####", -2.5, "  -3"},
      {"#.##", 0.5, "0.50"},
      {"#.##", -0.5, "-.50"},  // no room for the zero
      {"#.##", -12.5, "%-12.50"},
      {"S## ", 3, "S 3 "},
      {"P## ", 12, "P12 "},
      {"P## ", 123, "P%123 "},
      {"2S##", 3, "2S 3"},
      {"P##", 7, "P 7"},
      {"Done. ## left.", 4, "Done.  4 left."},
      {"##.", 4, " 4."},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintUsing(c.format, {c.value}), c.text) << c.format << " " << c.value;
}

TEST(NumberFormat, PrintUsingSeveralValues) {
  EXPECT_EQ(PrintUsing("#### / #### ", {12, 345}), "  12 /  345 ");
  EXPECT_EQ(PrintUsing("#### / #### ", {0, 100000}), "   0 / %100000 ");
  EXPECT_EQ(PrintUsing("Read=####, Unread=####, Skip=####", {10, 2, 0}), "Read=  10, Unread=   2, Skip=   0");
  // Output stops at the first field without a value; the format starts
  // again when values remain.
  EXPECT_EQ(PrintUsing("#### / #### ", {7}), "   7 / ");
  // One field and three values print the format three times, brackets included.
  EXPECT_EQ(PrintUsing("[##]", {1, 2, 3}), "[ 1][ 2][ 3]");
  // Without a field no value is ever used up, so starting the format again for the remaining
  // values would not end.
  EXPECT_EQ(PrintUsing("no fields", {1, 2}), "no fields");
  EXPECT_EQ(PrintUsing("no fields", {}), "no fields");
}

TEST(NumberFormat, HugeAndOddValues) {
  // 1e20 exceeds a 64-bit integer, so the digits cannot come by way of long long.
  EXPECT_EQ(PrintUsing("##", {1e20}), "%100000000000000000000");
  EXPECT_EQ(PrintUsing("##.#", {1e-300}), " 0.0");
  EXPECT_EQ(PrintUsing("##", {std::numeric_limits<double>::infinity()}), "%inf");
}

}  // namespace
}  // namespace tarvo
