// MessageBlockLinks: what the health check's walks need of TV<nn>.MSG,
// gathered in one sequential pass of large reads: the first 32-bit value of
// every whole block (its next field) and the refCount of the blocks that
// folder entries name as message starts. 4 bytes per block: 32 MiB for the
// largest file the format allows.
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
  // in the same order.
  void Load(DosFile& file, const std::vector<int32_t>& starts, std::vector<int16_t>* ref_counts);

  int64_t block_count() const { return static_cast<int64_t>(next_.size()); }
  // The next field of the block at map index; index 0 to block_count - 1.
  int32_t next(int64_t index) const { return next_[static_cast<size_t>(index)]; }

 private:
  std::vector<int32_t> next_;
};

}  // namespace tarvo
