// SortFolder puts a folder index file into thread order.
//
// Up to 1000 entries (MergeSortIndex):
//  1. Print the count and ten blanks; read the entries, entry i with key
//     i * 2^32 (merge_sort_index.h).
//  2. Sort by subject and key; walk the result giving each entry of a run
//     of equal subjects its predecessor's key plus 1.
//  3. Sort by key and write the entries back from the first one that moved.
// More than 1000 entries:
//  1. Print the count; markers follow at the cursor, each over the last
//     (sort_markers.h).
//  2. Refuse, with "Insufficient Disk space", when three times the file's
//     length exceeds the free space of the temporary directory.
//  3. Read the subjects once, working out each entry's place in thread
//     order (ThreadOrder): 4 bytes per entry and the text of each
//     different subject.
//  4. Write the sorted entries to TV<nn><ffff>.SRT beside the folder file
//     a window at a time: for each window of places, read the folder
//     through and copy in the entries whose places fall in it.
//  5. When the order would take more than the budget (very many different
//     subjects), sort with work files instead (sort_on_disk.h).
//  6. Put a partial last record after the entries as it stands, flush the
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
#include "import/sort_markers.h"
#include "import/sort_on_disk.h"
#include "import/sort_thread_order.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr size_t kEntrySize = SortRecord::kEntrySize;
constexpr uint64_t kStartDistance = uint64_t{1} << 32;
// Entries read from the folder at once by the large sort: about 1 MiB.
constexpr size_t kReadEntries = 13273;
constexpr size_t kWritePiece = size_t{1} << 20;
// The output window never gets smaller than this, whatever the places take.
constexpr size_t kLeastWindow = size_t{8} << 20;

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

void SortSmall(Program& program, DosFile& folder, size_t count) {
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
  // Entries before the first one that moves are already in place.
  size_t i = 0;
  while (i < count && order[i] == i) ++i;
  for (; i < count; ++i) folder.WriteAt(i * kEntrySize, records[order[i]].bytes.data(), kEntrySize);
}

// Reads entries first .. first + n - 1 of the folder into block.
void ReadBlock(DosFile& folder, uint64_t first, size_t n, std::vector<char>& block) {
  if (folder.ReadAt(first * kEntrySize, block.data(), n * kEntrySize) != n * kEntrySize) {
    throw Failure(failure::kInputPastEnd);  // the file shrank under the sort
  }
}

// Steps 3 and 4 of the large sort; false, with nothing written, when the
// order does not fit the budget.
bool SortInMemory(DosFile& folder, uint64_t count, DosFile& out, SortMarkers& markers, const SortBudget& budget) {
  if (count >= UINT32_MAX) return false;
  std::vector<char> block(kReadEntries * kEntrySize);
  std::vector<uint32_t> places;
  {
    ThreadOrder order(static_cast<size_t>(count), budget.order);
    for (uint64_t first = 0; first < count; first += kReadEntries) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadEntries, count - first));
      ReadBlock(folder, first, n, block);
      for (size_t i = 0; i < n; ++i) {
        if (!order.Add(block.data() + i * kEntrySize + SortRecord::kSubjectOffset)) return false;
      }
      markers.FirstPhaseRead(first + n);
    }
    places = order.TakePlaces();
  }
  markers.SecondPhaseDone();

  markers.Writing();
  const size_t places_bytes = places.size() * sizeof(uint32_t);
  const size_t window_bytes = std::max(kLeastWindow, budget.memory > places_bytes ? budget.memory - places_bytes : 0);
  const uint64_t window_entries = std::min<uint64_t>(count, std::max<size_t>(window_bytes / kEntrySize, 1));
  std::vector<char> window(static_cast<size_t>(window_entries) * kEntrySize);
  for (uint64_t low = 0; low < count; low += window_entries) {
    const uint64_t high = std::min(count, low + window_entries);
    for (uint64_t first = 0; first < count; first += kReadEntries) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadEntries, count - first));
      ReadBlock(folder, first, n, block);
      const uint32_t* place = places.data() + first;
      for (size_t i = 0; i < n; ++i) {
        if (place[i] >= low && place[i] < high) {
          std::memcpy(window.data() + (place[i] - low) * kEntrySize, block.data() + i * kEntrySize, kEntrySize);
        }
      }
    }
    // In pieces: one write of tens of megabytes is many times slower than
    // the same bytes a megabyte at a time.
    const size_t size = static_cast<size_t>(high - low) * kEntrySize;
    for (size_t at = 0; at < size; at += kWritePiece) {
      out.WriteAt(low * kEntrySize + at, window.data() + at, std::min(kWritePiece, size - at));
    }
  }
  return true;
}

// Steps 1 to 5 of the large sort into out; false when the space check
// refused it (nothing written).
bool SortLarge(Program& program, const Settings& settings, DosFile& folder, uint64_t count, DosFile& out,
               const SortBudget& budget) {
  Screen& screen = program.screen;
  screen.Print(NumberItem(static_cast<long long>(count)));
  SortMarkers markers(screen, count);
  // Sorting with work files takes the entries twice over, with their keys.
  const int64_t free = DiskFreeFor(program.platform, settings.temp_dir);
  if (static_cast<int64_t>(3 * folder.Length()) > free) {
    screen.Print("Insufficient Disk space");
    return false;
  }
  if (!SortInMemory(folder, count, out, markers, budget)) {
    DiskSortLimits limits;
    limits.run_entries = std::max<size_t>(budget.memory / (SortRecord::kSize + 2 * sizeof(uint32_t)), 1);
    limits.merge_ways = budget.merge_ways;
    SortOnDisk(program, settings.temp_dir, folder, count, out, markers, limits);
  }
  const uint64_t entries = count * kEntrySize;
  if (folder.Length() > entries) {
    out.WriteAt(entries, folder.ReadAt(entries, static_cast<size_t>(folder.Length() - entries)));
  }
  markers.Done();
  return true;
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
  if (count == 0) {
    // nothing to sort, nothing printed
  } else if (count <= kMemorySortLimit) {
    SortSmall(program, folder, static_cast<size_t>(count));
  } else {
    // A long write back over the entries could be cut short by a full
    // disk and leave some entries twice and others not at all: the sorted
    // file is written beside the folder's and renamed over it when whole.
    const std::string work = path.substr(0, path.size() - 4) + ".SRT";
    int sorted_number = program.files.Open(work, FileMode::kWork, static_cast<int>(kEntrySize));
    bool sorted = false;
    try {
      sorted = SortLarge(program, settings, folder, count, program.files[sorted_number], budget);
      program.files[sorted_number].Flush();
      program.files.Close(sorted_number);
    } catch (...) {
      try {
        if (program.files.IsOpen(sorted_number)) program.files.Close(sorted_number);
      } catch (...) {
        // the work file goes anyway
      }
      program.platform.Delete(work);
      throw;
    }
    program.files.Close(number);
    if (!sorted) {
      program.platform.Delete(work);
      return;
    }
    if (int rc = program.platform.Rename(work, path); rc != 0) {
      program.platform.Delete(work);
      throw Failure(rc);
    }
    return;
  }
  program.files.Close(number);
}

}  // namespace tarvo
