/*
 * Checks day numbers against fixed values, against a walk through the whole range of 100 years,
 * and from the platform's clock.
 */
#include "common/datum.h"

#include <gtest/gtest.h>

#include "common/test_fixture.h"

namespace tarvo {
namespace {

TEST(DayNumber, Dates) {
  struct Case {
    int day, month, year;
    int number;
  };
  // The last valid day, 31 December 2079, is 100 * 365 + 25 = 36525. 16 September 2069 gives
  // 32767, the largest signed 16-bit number.
  const Case cases[] = {
      {1, 1, 1980, 1},   {2, 1, 80, 2},       {1, 3, 80, 61},      {31, 12, 80, 366},   {1, 1, 81, 367},
      {1, 3, 81, 426},   {31, 12, 99, 7305},  {1, 1, 0, 7306},     {29, 2, 2000, 7365}, {1, 3, 2000, 7366},
      {31, 12, 2079, 36525}, {16, 9, 2069, 32767},
      // invalid dates
      {29, 2, 1999, 0},  {30, 2, 2000, 0},    {31, 4, 95, 0},      {31, 11, 95, 0},     {31, 6, 95, 0},
      {31, 9, 95, 0},    {0, 1, 95, 0},       {32, 1, 95, 0},      {1, 0, 95, 0},       {1, 13, 95, 0},
      {1, 1, -5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.number) << c.day << "." << c.month << "." << c.year;
  EXPECT_EQ(DayNumber(31, 12, 1999) + 1, DayNumber(1, 1, 2000));
  EXPECT_EQ(DayNumber(17, 5, 95), DayNumber(17, 5, 1995));
  EXPECT_EQ(DayNumber(1, 1, 5), DayNumber(1, 1, 2005));
  EXPECT_EQ(DayNumber(31, 7, 2024), DayNumber(30, 7, 24) + 1);
  EXPECT_EQ(DayNumber(29, 2, 2024), DayNumber(28, 2, 2024) + 1);
}

TEST(DayNumber, EveryDayFollowsTheLast) {
  // Walking day by day from 1 January 1980 to 31 December 2079 with the
  // month lengths of the calendar gives 1, 2, 3, ...
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int expected = 0;
  for (int year = 1980; year <= 2079; ++year) {
    for (int month = 1; month <= 12; ++month) {
      int days = lengths[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
      // The count rises across month and year ends too, so a gap or a repeated number anywhere
      // stops the walk at that date.
      for (int day = 1; day <= days; ++day) ASSERT_EQ(DayNumber(day, month, year), ++expected);
      // The day after each month's last must be refused, not carried into the next month.
      EXPECT_EQ(DayNumber(days + 1, month, year), 0);
    }
  }
}

TEST(TodayNumber, FromTheSystemDate) {
  FakeFixture f;
  // LocalDate takes year, month, day, the reverse of DayNumber. TodayNumber cuts 2000 down to 0,
  // which must come back as 2000 and not 1900.
  f.platform.SetClock(0, LocalDate{2000, 3, 1});
  EXPECT_EQ(TodayNumber(f.platform), 7366);
  f.platform.SetClock(0, LocalDate{1995, 5, 17});
  EXPECT_EQ(TodayNumber(f.platform), DayNumber(17, 5, 95));
}

}  // namespace
}  // namespace tarvo
