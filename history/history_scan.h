// The shape of a KA9Q history file: how many lines it holds and where a
// given line starts, found with block scans instead of line by line.
//
// A line ends at LF; a last line without LF counts as a line, and a file
// that ends with LF has no empty line after it. So the file holds as many
// lines as LF bytes, plus one when its last byte is not an LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

class DosFile;

// Blocks of this size are read straight into the caller's buffer: large
// enough that a system call moves many lines, small enough to stay in the
// processor's cache while it is scanned.
inline constexpr size_t kScanBlock = 256 * 1024;

struct HistoryShape {
  uint64_t length = 0;     // bytes scanned (the file's length when scanned)
  uint64_t line_ends = 0;  // LF bytes
  int64_t lines = 0;
};

// Reads the whole file once from the start.
HistoryShape ScanHistory(DosFile& file);

// The whole file read once, as ScanHistory does, keeping the bytes of its
// last keep lines on the way when they come to at most max_bytes less a
// block (they are kept a block at a time).
struct HistoryTail {
  HistoryShape shape;
  bool whole = false;       // bytes holds the last keep lines (all lines when fewer)
  uint64_t start = 0;       // where they start in the file
  std::vector<char> bytes;  // from start to the end of the file
};
HistoryTail ScanHistoryTail(DosFile& file, int64_t keep, size_t max_bytes);

// The offset where line index (counted from 0) starts, found by scanning
// backwards from the end, so that only the lines from index on are read
// again. 0 for index 0; shape.length when index is past the last line.
// Raises Failure 62 when the file no longer holds the lines it was scanned
// with.
uint64_t LineStart(DosFile& file, const HistoryShape& shape, int64_t index);

}  // namespace tarvo
