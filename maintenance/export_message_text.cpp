#include "maintenance/export_message_text.h"

#include <algorithm>

#include "common/dos_file.h"
#include "common/le_bytes.h"

namespace tarvo {
namespace {

// The most blocks one read takes (1 MiB), and the most a head's read
// takes along on a guess (16 KiB).
constexpr int64_t kMaxReadBlocks = 4096;
constexpr int64_t kMostGuessedBlocks = 64;
constexpr int kGuessEpoch = 64;
// After a miss inside a walk the chain is not contiguous there: reading
// far ahead again would mostly be wasted.
constexpr int64_t kScatteredReadBlocks = 16;

int64_t BlocksFor(int64_t bytes) { return bytes <= 0 ? 0 : (bytes + kBlockSize - 1) / kBlockSize; }

}  // namespace

MessageTextReader::MessageTextReader(DosFile& msg, uint64_t length)
    : msg_(msg), length_(length), visited_(static_cast<size_t>(length / kBlockSize / 64 + 1), 0) {}

bool MessageTextReader::Holds(int64_t position, int64_t bytes) const {
  const int64_t end = buffer_position_ + static_cast<int64_t>(buffer_size_);
  return buffer_position_ != 0 && position >= buffer_position_ && position + bytes <= end;
}

const char* MessageTextReader::Load(int64_t position, int64_t blocks) {
  const int64_t in_file = static_cast<int64_t>(length_) - (position - 1);
  const int64_t bytes = std::min(std::clamp<int64_t>(blocks, 1, kMaxReadBlocks) * kBlockSize, in_file);
  if (bytes < kBlockSize) return nullptr;
  if (buffer_.size() < static_cast<size_t>(bytes)) buffer_.resize(static_cast<size_t>(bytes));
  buffer_position_ = 0;  // empty until the read succeeds
  size_t got = msg_.ReadAt(static_cast<uint64_t>(position - 1), buffer_.data(), static_cast<size_t>(bytes));
  if (got < static_cast<size_t>(kBlockSize)) return nullptr;
  buffer_position_ = position;
  buffer_size_ = got;
  return buffer_.data();
}

const char* MessageTextReader::Block(int64_t position, int64_t want_blocks) {
  if (Holds(position, kBlockSize)) return buffer_.data() + (position - buffer_position_);
  return Load(position, want_blocks);
}

MessageHead MessageTextReader::Head(int32_t position) {
  // The head comes with as many blocks as recent messages needed: most
  // messages then take one read.
  const char* block = Block(position, guess_blocks_);
  if (block == nullptr) return MessageHead{};
  return MessageHead::DecodeFrom(block);
}

int64_t MessageTextReader::Walk(int32_t position, const MessageHead& head, const Sink& sink) {
  const int64_t size = head.size;
  // A chain whose last block lies where a contiguous one would end is read
  // whole, from its first block, in one read.
  const int64_t blocks = size < static_cast<int64_t>(kFirstBlockText) ? 1 : 1 + BlocksFor(size - kBlockSize);
  const bool contiguous = head.last == position + (blocks - 1) * kBlockSize;
  // The guess is the longest of the last 64 to 128 messages: messages of
  // varied length then still mostly take one read.
  longest_now_ = std::max(longest_now_, std::clamp<int64_t>(blocks, 1, kMostGuessedBlocks));
  if (++messages_now_ == kGuessEpoch) {
    longest_before_ = longest_now_;
    longest_now_ = 1;
    messages_now_ = 0;
  }
  guess_blocks_ = std::max(longest_now_, longest_before_);
  const char* block = contiguous && !Holds(position, blocks * kBlockSize) ? Load(position, blocks) : Block(position, 1);
  if (block == nullptr) return 0;
  if (size < static_cast<int64_t>(kFirstBlockText)) {
    // A one-block message: its first size bytes.
    if (size > 0) sink(block + MessageHead::kSize, static_cast<size_t>(size));
    return std::max<int64_t>(size, 0);
  }
  sink(block + MessageHead::kSize, kFirstBlockText);
  int64_t total = static_cast<int64_t>(kFirstBlockText);

  auto mark = [&](int64_t pos) {
    const int64_t index = (pos - 1) / kBlockSize;
    visited_[static_cast<size_t>(index / 64)] |= uint64_t{1} << (index % 64);
    walked_.push_back(index);
  };
  auto seen = [&](int64_t pos) {
    const int64_t index = (pos - 1) / kBlockSize;
    return (visited_[static_cast<size_t>(index / 64)] >> (index % 64)) & 1;
  };
  mark(position);
  int64_t remaining = size - kBlockSize;
  int64_t next = head.next;
  bool first_miss = true;
  while (remaining > 0 && IsBlockPosition(next, length_) && !seen(next)) {
    const int64_t end = buffer_position_ + static_cast<int64_t>(buffer_size_);
    const bool hit = buffer_position_ != 0 && next >= buffer_position_ && next + kBlockSize <= end;
    int64_t want = BlocksFor(remaining);
    if (!hit && !first_miss) want = std::min(want, kScatteredReadBlocks);
    if (!hit) first_miss = false;
    block = Block(next, want);
    if (block == nullptr) break;
    const int64_t take = std::min<int64_t>(remaining, static_cast<int64_t>(kNextBlockText));
    sink(block + 4, static_cast<size_t>(take));
    total += take;
    mark(next);
    next = GetLe32(block);
    remaining -= kBlockSize;
  }
  for (int64_t index : walked_) visited_[static_cast<size_t>(index / 64)] &= ~(uint64_t{1} << (index % 64));
  walked_.clear();
  return total;
}

}  // namespace tarvo
