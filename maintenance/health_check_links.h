// MessageBlockLinks: what the health check's walks need of TV<nn>.MSG,
// gathered in one sequential pass of large reads: the first 32-bit value of
// every whole block (its next field) and the refCount of the blocks that
// folder entries name as message starts. A next field is kept as the map
// index it names (a block position inside the file is above 256, so index
// 0 never is one), 0 for a next of 0, or a mark for any other value: 3
// bytes per block, 24 MiB for the largest file the format allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

class DosFile;

class MessageBlockLinks {
 public:
  // Reads the whole blocks of file (length / 256 of them). starts: sorted,
  // distinct block positions; ref_counts receives the refCount of each,
  // and lasts (when given) the last field, in the same order.
  void Load(DosFile& file, const std::vector<int32_t>& starts, std::vector<int16_t>* ref_counts,
            std::vector<int32_t>* lasts = nullptr);

  int64_t block_count() const { return static_cast<int64_t>(next_.size() / 3); }
  // The next field of the block at map index (0 to block_count - 1) when it
  // is 0 or a block position inside the file; -1 for any other value.
  int32_t next(int64_t index) const {
    const uint8_t* at = next_.data() + static_cast<size_t>(index) * 3;
    const uint32_t code = at[0] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16;
    if (code == 0) return 0;
    if (code == kNoBlock) return -1;
    return static_cast<int32_t>(code * 256 + 1);
  }

 private:
  static constexpr uint32_t kNoBlock = 0xFFFFFF;  // above every map index of a 2 GiB file

  std::vector<uint8_t> next_;  // 3 bytes per block, least significant first
};

}  // namespace tarvo
