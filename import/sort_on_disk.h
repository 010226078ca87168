// Sorting a folder too large for the in-memory sort: runs of entries sorted
// in memory go to work files in the temporary directory, and one k-way
// merge per phase puts them together.
//
//  1. Phase 1: runs of up to run_entries entries, each sorted by subject and
//     key (key = entry number * 2^32, see merge_sort_index.h), to work
//     files.
//  2. One merge of all runs by subject and key; as the records stream out,
//     each whose subject equals its predecessor's takes the predecessor's
//     key plus 1 (the first record starts a group of its own), and they
//     are gathered into the runs of phase 2, each sorted by key, to work
//     files.
//  3. One merge of those runs by key; the entries, without their keys, go
//     to the output file from its start.
// With more runs than merge_ways, runs are first merged merge_ways at a
// time into longer runs (never for a folder the budget's runs cover in
// merge_ways runs). Keys are unique, so the merges need no tie rule.
// Work files get names of their own (OpenUniqueWorkFile: SORT<4 hex
// digits>.RUN), stay open until
// they are deleted, and are all deleted when the sort ends or fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {

class DosFile;
class SortMarkers;
struct Program;

struct DiskSortLimits {
  size_t run_entries = 0;  // entries sorted in memory at once
  size_t merge_ways = 0;   // runs merged at once
};

// Sorts the first count entries of folder into out (from offset 0). File
// failures raise Failure.
void SortOnDisk(Program& program, const std::string& temp_dir, DosFile& folder, uint64_t count, DosFile& out,
                SortMarkers& markers, const DiskSortLimits& limits);

}  // namespace tarvo
