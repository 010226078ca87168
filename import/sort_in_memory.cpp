#include "import/sort_in_memory.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "import/merge_sort_index.h"
#include "import/sort_markers.h"
#include "import/sort_thread_order.h"

namespace tarvo {
namespace {

constexpr size_t kEntrySize = SortRecord::kEntrySize;
// Entries read from the folder at once: about 1 MiB.
constexpr size_t kReadEntries = 13273;
// Written at once: one write of tens of megabytes is many times slower than
// the same bytes a megabyte at a time.
constexpr size_t kWritePiece = size_t{1} << 20;
// The least memory for the table of subjects and for the output window.
constexpr size_t kLeastTable = size_t{64} << 10;
constexpr size_t kLeastWindow = size_t{64} << 10;

// The folder's entries, handed with their numbers to a visit a megabyte
// at a time as they are read; entries that fit a quarter of the memory
// are read once and kept, and later visits go through them in memory.
class FolderEntries {
 public:
  FolderEntries(DosFile& folder, uint64_t count, bool keep) : folder_(folder), count_(count), keep_(keep) {
    if (keep_) {
      kept_.resize(static_cast<size_t>(count) * kEntrySize);
    } else {
      block_.resize(kReadEntries * kEntrySize);
    }
  }
  template <typename Visit>
  void ForEach(Visit&& visit) {
    if (read_) {
      for (uint64_t i = 0; i < count_; ++i) visit(static_cast<uint32_t>(i), kept_.data() + i * kEntrySize);
      return;
    }
    for (uint64_t first = 0; first < count_; first += kReadEntries) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadEntries, count_ - first));
      char* to = keep_ ? kept_.data() + first * kEntrySize : block_.data();
      if (folder_.ReadAt(first * kEntrySize, to, n * kEntrySize) != n * kEntrySize) {
        throw Failure(failure::kInputPastEnd);  // the file shrank under the sort
      }
      for (size_t i = 0; i < n; ++i) visit(static_cast<uint32_t>(first + i), to + i * kEntrySize);
    }
    read_ = keep_;
  }
  // Memory the kept entries take (the megabyte read block lies outside the
  // sort's memory, as the header says).
  size_t kept_memory() const { return kept_.size(); }
  // The entries, once a visit has read them and they are kept; else nullptr.
  const char* kept() const { return read_ ? kept_.data() : nullptr; }

 private:
  DosFile& folder_;
  uint64_t count_;
  bool keep_;
  bool read_ = false;
  std::vector<char> kept_;
  std::vector<char> block_;
};

// A folder kept in memory with at least this many entries has its
// subjects worked on by several threads.
constexpr uint64_t kSplitEntries = 16384;
constexpr unsigned kMostSplitThreads = 4;

// The threads to split a kept folder's subjects among; 1 for no split.
unsigned SplitThreads(uint64_t count) {
  if (count < kSplitEntries) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostSplitThreads);
}

// first[] of kept entries with the subjects split by hash among threads,
// each with a table of its own: a subject's entries all fall to one
// thread, and each thread writes first[] of its entries only, so first[]
// is what one table would give. Each thread hashes a range of the entries
// first. False when a thread's part does not fit its share of
// table_memory (first[] is then worked out again the single way).
bool SplitFirstEntries(const char* kept, uint64_t count, unsigned threads, size_t table_memory,
                       std::vector<uint32_t>& first, std::vector<uint16_t>& part_of) {
  std::vector<uint64_t> hashes(static_cast<size_t>(count));
  std::atomic<bool> fits{true};
  std::barrier hashed(static_cast<std::ptrdiff_t>(threads));
  auto work = [&](unsigned t) {
    try {
      const uint64_t begin = count * t / threads, end = count * (t + 1) / threads;
      for (uint64_t e = begin; e < end; ++e) {
        hashes[e] = SubjectHash(kept + e * kEntrySize + SortRecord::kSubjectOffset);
        part_of[e] = static_cast<uint16_t>(hashes[e] >> 48);
      }
    } catch (...) {
      fits = false;
    }
    hashed.arrive_and_wait();
    try {
      SubjectTable table(table_memory / threads);
      for (uint64_t e = 0; e < count && fits.load(std::memory_order_relaxed); ++e) {
        if (part_of[e] % threads != t) continue;
        const uint32_t entry = static_cast<uint32_t>(e);
        if (!table.FirstEntry(kept + e * kEntrySize + SortRecord::kSubjectOffset, hashes[e], entry, &first[e])) {
          fits = false;
        }
      }
    } catch (...) {
      fits = false;  // out of memory: the single way copes with less
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, t);
  } catch (...) {
    // No thread to be had: the ones started are let through the barrier
    // for the threads missing (this one among them), with nothing to do.
    fits = false;
    for (size_t i = helpers.size(); i < threads; ++i) hashed.arrive_and_drop();
    for (std::thread& helper : helpers) helper.join();
    return false;
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
  return fits.load();
}

// Step 1: first[] from one table of all subjects when they fit
// table_memory, else from one pass per part of them. part_of[] keeps 16
// bits of each subject's hash, so that a pass hashes only its own part.
bool FindFirstEntries(FolderEntries& entries, uint64_t count, size_t table_memory, std::vector<uint32_t>& first,
                      std::vector<uint16_t>& part_of, SortMarkers& markers) {
  const unsigned threads = entries.kept_memory() > 0 ? SplitThreads(count) : 1;
  if (threads > 1 && table_memory > count * sizeof(uint64_t)) {
    entries.ForEach([&](uint32_t entry, const char*) {
      if ((entry + 1) % kReadEntries == 0) markers.FirstPhaseRead(entry + 1);
    });
    // The threads' tables share what the hashes (8 bytes an entry) leave.
    if (SplitFirstEntries(entries.kept(), count, threads, table_memory - count * sizeof(uint64_t), first, part_of)) {
      return true;
    }
  }
  size_t parts = 1;
  {
    SubjectTable table(table_memory);
    uint64_t fitted = 0;  // entries up to this one went into the table
    bool fits = true;
    entries.ForEach([&](uint32_t entry, const char* bytes) {
      const char* subject = bytes + SortRecord::kSubjectOffset;
      const uint64_t hash = SubjectHash(subject);
      part_of[entry] = static_cast<uint16_t>(hash >> 48);
      if (fits && !(fits = table.FirstEntry(subject, hash, entry, &first[entry]))) fitted = entry;
      if ((entry + 1) % kReadEntries == 0) markers.FirstPhaseRead(entry + 1);
    });
    if (fits) return true;
    // As many parts as the table's growth so far promises, with room.
    const double promised = static_cast<double>(table.MemoryUse()) * static_cast<double>(count) /
                            static_cast<double>(fitted + 1) * 1.25;
    while (parts < 65536 && promised / static_cast<double>(parts) > static_cast<double>(table_memory)) parts *= 2;
  }
  for (;;) {
    bool fits = true;
    for (size_t part = 0; part < parts && fits; ++part) {
      SubjectTable table(table_memory);
      entries.ForEach([&](uint32_t entry, const char* bytes) {
        if (!fits || part_of[entry] % parts != part) return;
        const char* subject = bytes + SortRecord::kSubjectOffset;
        fits = table.FirstEntry(subject, SubjectHash(subject), entry, &first[entry]);
      });
    }
    if (fits) return true;
    if (parts >= 65536) return false;  // one subject's worth of table: the disk sort copes
    parts *= 4;
  }
}

}  // namespace

InMemoryResult SortInMemory(DosFile& folder, uint64_t count, const SortOutput& out_file, SortMarkers& markers,
                            size_t memory) {
  if (count >= UINT32_MAX || memory < kLeastTable || count > (memory - kLeastTable) / kInMemoryBytesPerEntry) {
    return InMemoryResult::kTooLarge;
  }
  const size_t places_bytes = static_cast<size_t>(count) * sizeof(uint32_t);
  // A folder whose entries fit a quarter of the memory is read once.
  FolderEntries entries(folder, count, count <= memory / 4 / kEntrySize);
  std::vector<uint32_t> places(static_cast<size_t>(count));
  {
    // The counts of step 2 take as much again as first[] once the table
    // and part_of[] have gone; the table may have what is left.
    std::vector<uint16_t> part_of(static_cast<size_t>(count));
    const size_t used = 2 * places_bytes + part_of.size() * sizeof(uint16_t) + entries.kept_memory();
    const size_t table_memory = memory - used;
    if (!FindFirstEntries(entries, count, table_memory, places, part_of, markers)) {
      return InMemoryResult::kTooLarge;
    }
    part_of = {};
    std::vector<uint32_t> counts;
    PlacesFromFirstEntries(places, counts);
  }
  markers.SecondPhaseDone();
  markers.Writing();
  bool in_order = true;
  for (size_t i = 0; i < places.size() && in_order; ++i) in_order = places[i] == i;
  if (in_order) return InMemoryResult::kInOrder;
  DosFile& out = out_file();

  const size_t used = places_bytes + entries.kept_memory();
  const size_t window_bytes = std::max(kLeastWindow, memory > used ? memory - used : 0);
  const uint64_t window_entries = std::min<uint64_t>(count, std::max<size_t>(window_bytes / kEntrySize, 1));
  std::vector<char> window(static_cast<size_t>(window_entries) * kEntrySize);
  for (uint64_t low = 0; low < count; low += window_entries) {
    const uint64_t high = std::min(count, low + window_entries);
    entries.ForEach([&](uint32_t entry, const char* bytes) {
      const uint32_t place = places[entry];
      if (place >= low && place < high) std::memcpy(window.data() + (place - low) * kEntrySize, bytes, kEntrySize);
    });
    const size_t size = static_cast<size_t>(high - low) * kEntrySize;
    for (size_t at = 0; at < size; at += kWritePiece) {
      out.WriteAt(low * kEntrySize + at, window.data() + at, std::min(kWritePiece, size - at));
    }
  }
  return InMemoryResult::kWritten;
}

}  // namespace tarvo
