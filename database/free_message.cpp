#include "database/free_message.h"

#include <algorithm>
#include <cstring>

#include "common/dos_file.h"
#include "common/le_bytes.h"
#include "database/history_map.h"
#include "database/message_file_format.h"

namespace tarvo {
namespace {

int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// The head is read with the blocks after it, as many as a message of a few
// KiB fills: a contiguous chain's links then come from this one read.
constexpr size_t kSpanBytes = 17 * kBlockSize;

}  // namespace

void FreeMessage(DosFile& file, int64_t position, HistoryMap& history) {
  if (position == 0) return;
  const uint64_t length = file.Length();
  if (!IsBlockPosition(position, length)) return;

  char bytes[MessageHead::kSize];
  file.ReadAt(0, bytes, MessageFileHeader::kSize);
  MessageFileHeader header = MessageFileHeader::DecodeFrom(bytes);
  const uint64_t start = static_cast<uint64_t>(position - 1);
  char span[kSpanBytes];
  const size_t got = file.ReadAt(start, span, static_cast<size_t>(std::min<uint64_t>(kSpanBytes, length - start)));
  MessageHead head = MessageHead::DecodeFrom(span);

  if (head.ref_count > 1) {
    // Only the count changes: its two bytes are all that is written.
    char count[2];
    PutLe16(count, static_cast<int16_t>(head.ref_count - 1));
    file.WriteAt(start + 12, count, sizeof count);
    return;
  }

  history.Put(position, ' ');

  // The chain from position to its last block; a consistent chain has
  // size / 256 + 1 blocks.
  const int64_t file_blocks = static_cast<int64_t>(length / kBlockSize);
  const int64_t bound = std::min<int64_t>(file_blocks, std::max<int64_t>(1, head.size / kBlockSize + 1));
  int64_t current = position;
  int64_t blocks = 1;
  int32_t next = head.next;
  bool whole = false;  // the chain reached its `last` block
  for (;;) {
    if (current == head.last) {
      whole = true;
      break;
    }
    if (current != position) {
      // Nothing is written during the walk, so the span still holds what
      // the file holds.
      const uint64_t at = static_cast<uint64_t>(current - 1);
      char link[4];
      if (at >= start && at + sizeof link <= start + got) {
        std::memcpy(link, span + (at - start), sizeof link);
      } else {
        file.ReadAt(at, link, sizeof link);
      }
      next = GetLe32(link);
    }
    if (next == 0 || !IsBlockPosition(next, length)) break;  // freed up to here
    if (blocks >= bound) {
      // A loop, or a chain longer than its size: only the first block is
      // sure to be this message's alone.
      current = position;
      blocks = 1;
      break;
    }
    current = next;
    ++blocks;
  }
  const int64_t freed =
      whole ? (std::max<int64_t>(head.size, 0) + kBlockSize - 1) / kBlockSize * kBlockSize
            : blocks * kBlockSize;

  const bool list_usable = header.free_head != 0 && IsBlockPosition(header.free_head, length) &&
                           IsBlockPosition(header.free_tail, length);
  if (list_usable) {
    char link[4];
    PutLe32(link, position);
    file.WriteAt(static_cast<uint64_t>(header.free_tail - 1), link, sizeof link);
    header.free_bytes = Wrap32(static_cast<int64_t>(header.free_bytes) + freed);
  } else {
    header.free_head = static_cast<int32_t>(position);
    header.free_bytes = Wrap32(freed);
  }
  header.free_tail = static_cast<int32_t>(current);
  header.EncodeTo(bytes);
  file.WriteAt(0, bytes, 12);
}

}  // namespace tarvo
