#include "history/history_scan.h"

#include <algorithm>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "history/line_ends.h"

namespace tarvo {

HistoryShape ScanHistory(DosFile& file) {
  HistoryShape shape;
  const uint64_t length = file.Length();
  std::vector<char> block(kScanBlock);
  char last = '\n';
  while (shape.length < length) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kScanBlock, length - shape.length));
    size_t got = file.ReadAt(shape.length, block.data(), want);
    if (got == 0) break;  // the file became shorter under us
    shape.line_ends += CountLineEnds(block.data(), got);
    last = block[got - 1];
    shape.length += got;
  }
  shape.lines = static_cast<int64_t>(shape.line_ends) + (last != '\n' ? 1 : 0);
  return shape;
}

uint64_t LineStart(DosFile& file, const HistoryShape& shape, int64_t index) {
  if (index <= 0) return 0;
  if (static_cast<uint64_t>(index) > shape.line_ends) return shape.length;
  // Line index starts after the index-th LF from the start, which is LF
  // number (line_ends - index + 1) from the end.
  uint64_t wanted = shape.line_ends - static_cast<uint64_t>(index) + 1;
  std::vector<char> block(kScanBlock);
  uint64_t end = shape.length;
  while (end > 0) {
    uint64_t begin = end > kScanBlock ? end - kScanBlock : 0;
    size_t size = static_cast<size_t>(end - begin);
    size_t got = file.ReadAt(begin, block.data(), size);
    if (got < size) break;
    uint64_t here = CountLineEnds(block.data(), size);
    if (here >= wanted) return begin + FindLineEndFromBack(block.data(), size, wanted) + 1;
    wanted -= here;
    end = begin;
  }
  // Fewer lines than the scan counted: the file changed under us, and what
  // is left of it must not be taken for its last lines.
  throw Failure(failure::kInputPastEnd);
}

}  // namespace tarvo
