/*
 * Holds the marks in a flat array that tolerates any index.
 */
#include "maintenance/block_map.h"

namespace tarvo {

void BlockMap::Init(int64_t block_count) {
  // A negative count gives an empty map, as zero does.
  marks_.assign(block_count > 0 ? static_cast<size_t>(block_count) : 0, '0');
}

char BlockMap::Get(int64_t index) const {
  if (index < 0 || index >= size()) return '0';
  return marks_[static_cast<size_t>(index)];
}

void BlockMap::Put(int64_t index, char mark) {
  if (index < 0 || index >= size()) return;
  marks_[static_cast<size_t>(index)] = mark;
}

}  // namespace tarvo
