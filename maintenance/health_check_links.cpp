#include "maintenance/health_check_links.h"

#include <algorithm>
#include <string>

#include "common/dos_file.h"
#include "common/le_bytes.h"
#include "database/message_file_format.h"

namespace tarvo {
namespace {

// Reads of 4 MiB: large enough that the pass runs at the speed of the disk,
// small enough to stay out of the way of the memory limit.
constexpr int64_t kPieceBlocks = 16384;

}  // namespace

void MessageBlockLinks::Load(DosFile& file, const std::vector<int32_t>& starts, std::vector<int16_t>* ref_counts,
                             std::vector<int32_t>* lasts) {
  const int64_t blocks = static_cast<int64_t>(file.Length()) / kBlockSize;
  const uint64_t length = file.Length();
  next_.assign(static_cast<size_t>(blocks) * 3, 0);
  ref_counts->assign(starts.size(), 0);
  if (lasts != nullptr) lasts->assign(starts.size(), 0);
  std::string piece(static_cast<size_t>(kPieceBlocks * kBlockSize), '\0');
  size_t start = 0;
  for (int64_t first = 0; first < blocks; first += kPieceBlocks) {
    const int64_t count = std::min(kPieceBlocks, blocks - first);
    const size_t want = static_cast<size_t>(count * kBlockSize);
    size_t got = file.ReadAt(static_cast<uint64_t>(first * kBlockSize), piece.data(), want);
    // A file that shrank under us reads as blocks of zeros.
    std::fill(piece.begin() + static_cast<std::ptrdiff_t>(got), piece.begin() + static_cast<std::ptrdiff_t>(want), '\0');
    for (int64_t i = 0; i < count; ++i) {
      const int32_t next = GetLe32(piece.data() + i * kBlockSize);
      // Most links name the whole block that follows: no test needed.
      const int64_t following = first + i + 1;
      uint32_t code = kNoBlock;
      if (next == 0) {
        code = 0;
      } else if (next == following * kBlockSize + 1 && following < blocks) {
        code = static_cast<uint32_t>(following);
      } else if (IsBlockPosition(next, length)) {
        code = static_cast<uint32_t>((next - 1) / kBlockSize);
      }
      uint8_t* at = next_.data() + static_cast<size_t>(first + i) * 3;
      at[0] = static_cast<uint8_t>(code);
      at[1] = static_cast<uint8_t>(code >> 8);
      at[2] = static_cast<uint8_t>(code >> 16);
    }
    const int64_t end_position = (first + count) * kBlockSize;
    while (start < starts.size() && starts[start] - 1 < end_position) {
      const int64_t offset = starts[start] - 1 - first * kBlockSize;
      if (offset >= 0) {
        (*ref_counts)[start] = GetLe16(piece.data() + offset + 12);
        if (lasts != nullptr) (*lasts)[start] = GetLe32(piece.data() + offset + 4);
      }
      ++start;
    }
  }
}

}  // namespace tarvo
