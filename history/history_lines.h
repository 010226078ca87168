// Reading the lines of a KA9Q history file for trimming: only the first
// kHistoryWidth bytes of a line survive, so a line of any length costs no
// more memory than that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class DosFile;

// Message-IDs are taken to be at most this long; the rest of a line is lost.
inline constexpr size_t kHistoryWidth = 50;

class HistoryLineReader {
 public:
  // Reads the lines that start at offset, up to end.
  HistoryLineReader(DosFile& file, uint64_t offset, uint64_t end);
  // Reads the lines of bytes held in memory.
  explicit HistoryLineReader(std::vector<char> bytes);

  // The first kHistoryWidth bytes of the next line, without its LF and
  // without a CR that ends it (before the LF, or as the file's last byte).
  // False at the end. The view lasts until the next call.
  bool Next(std::string_view* head);

 private:
  bool Fill();

  DosFile* file_;  // null for bytes in memory
  uint64_t next_offset_;
  uint64_t end_;
  std::vector<char> block_;
  size_t position_ = 0;
  size_t size_ = 0;
  std::string head_;  // the line's first kHistoryWidth + 1 bytes
};

}  // namespace tarvo
