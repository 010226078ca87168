#include "import/sort_thread_order.h"

#include <cstring>

#include "import/merge_sort_index.h"

namespace tarvo {
namespace {

constexpr size_t kSubjectSize = SortRecord::kSubjectSize;

// The subject's length without trailing blanks: two subjects are equal over
// all 70 bytes exactly when these parts are equal.
size_t TrimmedLength(const char* subject) {
  size_t n = kSubjectSize;
  while (n > 0 && subject[n - 1] == ' ') --n;
  return n;
}

uint64_t Mix(uint64_t h, uint64_t word) {
  h ^= word;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

uint64_t HashOf(const char* text, size_t length) {
  uint64_t h = 0x243F6A8885A308D3ull ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    h = Mix(h, word);
  }
  uint64_t last = 0;
  std::memcpy(&last, text + i, length - i);
  return Mix(h, last);
}

constexpr size_t kFirstSlots = size_t{1} << 12;

}  // namespace

ThreadOrder::ThreadOrder(size_t expected_entries, size_t memory_budget)
    : budget_(memory_budget), slots_(kFirstSlots, 0) {
  group_of_.reserve(expected_entries);
}

size_t ThreadOrder::MemoryUse() const {
  return group_of_.capacity() * sizeof(uint32_t) + slots_.size() * sizeof(uint64_t) +
         text_start_.capacity() * (sizeof(uint32_t) * 2 + sizeof(uint64_t) + 1) + text_.capacity();
}

void ThreadOrder::Grow() {
  std::vector<uint64_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (size_t g = 0; g < hash_.size(); ++g) {
    size_t at = hash_[g] & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = (hash_[g] >> 32 << 32) | (g + 1);
  }
  slots_.swap(slots);
}

bool ThreadOrder::Add(const char* subject) {
  const size_t length = TrimmedLength(subject);
  const uint64_t hash = HashOf(subject, length);
  const uint64_t tag = hash >> 32 << 32;
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) break;
    if ((slot & ~uint64_t{0xFFFFFFFF}) != tag) continue;
    const uint32_t g = static_cast<uint32_t>(slot) - 1;
    if (text_length_[g] == length && std::memcmp(text_.data() + text_start_[g], subject, length) == 0) {
      group_of_.push_back(g);
      ++group_count_[g];
      return true;
    }
  }
  // A new group: its subject is kept for the comparisons that follow.
  const size_t g = group_count_.size();
  if (g >= UINT32_MAX - 1 || text_.size() + length > UINT32_MAX) return false;
  slots_[at] = tag | (g + 1);
  text_start_.push_back(static_cast<uint32_t>(text_.size()));
  text_length_.push_back(static_cast<uint8_t>(length));
  hash_.push_back(hash);
  group_count_.push_back(1);
  text_.insert(text_.end(), subject, subject + length);
  group_of_.push_back(static_cast<uint32_t>(g));
  if (2 * group_count_.size() > slots_.size()) Grow();
  // The places were counted from the start (reserved); the tables grow
  // only with new groups.
  return MemoryUse() <= budget_;
}

std::vector<uint32_t> ThreadOrder::TakePlaces() {
  // The first place of each group, in the order of the groups.
  uint32_t next = 0;
  for (uint32_t& count : group_count_) {
    const uint32_t size = count;
    count = next;
    next += size;
  }
  for (uint32_t& entry : group_of_) entry = group_count_[entry]++;
  std::vector<uint32_t> places;
  places.swap(group_of_);
  // The tables go before the caller needs its memory for the entries.
  slots_ = {};
  text_start_ = {};
  text_length_ = {};
  hash_ = {};
  group_count_ = {};
  text_ = {};
  return places;
}

}  // namespace tarvo
