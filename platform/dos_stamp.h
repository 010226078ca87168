// DOS packed file dates and times against host time stamps, in local time.
//
// date = (year - 1980) * 512 + month * 32 + day,
// time = hours * 2048 + minutes * 32 + seconds / 2.
#pragma once

#include <cstdint>
#include <ctime>

namespace tarvo {

// Times before 1980 give 1 January 1980 00:00:00, times after 2107 the last
// second of 2107 (the limits of the packed form).
void DosStampFromTime(time_t when, uint16_t* date, uint16_t* time);
// Fields out of range are carried over as mktime does (month 13 is January
// of the next year); a date of 0 is taken as 1 January 1980.
time_t TimeFromDosStamp(uint16_t date, uint16_t time);

}  // namespace tarvo
