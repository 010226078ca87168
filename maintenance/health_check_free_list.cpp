/*
 * Turns a map of block marks into a chain of free blocks in the message file. The walk goes down
 * from the highest usable index, so the position each block must link to, that of the free block
 * above it, is already known and one pass is enough. Neighbouring blocks are gathered in one
 * buffer, and the header block follows once the chain is out.
 */
#include "maintenance/health_check_free_list.h"

#include <algorithm>
#include <cstring>

#include "common/dos_file.h"
#include "common/le_bytes.h"
#include "database/history_map.h"
#include "database/message_file_format.h"
#include "maintenance/block_map.h"

namespace tarvo {
namespace {

constexpr int64_t kRunBlocks = 4096;  // at most 1 MiB per write

bool IsFree(const BlockMap& map, int64_t index) { return map.Get(index) != '1'; }

}  // namespace

int64_t LastFreeIndex(const BlockMap& map) {
  return std::min<int64_t>(map.size() - 1, (kMaxMessageFileLength - kBlockSize) / kBlockSize);
}

int64_t RebuildFreeList(DosFile& file, const BlockMap& map, std::string header_image,
                        HistoryMap& history) {
  // A short or empty old header is padded with zeros, so the clearing and the copies below have a
  // full block to work on.
  header_image.resize(static_cast<size_t>(kBlockSize), '\0');
  std::memset(header_image.data(), 0, MessageFileHeader::kSize);
  int64_t previous = 0;  // the block freed before (above) the current one
  int64_t tail = 0;
  int64_t free_bytes = 0;
  std::string run;
  for (int64_t index = LastFreeIndex(map); index >= 1;) {
    if (!IsFree(map, index)) {
      --index;
      continue;
    }
    // A run of free blocks from index down to low, written at once.
    int64_t low = index;
    while (low - 1 >= 1 && index - (low - 1) < kRunBlocks && IsFree(map, low - 1)) --low;
    run.resize(static_cast<size_t>((index - low + 1) * kBlockSize));
    for (int64_t i = index; i >= low; --i) {
      const int64_t position = i * kBlockSize + 1;
      free_bytes += kBlockSize;
      // Positions here start at 257, so 0 can stand for no tail yet.
      if (tail == 0) tail = position;
      char* block = run.data() + (i - low) * kBlockSize;
      std::memcpy(block, header_image.data(), static_cast<size_t>(kBlockSize));
      PutLe32(block, previous);
      PutLe32(block + 4, tail);
      PutLe32(block + 8, free_bytes);
      history.Put(position, ' ');
      previous = position;
    }
    // Offsets count from 0 and positions from 1: index 2 is written at 512 but linked to as 513.
    file.WriteAt(static_cast<uint64_t>(low * kBlockSize), run.data(), run.size());
    index = low - 1;
  }
  // With no free block all three fields are written as 0.
  PutLe32(header_image.data(), previous);
  PutLe32(header_image.data() + 4, tail);
  PutLe32(header_image.data() + 8, free_bytes);
  // The free blocks are out before the header that lists them.
  file.WriteOut();
  file.WriteAt(0, header_image.data(), header_image.size());
  file.WriteOut();
  return free_bytes;
}

}  // namespace tarvo
