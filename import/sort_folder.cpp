// SortFolder puts a folder index file into thread order.
//
// Up to 1000 entries (MergeSortIndex):
//  1. Print the count and ten blanks; read the entries, entry i with key
//     i * 2^32 (merge_sort_index.h).
//  2. Sort by subject and key; walk the result giving each entry of a run
//     of equal subjects its predecessor's key plus 1.
//  3. Sort by key; unless no entry moves, write the sorted entries and a
//     partial last record to TV<nn><ffff>.SRT, as in step 5 below.
// More than 1000 entries:
//  1. Print the count; markers follow at the cursor, each over the last
//     (sort_markers.h).
//  2. Refuse, with "Insufficient Disk space", when three times the file's
//     length exceeds the free space of the temporary directory.
//  3. Work out each entry's place in thread order from the subjects, and
//     write the sorted entries to TV<nn><ffff>.SRT beside the folder file
//     a window at a time (sort_in_memory.h): 10 bytes per entry and the
//     text of the different subjects (in parts, when they are many). A
//     folder in thread order already is left as it is.
//  4. When 10 bytes per entry do not fit the budget (millions of entries),
//     sort with work files instead (sort_on_disk.h).
//  5. Put a partial last record after the entries as it stands, flush the
//     .SRT file and rename it over the folder file, which is thus either
//     the old or the new one whole at any moment.
// Both ways give the same order: the stable sort by each entry's group,
// the groups numbered in the order of their first entries.
#include "import/sort_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/diskfree.h"
#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "import/merge_sort_index.h"
#include "import/sort_in_memory.h"
#include "import/sort_markers.h"
#include "import/sort_on_disk.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr size_t kEntrySize = SortRecord::kEntrySize;
constexpr uint64_t kStartDistance = uint64_t{1} << 32;

// Sorts records (numbers 0 to size - 1) and returns their order.
std::vector<uint32_t> SortedOrder(const std::vector<SortRecord>& records, SortOrder order) {
  if (records.empty()) return {};
  IndexColumns index;
  index.column[0].resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) index.column[0][i] = static_cast<uint32_t>(i);
  const int column = MergeSortIndex(records, index, 0, records.size() - 1, order);
  std::vector<uint32_t> result;
  result.swap(index.column[column]);
  return result;
}

enum class SortResult {
  kRefused,  // by the space check
  kWritten,  // out holds the sorted folder, partial record and all
  kInOrder,  // the folder is in thread order already: out holds nothing
};

// A partial last record goes after the sorted entries as it stands.
void CopyPartialRecord(DosFile& folder, uint64_t count, DosFile& out) {
  const uint64_t entries = count * kEntrySize;
  if (folder.Length() > entries) {
    out.WriteAt(entries, folder.ReadAt(entries, static_cast<size_t>(folder.Length() - entries)));
  }
}

SortResult SortSmall(Program& program, DosFile& folder, size_t count, const SortOutput& out_file) {
  program.screen.Print(NumberItem(static_cast<long long>(count)) + std::string(10, ' '));
  std::vector<SortRecord> records(count);
  for (size_t i = 0; i < count; ++i) {
    if (folder.ReadAt(i * kEntrySize, records[i].bytes.data(), kEntrySize) != kEntrySize) {
      throw Failure(failure::kInputPastEnd);  // the file shrank under the sort
    }
    records[i].set_key(i * kStartDistance);
  }
  const SortRecord* previous = nullptr;
  for (uint32_t number : SortedOrder(records, SortOrder::kSubjectKey)) {
    SortRecord& record = records[number];
    if (previous != nullptr && record.subject() == previous->subject()) record.set_key(previous->key() + 1);
    previous = &record;
  }
  const std::vector<uint32_t> order = SortedOrder(records, SortOrder::kKey);
  size_t first_moved = 0;
  while (first_moved < count && order[first_moved] == first_moved) ++first_moved;
  if (first_moved == count) return SortResult::kInOrder;
  std::string sorted;
  sorted.reserve(count * kEntrySize);
  for (size_t i = 0; i < count; ++i) sorted.append(records[order[i]].bytes.data(), kEntrySize);
  DosFile& out = out_file();
  out.WriteAt(0, sorted);
  CopyPartialRecord(folder, count, out);
  return SortResult::kWritten;
}

// Steps 1 to 4 of the large sort and its partial record into out.
SortResult SortLarge(Program& program, const Settings& settings, DosFile& folder, uint64_t count, const SortOutput& out,
                     const SortBudget& budget) {
  Screen& screen = program.screen;
  screen.Print(NumberItem(static_cast<long long>(count)));
  SortMarkers markers(screen, count);
  // Sorting with work files takes the entries twice over, with their keys.
  const int64_t free = DiskFreeFor(program.platform, settings.temp_dir);
  if (static_cast<int64_t>(3 * folder.Length()) > free) {
    screen.Print("Insufficient Disk space");
    return SortResult::kRefused;
  }
  const InMemoryResult in_memory = SortInMemory(folder, count, out, markers, budget.memory);
  if (in_memory == InMemoryResult::kInOrder) {
    markers.Done();
    return SortResult::kInOrder;
  }
  if (in_memory == InMemoryResult::kTooLarge) {
    DiskSortLimits limits;
    limits.run_entries = std::max<size_t>(budget.memory / (SortRecord::kSize + 2 * sizeof(uint32_t)), 1);
    limits.merge_ways = budget.merge_ways;
    SortOnDisk(program, settings.temp_dir, folder, count, out(), markers, limits);
  }
  CopyPartialRecord(folder, count, out());
  markers.Done();
  return SortResult::kWritten;
}

}  // namespace

DiskSortPlan PlanDiskSort(uint64_t count) {
  // Runs of at most 1000 entries: the smallest power of two above
  // count / 1000 (k = the whole part of log2(count / 1000), plus 1).
  uint64_t runs = 2;
  while (runs * kMemorySortLimit <= count) runs *= 2;
  if (runs > kMostSmallRuns) {
    runs = 2;
    while (count / runs + 1 > kLargeRunEntries) runs *= 2;
  }
  return {runs, count / runs + 1};
}

void SortFolder(Program& program, const Settings& settings, std::string_view system_number,
                std::string_view folder_number, const SortBudget& budget) {
  std::string path = settings.database_dir + "TV" + std::string(system_number) + std::string(folder_number) + ".FLD";
  int number = OpenFile(program, path, "BINARY", static_cast<int>(kEntrySize));
  DosFile& folder = program.files[number];
  const uint64_t count = folder.Length() / kEntrySize;
  if (count > 0) {
    // A write back over the entries could be cut short by a full disk or a
    // kill and leave some entries twice and others not at all: the sorted
    // file is written beside the folder's and renamed over it when whole.
    const std::string work = path.substr(0, path.size() - 4) + ".SRT";
    // Opened when the first sorted entry is written: a folder in thread
    // order already is left without creating a file.
    int sorted_number = 0;
    const SortOutput out = [&]() -> DosFile& {
      if (sorted_number == 0) sorted_number = program.files.Open(work, FileMode::kWork, static_cast<int>(kEntrySize));
      return program.files[sorted_number];
    };
    SortResult result = SortResult::kRefused;
    try {
      result = count <= kMemorySortLimit ? SortSmall(program, folder, static_cast<size_t>(count), out)
                                         : SortLarge(program, settings, folder, count, out, budget);
      if (sorted_number != 0) {
        if (result == SortResult::kWritten && budget.flush_before_replace) program.files[sorted_number].Flush();
        program.files.Close(sorted_number);
      }
    } catch (...) {
      if (sorted_number != 0) {
        program.files.CloseQuietly(sorted_number);  // the work file goes anyway
        program.platform.Delete(work);
      }
      throw;
    }
    program.files.Close(number);
    if (result != SortResult::kWritten) {
      // Also a work file a killed sort left behind.
      program.platform.Delete(work);
      return;
    }
    const int rc = budget.flush_before_replace ? program.platform.Rename(work, path)
                                               : program.platform.ReplaceUnflushed(work, path);
    if (rc != 0) {
      program.platform.Delete(work);
      throw Failure(rc, path);
    }
    return;
  }
  program.files.Close(number);
}

}  // namespace tarvo
