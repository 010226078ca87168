/*
 * Decides whether there is room to migrate a newsgroup file by comparing an estimate of its need
 * with the space at hand, both in bytes. When room is short, the warning holds the run until a key
 * is pressed.
 */
#include "migrate/vorma_space_check.h"

#include <string>

#include "common/diskfree.h"
#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/number_format.h"
#include "common/program.h"
#include "database/message_file_format.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr double kSpaceFactor = 1.4;
// A file of 100000 bytes needs 140000 - 24576 = 115424. Lengths up to 17554 give zero or less, and
// so pass whenever the available count is not negative.
constexpr double kSpaceAllowance = -24576.0;
constexpr double kSpaceK = 1024.0;

// freeBytes of the message file's header; 0 for an empty file, and bytes
// missing from a cut-short header count as zero.
int64_t FreeBytes(DosFile& msg) {
  if (msg.Length() == 0) return 0;
  char header[MessageFileHeader::kSize] = {};
  msg.ReadAt(0, header, sizeof header);
  return MessageFileHeader::DecodeFrom(header).free_bytes;
}

// For display only: 2560 bytes show as 2 and 3584 as 4, so a warning can print equal figures
// although the byte counts differ.
std::string K(int64_t bytes) { return NumberItem(RoundHalfEven(static_cast<double>(bytes) / kSpaceK)); }

}  // namespace

bool GroupSpaceCheck(Program& program, const Settings& settings, DosFile& msg, uint64_t group_length) {
  const int64_t disk_free = DiskFreeFor(program.platform, settings.database_dir);
  const int64_t available = FreeBytes(msg) + disk_free;
  const int64_t required =
      RoundHalfEven(static_cast<double>(group_length) * kSpaceFactor + kSpaceAllowance);
  if (available >= required) return true;
  Screen& screen = program.screen;
  screen.PrintLine("");
  screen.PrintLine("WARNING: Insufficient disk space. Estimated " + K(available) + "K actual is" + K(disk_free) +
                   "K");
  screen.PrintLine("         Estimated requirement is" + K(required) + "K");
  screen.PrintLine("");
  screen.PrintLine("Press any Key....");
  program.platform.WaitKey();
  return false;
}

}  // namespace tarvo
