// BlockMap: one mark per block of TV<nn>.MSG, by map index. The map index
// of a position p is (p - 1) / 256: the header block is index 0, the block
// at 257 index 1, the last block of a file of length L index L / 256 - 1.
//
//   '0'  nothing known yet (every mark after Init)
//   'D'  reached on the free list (health check)
//   '1'  belongs to a message of a healthy entry; in the export: the
//        message has been written
//
// Every mark is kept in memory, a byte per block: at most 8 MiB for a
// message file of 2 GiB, so no map file (HEALTH.MAP, EXPORT.MAP) is needed
// and nothing outside the run can see or change the marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

class BlockMap {
 public:
  // I: covers block_count blocks (indexes 0 to block_count - 1), all '0'.
  void Init(int64_t block_count);
  // G: the mark at index; '0' for an index the map does not cover.
  char Get(int64_t index) const;
  // P: sets the mark at index; an index the map does not cover is ignored.
  void Put(int64_t index, char mark);

  int64_t size() const { return static_cast<int64_t>(marks_.size()); }

  // The map index of a message-file position.
  static int64_t IndexOf(int64_t position) { return (position - 1) / 256; }

 private:
  std::vector<char> marks_;
};

}  // namespace tarvo
