/*
 * Turns a date into a running day count by adding whole years since 1980, the leap days before the
 * year, the days before the month and the day itself.
 */
#include "common/datum.h"

#include "platform/platform.h"

namespace tarvo {

int DayNumber(int day, int month, int year) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
  if (year < 0) return 0;  // no two-digit year to take
  int yy = year % 100;
  // Testing only for 4 is enough: 2000, the one century year in 1980 to 2079, is a leap year.
  bool leap = yy % 4 == 0;
  int full_year = yy >= 80 ? 1900 + yy : 2000 + yy;
  if (month == 2 && day > (leap ? 29 : 28)) return 0;
  if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11)) return 0;
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int years = full_year - 1980;
  // For 1981, (1 + 3) / 4 = 1 counts the leap day of 1980.
  int leap_years_before = (years + 3) / 4;  // 1980, 1984, ... before full_year
  int days = 365 * years + leap_years_before + kDaysBefore[month - 1] + day;
  if (leap && month > 2) ++days;
  return days;
}

int TodayNumber(Platform& platform) {
  LocalDate today = platform.Today();
  return DayNumber(today.day, today.month, today.year % 100);
}

}  // namespace tarvo
