/*
 * Splits pattern and name at their first dot and runs the same glob match over the base names and
 * over the extensions; a name matches when both parts do.
 */
#include "platform/dos_wildcard.h"

#include <cstddef>

namespace tarvo {
namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Glob match of one part: '*' any run, '?' one byte. Iterative with one
// backtrack point, so the cost stays at pattern length times text length.
bool MatchPart(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The latest '*' takes one more byte and the rest of the pattern is tried again. For A*B
      // against AXBXB, B first fits at index 2, but text is left over, so the star grows until B
      // meets the last byte at index 4.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void Split(std::string_view s, std::string_view* base, std::string_view* extension) {
  size_t dot = s.find('.');
  if (dot == std::string_view::npos) {
    *base = s;
    *extension = {};
  } else {
    *base = s.substr(0, dot);
    *extension = s.substr(dot + 1);
  }
}

}  // namespace

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_extension, name_base, name_extension;
  Split(pattern, &pattern_base, &pattern_extension);
  Split(name, &name_base, &name_extension);
  return MatchPart(pattern_base, name_base) && MatchPart(pattern_extension, name_extension);
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace tarvo
