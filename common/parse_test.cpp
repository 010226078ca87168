/*
 * Checks the fields ParseFields stores, the count it returns and the elements it leaves alone. The
 * table test fills eleven elements with "old" before each call, so a write past the count shows
 * up. Two further tests cover a text with more fields than elements and a span over part of an
 * array.
 */
#include "common/parse.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// Built from a count and a character, since in a literal "\xffb" the b would be read as another
// hex digit.
const std::string kSep(1, static_cast<char>(255));

struct Case {
  const char* what;
  std::string text;
  std::string delimiters;
  std::vector<std::string> fields;  // the fields stored (count = size)
};

TEST(ParseFields, Cases) {
  // In " x,y  z ," the commas become separators, the outer blank is trimmed, the two blanks before
  // z shrink to one separator and the blank before the last comma goes. The separator added at the
  // end then closes an empty fourth field.
  const std::vector<Case> cases = {
      {"runs of blanks", "  a   b ", " ", {"a", "b"}},
      {"all blanks", "    ", " ", {}},
      {"empty text with a blank", "", " ", {}},
      {"blanks around a comma", "a , b", ", ", {"a", "b"}},
      {"blanks between commas", "a , , b", ", ", {"a", "", "b"}},
      {"blank and comma mixed", " x,y  z ,", " ,", {"x", "y", "z", ""}},
      {"no delimiters", "x y", "", {"x y"}},
      {"empty text, comma", "", ",", {""}},
      {"two commas", "a,,b", ",", {"a", "", "b"}},
      {"leading comma", ",a", ",", {"", "a"}},
      {"trailing comma", "a,", ",", {"a", ""}},
      {"blanks stay without blank delimiter", " a , b ", ",", {" a ", " b "}},
      {"byte 255 splits", "a" + kSep + "b c", " ", {"a", "b", "c"}},
      {"byte 255 without delimiters", "a" + kSep + "b", "", {"a", "b"}},
      {"byte 255 next to blanks", "a " + kSep + " b", " ", {"a", "b"}},
      {"several delimiters", "a;b:c", ";:", {"a", "b", "c"}},
      {"command line", "-U BATCH.TXT", " ", {"-U", "BATCH.TXT"}},
      {"removed word leaves none", "-U  BATCH.TXT", " ", {"-U", "BATCH.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<std::string, 11> fields;
    fields.fill("old");
    int count = ParseFields(c.text, c.delimiters, fields);
    ASSERT_EQ(count, static_cast<int>(c.fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i], i < c.fields.size() ? c.fields[i] : "old") << i;
    }
  }
}

TEST(ParseFields, MoreFieldsThanElements) {
  std::array<std::string, 11> fields;
  std::string text;
  // Twelve words for eleven elements; the blank after the last word is trimmed and adds no field.
  for (int i = 1; i <= 12; ++i) text += "w" + std::to_string(i) + " ";
  EXPECT_EQ(ParseFields(text, " ", fields), 11);
  EXPECT_EQ(fields[10], "w11");  // only its own field, not the rest
  EXPECT_EQ(fields[0], "w1");
}

TEST(ParseFields, SpanOfPartOfAnArray) {
  std::array<std::string, 5> all{"k0", "k1", "k2", "k3", "k4"};
  std::span<std::string> part(all.data() + 1, 2);  // elements 1..2 only
  EXPECT_EQ(ParseFields("a,b,c", ",", part), 2);
  EXPECT_EQ(all, (std::array<std::string, 5>{"k0", "a", "b", "k3", "k4"}));
  // With no element to store into the count is 0, although the text holds a field.
  EXPECT_EQ(ParseFields("a", ",", std::span<std::string>()), 0);
}

}  // namespace
}  // namespace tarvo
