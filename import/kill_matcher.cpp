// Patterns are compiled into a shared table of at most 150 pieces, each
// anchored (it must stand at the search position) or floating (anywhere at
// or after it); every pattern ends in an empty end entry. A line matches a
// pattern when its pieces are found in order.
#include "import/kill_matcher.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tarvo {
namespace {

constexpr size_t kMaxPatterns = 50;
constexpr size_t kLastPieceIndex = 150;   // entries 1 to 150
constexpr size_t kPieceTextSize = 80;     // a longer piece is sought by its first 80 bytes
constexpr int16_t kAnchored = 0;
constexpr int16_t kFloating = 32767;
// Lengths are 16-bit: a pattern is taken by its first 32767 bytes.
constexpr size_t kMaxPatternLength = 32767;

}  // namespace

void KillMatcher::Add(std::string_view pattern) {
  if (pieces_.empty()) pieces_.resize(1);  // index 0 is never a piece
  if (pattern.size() > kMaxPatternLength) pattern = pattern.substr(0, kMaxPatternLength);
  size_t next_free = pieces_.size();
  if (starts_.size() >= kMaxPatterns || next_free > kLastPieceIndex) return;
  // A pattern that would get no piece at all (the table is full, or it is
  // empty) is not stored: its end entry alone would match every line.
  if (pattern.empty() || next_free >= kLastPieceIndex) return;

  size_t first = next_free;
  size_t p = 0;  // 0-based position in pattern
  const size_t n = pattern.size();
  auto add_piece = [&](size_t from, size_t to, int16_t upper) {
    Piece piece;
    piece.upper = upper;
    piece.length = static_cast<int16_t>(to - from);
    piece.text = std::string(pattern.substr(from, std::min(to - from, kPieceTextSize)));
    pieces_.push_back(std::move(piece));
  };
  while (p < n && pieces_.size() < kLastPieceIndex) {
    size_t star = pattern.find('*', p);
    if (star == std::string_view::npos) {
      add_piece(p, n, kAnchored);
      p = n;
    } else if (star > p) {
      add_piece(p, star, kAnchored);
      p = star;
    } else {
      size_t following = pattern.find('*', p + 1);
      size_t end = following == std::string_view::npos ? n : following;
      add_piece(p + 1, end, kFloating);
      p = end;
    }
  }
  pieces_.push_back(Piece{});  // the end entry
  starts_.push_back(first);
}

bool KillMatcher::Test(std::string_view line) const {
  for (size_t s = 0; s < starts_.size(); ++s) {
    size_t end = s + 1 < starts_.size() ? starts_[s + 1] : pieces_.size();
    size_t q = 0;  // 0-based search position
    bool matched = true;
    for (size_t i = starts_[s]; i < end && matched; ++i) {
      const Piece& piece = pieces_[i];
      size_t found;
      if (piece.text.empty()) {
        found = q;
      } else {
        found = q <= line.size() ? line.find(piece.text, q) : std::string_view::npos;
        if (found == std::string_view::npos) {
          matched = false;
          break;
        }
      }
      size_t distance = found - q;
      if (distance < static_cast<size_t>(piece.lower) || distance > static_cast<size_t>(piece.upper)) {
        matched = false;
        break;
      }
      // The next piece is sought from the last byte of this one, so two
      // pieces may share one byte; an empty piece leaves the position.
      if (piece.length > 0) q = found + static_cast<size_t>(piece.length) - 1;
    }
    if (matched) return true;
  }
  return false;
}

bool KillMatcher::empty() const { return starts_.empty(); }

}  // namespace tarvo
