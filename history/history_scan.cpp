#include "history/history_scan.h"

#include <algorithm>
#include <deque>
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

HistoryTail ScanHistoryTail(DosFile& file, int64_t keep, size_t max_bytes) {
  HistoryTail tail;
  HistoryShape& shape = tail.shape;
  struct Block {
    std::vector<char> data;
    uint64_t line_ends;
  };
  // The blocks read last: enough of them that the ones after the first hold
  // more than keep LFs would drop the first (the LF before the kept lines
  // is then in them), or too many bytes.
  std::deque<Block> kept;
  uint64_t kept_line_ends = 0, kept_bytes = 0;
  const uint64_t wanted_line_ends = static_cast<uint64_t>(keep) + 1;
  const uint64_t length = file.Length();
  char last = '\n';
  // Blocks dropped from the front are read into again: fresh memory for
  // every block would cost a page fault per page of the file.
  std::vector<std::vector<char>> spare;
  while (shape.length < length) {
    Block block;
    if (!spare.empty()) {
      block.data.swap(spare.back());
      spare.pop_back();
    }
    block.data.resize(static_cast<size_t>(std::min<uint64_t>(kScanBlock, length - shape.length)));
    size_t got = file.ReadAt(shape.length, block.data.data(), block.data.size());
    if (got == 0) break;  // the file became shorter under us
    block.data.resize(got);
    block.line_ends = CountLineEnds(block.data.data(), got);
    shape.line_ends += block.line_ends;
    last = block.data[got - 1];
    shape.length += got;
    kept_line_ends += block.line_ends;
    kept_bytes += got;
    kept.push_back(std::move(block));
    while (kept.size() > 1 && (kept_line_ends - kept.front().line_ends >= wanted_line_ends || kept_bytes > max_bytes)) {
      kept_line_ends -= kept.front().line_ends;
      kept_bytes -= kept.front().data.size();
      spare.push_back(std::move(kept.front().data));
      kept.pop_front();
    }
  }
  shape.lines = static_cast<int64_t>(shape.line_ends) + (last != '\n' ? 1 : 0);

  // The kept lines start after LF number first (none for first 0).
  const uint64_t first = shape.lines > keep ? static_cast<uint64_t>(shape.lines - keep) : 0;
  const uint64_t begin = shape.length - kept_bytes;
  const uint64_t line_ends_before = shape.line_ends - kept_line_ends;
  if (first == 0 ? begin != 0 : first <= line_ends_before) return tail;  // not all kept
  std::vector<char>& bytes = tail.bytes;
  bytes.reserve(static_cast<size_t>(kept_bytes));
  for (; !kept.empty(); kept.pop_front()) bytes.insert(bytes.end(), kept.front().data.begin(), kept.front().data.end());
  size_t from = 0;
  if (first > 0) from = FindLineEndFromBack(bytes.data(), bytes.size(), kept_line_ends - (first - line_ends_before) + 1) + 1;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
  tail.whole = true;
  tail.start = begin + from;
  return tail;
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
