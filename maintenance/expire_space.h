// The two space limits of the expiry, computed once at its start.
#pragma once

#include <cstdint>

namespace tarvo {

class Platform;
struct Settings;

struct ExpirySpaceLimits {
  int64_t temporary = 0;  // a folder file this long or longer does not fit the temporary directory
  int64_t database = 0;   // nor this long the database directory
};

// Free space of the file system of each directory minus 8192 bytes; both
// halved (halves to even) when DriveNumber names the same drive for the
// two directories, as they then share the space. A failed query gives a
// negative limit, which no folder fits.
ExpirySpaceLimits ComputeExpirySpaceLimits(Platform& platform, const Settings& settings);

// value / 2 rounded to the nearest whole number, halves to the even one.
int64_t HalfRoundedEven(int64_t value);

}  // namespace tarvo
