// The copy of one newsgroup file into the batch: every article followed by
// the header text "#! rnews 0000000000" + LF.
//
// An article is the exact bytes between two terminators, wherever the
// file's read chunks fall:
//   CPPNEWS (DORVANE): "@@@@END" or four bytes of value 1, whichever comes
//     first. The line end (LF or CR LF) right after one belongs to it: the
//     spool keeps its terminators on lines of their own, and an article
//     that began with that line end would reach KESTA as an empty header,
//     that is as junk.
//   SNEWS (MIRKEL): "@@@@END" + LF.
// The bytes after the last terminator, when there are any, are the file's
// last article: they are copied and followed by a header like every other
// article, so they never run into the next group's first article. The
// count is the number of articles written, that last one included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tarvo {

inline constexpr std::string_view kBatchHeader = "#! rnews 0000000000\n";

enum class SpoolFormat { kCppnews, kSnews };

class ArticleCopier {
 public:
  static constexpr size_t kChunk = 1 << 20;

  // chunk: the most bytes read at once (small values for tests).
  explicit ArticleCopier(SpoolFormat format, size_t chunk = kChunk);

  // Next bytes of the file into data, at most size; 0 at the end. May
  // raise, which ends the copy (what was appended stays appended).
  using Reader = std::function<size_t(char* data, size_t size)>;
  // Receives the output in order, in pieces.
  using Writer = std::function<void(std::string_view bytes)>;

  // Copies one file and returns its number of articles.
  uint64_t Copy(const Reader& read, const Writer& write);

 private:
  // Handles buf_[0, n): writes what is decided and returns the number of
  // bytes consumed; at the end (last) everything is consumed.
  size_t Scan(size_t n, bool last, const Writer& write);
  // Position and length of the first terminator lying wholly in
  // buf_[from, n), or n when there is none.
  size_t NextTerminator(size_t from, size_t n, size_t* length);

  SpoolFormat format_;
  size_t chunk_;
  std::vector<char> buf_;
  uint64_t articles_ = 0;
  // Search results of this scan, so each pattern is searched once per byte.
  size_t next_end_ = 0, next_ones_ = 0;
  bool end_known_ = false, ones_known_ = false;
};

}  // namespace tarvo
