// Sorting a folder index file into thread order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvo {

struct Program;
struct Settings;

// Folders of up to this many entries are sorted with MergeSortIndex and
// written back in place; larger ones print the markers of the disk sort.
inline constexpr uint64_t kMemorySortLimit = 1000;

// The progress markers of a folder of more than kMemorySortLimit entries
// count runs: runs = the smallest power of two above count / 1000 while
// that is at most kMostSmallRuns (folders of up to 7999 entries); a larger
// folder counts the fewest runs, a power of two and at least 2, of at most
// kLargeRunEntries entries each. run_size = count / runs + 1; the last run
// takes what is left.
inline constexpr uint64_t kMostSmallRuns = 8;
inline constexpr uint64_t kLargeRunEntries = 65536;
struct DiskSortPlan {
  uint64_t runs = 0;
  uint64_t run_size = 0;
};
DiskSortPlan PlanDiskSort(uint64_t count);

// The memory a large folder's sort may use. Peak memory of a program stays
// under 64 MiB with the default: the sort's own memory plus the program's.
struct SortBudget {
  // The places, subjects and output window of the sort in memory (which
  // needs 10 bytes per entry: up to 4.6 million entries), or the records of
  // a run on disk.
  size_t memory = size_t{44} << 20;
  size_t merge_ways = 64;  // runs merged at once on disk
  // The sorted file goes to the disk before it replaces the folder's, so
  // that a power cut cannot leave a renamed file without its entries. A
  // folder file that did not exist (or was empty) before the calling run
  // holds nothing older to lose: it is replaced without that wait
  // (Platform::ReplaceUnflushed).
  bool flush_before_replace = true;
};

// Sorts TV<nn><ffff>.FLD of the database directory: entries of the same
// subject (all 70 bytes, case-sensitive) gathered, groups in the order of
// their first entry, entries in their order inside a group. The entries are
// the file's whole 79-byte records; the file keeps its length and a partial
// record at its end stays as it is. A file without entries (created when
// absent) is closed without output.
//
// Up to kMemorySortLimit entries: the count and ten blanks, and the entries
// that moved written back in place. Above: the count, then "Insufficient
// Disk space" (the folder unchanged) when the temporary directory has less
// free space than three times the file's length, else the markers of
// sort_markers.h while the order is worked out in memory from the subjects
// (sort_in_memory.h) or, for a folder too large for that, with work files
// (sort_on_disk.h); the sorted file goes to TV<nn><ffff>.SRT beside
// the folder file and is renamed over it once flushed (a folder that the
// sort in memory finds in thread order already is left as it is). File
// failures raise Failure, the folder left as it was and every work file
// deleted.
void SortFolder(Program& program, const Settings& settings, std::string_view system_number,
                std::string_view folder_number, const SortBudget& budget = SortBudget{});

}  // namespace tarvo
