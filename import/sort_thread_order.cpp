#include "import/sort_thread_order.h"

#include <cstring>

#include "import/merge_sort_index.h"

namespace tarvo {
namespace {

constexpr size_t kSubjectSize = SortRecord::kSubjectSize;
constexpr size_t kFirstSlots = size_t{1} << 12;

// The subject's length without trailing blanks: two subjects are equal over
// all 70 bytes exactly when these parts are equal.
size_t TrimmedLength(const char* subject) {
  // Most subjects end in many blanks: eight at a time, then one by one.
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  size_t n = kSubjectSize;
  for (uint64_t word; n >= 8; n -= 8) {
    std::memcpy(&word, subject + n - 8, 8);
    if (word != kBlanks) break;
  }
  while (n > 0 && subject[n - 1] == ' ') --n;
  return n;
}

uint64_t Mix(uint64_t h, uint64_t word) {
  h ^= word;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

}  // namespace

uint64_t SubjectHash(const char* subject) {
  const size_t length = TrimmedLength(subject);
  uint64_t h = 0x243F6A8885A308D3ull ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, subject + i, 8);
    h = Mix(h, word);
  }
  uint64_t last = 0;
  std::memcpy(&last, subject + i, length - i);
  h = Mix(h, last);
  return h ^ (h >> 32) * 0xC2B2AE3D27D4EB4Full;
}

SubjectTable::SubjectTable(size_t memory_budget) : budget_(memory_budget), slots_(kFirstSlots, 0) {}

size_t SubjectTable::MemoryUse() const {
  return slots_.size() * sizeof(uint64_t) + text_start_.capacity() * sizeof(uint32_t) + text_length_.capacity() +
         hash_.capacity() * sizeof(uint64_t) + first_.capacity() * sizeof(uint32_t) + text_.capacity();
}

void SubjectTable::Grow() {
  std::vector<uint64_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (size_t s = 0; s < hash_.size(); ++s) {
    size_t at = hash_[s] & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = (hash_[s] >> 32 << 32) | (s + 1);
  }
  slots_.swap(slots);
}

bool SubjectTable::FirstEntry(const char* subject, uint64_t hash, uint32_t entry, uint32_t* first) {
  const size_t length = TrimmedLength(subject);
  const uint64_t tag = hash >> 32 << 32;
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) break;
    if ((slot >> 32 << 32) != tag) continue;
    const uint32_t s = static_cast<uint32_t>(slot) - 1;
    if (text_length_[s] == length && std::memcmp(text_.data() + text_start_[s], subject, length) == 0) {
      *first = first_[s];
      return true;
    }
  }
  // A new subject: kept for the comparisons that follow, when it fits.
  const size_t s = first_.size();
  if (s + 2 >= UINT32_MAX || text_.size() + length > UINT32_MAX) return false;
  // What growing would add at its peak (the old and the new storage).
  const size_t more = (2 * (s + 1) > slots_.size() ? 2 * slots_.size() * sizeof(uint64_t) : 0) +
                      (text_.size() + length > text_.capacity() ? 2 * (text_.capacity() + length) : 0) +
                      (s == first_.capacity() ? 2 * (s + 1) * (2 * sizeof(uint32_t) + sizeof(uint64_t) + 1) : 0);
  if (MemoryUse() + more > budget_) return false;
  slots_[at] = tag | (s + 1);
  text_start_.push_back(static_cast<uint32_t>(text_.size()));
  text_length_.push_back(static_cast<uint8_t>(length));
  hash_.push_back(hash);
  first_.push_back(entry);
  text_.insert(text_.end(), subject, subject + length);
  if (2 * first_.size() > slots_.size()) Grow();
  *first = entry;
  return true;
}

void PlacesFromFirstEntries(std::vector<uint32_t>& first, std::vector<uint32_t>& count) {
  count.assign(first.size(), 0);
  for (uint32_t f : first) ++count[f];
  // count[f] becomes the first place of the group that starts at entry f.
  uint32_t next = 0;
  for (uint32_t& c : count) {
    const uint32_t size = c;
    c = next;
    next += size;
  }
  for (uint32_t& f : first) f = count[f]++;
}

}  // namespace tarvo
