// DATUM: day numbers, with 1 January 1980 as day 1 and 0 for an invalid date.
#pragma once

namespace tarvo {

class Platform;

// year: two digits (80-99 1980s and 1990s, 00-79 2000s) or more digits, of
// which the last two count.
int DayNumber(int day, int month, int year);
int TodayNumber(Platform& platform);

}  // namespace tarvo
