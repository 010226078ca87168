// The kill file: header-line patterns with '*' wildcards, compared ignoring
// case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct Program;
struct Settings;

class KillMatcher {
 public:
  // Mode 0: adds an (upper-cased) pattern. Ignored once 50 patterns are
  // stored or when the piece table (150 entries) has no room for one piece
  // and the end entry; a pattern cut short by the full table keeps the
  // pieces stored so far. An empty pattern is not stored either (it would
  // match every line). Only the first 32767 bytes count.
  void Add(std::string_view pattern);
  // Mode above 0: true when a pattern matches line (upper-cased, twelve
  // blanks appended).
  bool Test(std::string_view line) const;
  bool empty() const;

 private:
  struct Piece {
    int16_t lower = 0;
    int16_t upper = 0;  // 0 anchored, 32767 floating
    int16_t length = 0;
    std::string text;   // at most 80 bytes
  };
  std::vector<Piece> pieces_;    // index 0 unused, at most 150 more
  std::vector<size_t> starts_;   // first piece of each pattern
};

// Reads the file named by killfile= into matcher: the first 50 non-empty
// lines, upper-cased. Nothing when the setting is empty or the file absent.
// Lines end at LF (a CR before it dropped); a line is taken by its first
// 32767 bytes, so an endless line costs neither memory nor time.
void LoadKillFile(Program& program, const Settings& settings, KillMatcher& matcher);

}  // namespace tarvo
