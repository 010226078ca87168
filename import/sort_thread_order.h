// The thread order of a folder worked out from its subjects alone: where
// each entry goes, without holding the entries themselves.
//
// Entries with the same subject (all 70 bytes) form a group; groups follow
// in the order of their first entry and keep their entries' order. So with
// first[i] the number of the first entry of entry i's subject, the place of
// entry i is the number of entries whose first entry comes before first[i],
// plus the number of earlier entries with the same first[i]: the stable
// sort by first entry. This is the order of the sort by subject and key,
// then by key, with the keys of merge_sort_index.h.
//
// first[] is found with a table of subjects (SubjectTable). When the
// folder's different subjects do not fit the memory at once, they are
// split by hash into parts, one table per part and pass over the entries:
// a subject's entries all fall in the same part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

// The hash of a 70-byte subject, blank padding left out.
uint64_t SubjectHash(const char* subject);

// Subjects met so far, each with the number of its first entry.
class SubjectTable {
 public:
  explicit SubjectTable(size_t memory_budget);

  // The first entry of the subject (whose SubjectHash is hash); entry when
  // the subject is new, which is then kept. False, with nothing kept, once
  // the table would need more memory than its budget.
  bool FirstEntry(const char* subject, uint64_t hash, uint32_t entry, uint32_t* first);

  size_t subjects() const { return first_.size(); }
  size_t MemoryUse() const;

 private:
  void Grow();

  size_t budget_;
  // Open addressing: slot = subject number + 1 (0 empty) in the low 32
  // bits, 32 bits of the hash above, so most misses compare no text.
  std::vector<uint64_t> slots_;
  // Per subject: its text without trailing blanks in text_, its hash and
  // its first entry.
  std::vector<uint32_t> text_start_;
  std::vector<uint8_t> text_length_;
  std::vector<uint64_t> hash_;
  std::vector<uint32_t> first_;
  std::vector<char> text_;
};

// Turns first[] (entry numbers, each at most its own index) into the
// places of the entries in thread order, in place. count is scratch of the
// same length.
void PlacesFromFirstEntries(std::vector<uint32_t>& first, std::vector<uint32_t>& count);

}  // namespace tarvo
