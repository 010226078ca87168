// Sorting a large folder in memory: the places of its entries are worked
// out from the subjects (sort_thread_order.h) and the entries copied to
// the output a window at a time; the entries themselves are never all in
// memory at once.
//
//  1. first[] = the first entry of each entry's subject, from one pass
//     over the folder, or, when the different subjects do not fit the
//     memory left, from one more pass per part of them: pass p keeps only
//     the subjects whose hash (16 bits of it kept per entry by the first
//     pass) falls in part p.
//  2. first[] becomes the places (PlacesFromFirstEntries); when every entry
//     keeps its place, nothing needs writing.
//  3. For each window of places (the memory left): read the
//     folder through and copy in the entries whose places fall in it; write
//     the window to the output.
// The folder is read a megabyte at a time; after its first pass it is read
// from the file system's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarvo {

class DosFile;
class SortMarkers;

// Bytes of memory per entry that the sort in memory needs at least.
inline constexpr size_t kInMemoryBytesPerEntry = 10;

// Sorts the first count entries of folder into out (from offset 0) using
// about memory bytes (and a megabyte to read with). Entries that fit a
// quarter of memory are read from the folder once and kept for the
// output; others are read again for it. kTooLarge when 10
// bytes per entry and a little table do not fit it, or the subjects do not
// fit even in many parts.
enum class InMemoryResult {
  kTooLarge,  // nothing written: sort another way
  kWritten,   // out holds the sorted entries
  kInOrder,   // the entries are in thread order already: nothing written
};
// The file the sorted entries go to, opened by the first call: a folder in
// thread order already gets none.
using SortOutput = std::function<DosFile&()>;
InMemoryResult SortInMemory(DosFile& folder, uint64_t count, const SortOutput& out, SortMarkers& markers,
                            size_t memory);

}  // namespace tarvo
