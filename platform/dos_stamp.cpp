/*
 * Packs a host time into the two 16-bit DOS words and unpacks them again, using the C library's
 * local time both ways, so the result depends on the time zone in force and a round trip drops an
 * odd second.
 */
#include "platform/dos_stamp.h"

namespace tarvo {

void DosStampFromTime(time_t when, uint16_t* date, uint16_t* time) {
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    *date = 1 * 32 + 1;
    *time = 0;
    return;
  }
  if (local.tm_year > 207) {
    *date = static_cast<uint16_t>(127 * 512 + 12 * 32 + 31);
    *time = static_cast<uint16_t>(23 * 2048 + 59 * 32 + 29);
    return;
  }
  *date = static_cast<uint16_t>((local.tm_year - 80) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
  *time = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
}

time_t TimeFromDosStamp(uint16_t date, uint16_t time) {
  struct tm local {};
  if (date == 0) date = 1 * 32 + 1;
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  // -1 lets mktime work out whether daylight saving applies on that date.
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace tarvo
