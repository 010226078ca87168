// Sorting a folder index file into thread order.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// Folders of up to this many entries are sorted in memory.
inline constexpr uint64_t kMemorySortLimit = 1000;

// How a folder of more than kMemorySortLimit entries is cut into runs for
// the disk sort: runs = the smallest power of two above count / 1000 while
// that is at most kMostSmallRuns (folders of up to 7999 entries); a larger
// folder is cut into the fewest runs, a power of two and at least 2, of at
// most kLargeRunEntries entries each. run_size = count / runs + 1; the last
// run takes what is left.
inline constexpr uint64_t kMostSmallRuns = 8;
inline constexpr uint64_t kLargeRunEntries = 65536;
struct DiskSortPlan {
  uint64_t runs = 0;
  uint64_t run_size = 0;
};
DiskSortPlan PlanDiskSort(uint64_t count);

// Sorts TV<nn><ffff>.FLD of the database directory in place: entries of
// the same subject (all 70 bytes, case-sensitive) gathered, groups in the
// order of their first entry, entries in their order inside a group. The
// entries are the file's whole 79-byte records; the file keeps its length
// and a partial record at its end stays as it is. A file without entries
// (created when absent) is closed without output. Prints its progress at
// the cursor (the caller has printed the folder's name): the count and ten
// blanks for up to 1000 entries; above, the count and the markers of the
// disk sort, which ends in four blanks, or "Insufficient Disk space" (the
// folder then unchanged) when the temporary directory has less free space
// than three times the file's length. The disk sort's work files
// (00000001.000 and so on, 00000001.TMP) are created anew in the temporary
// directory and deleted when it ends. File failures raise Failure.
void SortFolder(Program& program, const Settings& settings, std::string_view system_number,
                std::string_view folder_number);

}  // namespace tarvo
