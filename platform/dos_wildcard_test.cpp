#include "platform/dos_wildcard.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(DosWildcardTest, Table) {
  const WildcardCase cases[] = {
      // "*.*" matches every name, with or without a dot.
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".profile", true},
      {"*.*", "a.", true},
      // "*." and a pattern without a dot: names without an extension.
      {"*.", "README", true},
      {"*.", "A.TXT", false},
      {"*", "README", true},
      {"*", "A.TXT", false},
      // Case is ignored; parts are compared apart.
      {"*.TXT", "batch.txt", true},
      {"*.txt", "BATCH.TXT", true},
      {"BATCH.*", "batch.txt", true},
      {"*.TXT", "batch.txtx", false},
      {"*.TX", "batch.txt", false},
      // Several dots: the extension is everything after the first.
      {"*.TXT", "a.b.txt", false},
      {"*.*TXT", "a.b.txt", true},
      {"*.B.TXT", "a.b.txt", true},
      {"A.B*", "a.b.txt", true},
      // '*' cannot cross the dot.
      {"A*", "AB.TXT", false},
      {"A*T", "ABC.TXT", false},
      // '?' is exactly one character.
      {"?", "A", true},
      {"?", "AB", false},
      {"?.*", "", false},
      {"TV??????.FLD", "TV010001.FLD", true},
      {"TV??????.FLD", "TV01001.FLD", false},
      {"*.T?T", "X.TXT", true},
      {"*.T?T", "X.TT", false},
      // '*' inside a part, with backtracking.
      {"A*B.C", "AXXB.C", true},
      {"A*B.C", "AXBXB.C", true},
      {"A*B.C", "AXXBC", false},
      {"*A*A*", "BANANA", true},
      {"*A*A*X", "BANANA", false},
      // Long names are matched as they are, never cut to 8 + 3.
      {"LONGFILE.TXT", "LONGFILENAME.TXT", false},
      {"LONGFILENAME.TEXT", "longfilename.text", true},
      {"LONGFILE.TEX", "LONGFILE.TEXT", false},
      {"*.HTML", "index.html", true},
      // Bytes above 127 are compared as they are.
      {"\xe4*.TXT", "\xe4pfel.txt", true},
      {"\xc4*.TXT", "\xe4pfel.txt", false},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(DosWildcardTest, HasWildcards) {
  EXPECT_TRUE(HasWildcards("*.TXT"));
  EXPECT_TRUE(HasWildcards("A?.TXT"));
  EXPECT_FALSE(HasWildcards("A.TXT"));
}

}  // namespace
}  // namespace tarvo
