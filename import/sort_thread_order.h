// The thread order of a folder worked out from its subjects alone, in one
// pass over the entries: where each entry goes, without holding the
// entries themselves.
//
// Entries with the same subject (all 70 bytes) form a group; groups follow
// in the order of their first entry and keep their entries' order, so the
// place of entry i is the number of entries of earlier groups plus the
// number of earlier entries of its own group. This is the order of the
// sort by subject and key, then by key, with the keys of merge_sort_index.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvo {

class ThreadOrder {
 public:
  // memory_budget: the most bytes the order may take (the places, the
  // table of subjects and their text); expected_entries sizes the places.
  ThreadOrder(size_t expected_entries, size_t memory_budget);

  // Adds the next entry's 70-byte subject. False once the order would need
  // more than the budget (too many different subjects): the caller then
  // sorts another way.
  bool Add(const char* subject);

  // The place (0-based) of every entry added, by entry number; the order
  // can take no more entries afterwards.
  std::vector<uint32_t> TakePlaces();

  size_t groups() const { return group_count_.size(); }

 private:
  size_t MemoryUse() const;
  void Grow();

  size_t budget_;
  // Group of each entry until TakePlaces turns them into places.
  std::vector<uint32_t> group_of_;
  // Open addressing: slot = group number + 1 (0 empty) in the low 32 bits,
  // 32 bits of the subject's hash above, so most misses compare no text.
  std::vector<uint64_t> slots_;
  // Per group: its subject without trailing blanks in text_, its hash and
  // its number of entries.
  std::vector<uint32_t> text_start_;
  std::vector<uint8_t> text_length_;
  std::vector<uint64_t> hash_;
  std::vector<uint32_t> group_count_;
  std::vector<char> text_;
};

}  // namespace tarvo
