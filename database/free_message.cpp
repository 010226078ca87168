#include "database/free_message.h"

#include <algorithm>

#include "common/dos_file.h"
#include "common/le_bytes.h"
#include "database/history_map.h"
#include "database/message_file_format.h"

namespace tarvo {
namespace {

int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

void FreeMessage(DosFile& file, int64_t position, HistoryMap& history) {
  if (position == 0) return;
  const uint64_t length = file.Length();
  if (!IsBlockPosition(position, length)) return;

  char bytes[MessageHead::kSize];
  file.ReadAt(0, bytes, MessageFileHeader::kSize);
  MessageFileHeader header = MessageFileHeader::DecodeFrom(bytes);
  file.ReadAt(static_cast<uint64_t>(position - 1), bytes, MessageHead::kSize);
  MessageHead head = MessageHead::DecodeFrom(bytes);

  if (head.ref_count > 1) {
    --head.ref_count;
    head.EncodeTo(bytes);
    file.WriteAt(static_cast<uint64_t>(position - 1), bytes, MessageHead::kSize);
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
      char link[4];
      file.ReadAt(static_cast<uint64_t>(current - 1), link, sizeof link);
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
