/*
 * Turns the free space of the two work directories into the limits that ExpireFolder compares with
 * a folder file's length before it creates any work file.
 */
#include "maintenance/expire_space.h"

#include "common/diskfree.h"
#include "common/shell_helpers.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr int64_t kReserve = 8192;

}  // namespace

int64_t HalfRoundedEven(int64_t value) {
  int64_t half = value / 2;  // toward zero
  // The remainder takes the sign of value, so adding it steps away from zero: 7 gives 3 and 1,
  // hence 4; -7 gives -3 and -1, hence -4; 5 gives 2, already even.
  const int64_t rest = value % 2;
  if (rest == 0) return half;
  // value is half + 0.5 (or half - 0.5 for negatives): take the even one.
  if (half % 2 != 0) half += rest;
  return half;
}

ExpirySpaceLimits ComputeExpirySpaceLimits(Platform& platform, const Settings& settings) {
  ExpirySpaceLimits limits;
  limits.temporary = DiskFreeFor(platform, settings.temp_dir) - kReserve;
  limits.database = DiskFreeFor(platform, settings.database_dir) - kReserve;
  // ExpireFolder writes the kept entries to both directories before it deletes either copy, so one
  // drive must hold two.
  if (DriveNumber(settings.temp_dir) == DriveNumber(settings.database_dir)) {
    limits.temporary = HalfRoundedEven(limits.temporary);
    limits.database = HalfRoundedEven(limits.database);
  }
  return limits;
}

}  // namespace tarvo
