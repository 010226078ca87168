/*
 * Checks the text helpers on literal inputs and edge cases, without fixture or files. The number
 * tests run through tables and name the failing input in the message; results too extreme for a
 * table entry, such as overflow and NaN, are checked one by one after the loop.
 */
#include "common/dos_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvo {
namespace {

TEST(DosText, CaseOfLettersAToZOnly) {
  // The bytes above 127 must come back unchanged, as must digits and punctuation.
  EXPECT_EQ(UpperAscii("kesta -u batch.txt S=home \xe4\xfc{}"), "KESTA -U BATCH.TXT S=HOME \xe4\xfc{}");
  EXPECT_EQ(LowerAscii("-D Ab@[Z]\xc4"), "-d ab@[z]\xc4");
}

TEST(DosText, TrimsBlanksOnly) {
  // A tab is not a blank: trimming stops at it and keeps the blanks behind it.
  EXPECT_EQ(TrimLeft("  \ta b  "), "\ta b  ");
  EXPECT_EQ(TrimRight("  a b \t  "), "  a b \t");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(" x "), "x");
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abcdef", 4), "abcd");
}

TEST(DosText, ValueAfter) {
  EXPECT_EQ(ValueAfter("home=C:\\TARVO", 5), "C:\\TARVO");
  // The cut is by count alone, so the second '=' and the trailing blank survive.
  EXPECT_EQ(ValueAfter("killfile=A=B ", 9), "A=B ");
  EXPECT_EQ(ValueAfter("home=", 5), "");
  EXPECT_EQ(ValueAfter("ho", 5), "");
  EXPECT_EQ(ValueAfter("abc", 0), "abc");
}

TEST(DosText, LeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // "1e3" gives 1 because exponents are not read, and "- 5" gives 0 because a digit or point must
  // follow the sign directly.
  const Case cases[] = {
      {"32000", 32000},  {"  -12.5xyz", -12.5}, {"+7", 7},    {"abc", 0},  {"", 0},      {"-", 0},
      {".5", 0.5},       {"5.", 5},             {"1e3", 1},   {" 0042 ", 42}, {"- 5", 0}, {"12 34", 12},
      {"2147483647.6", 2147483647.6},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
  EXPECT_EQ(LeadingNumber(std::string(400, '9')), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(DosText, RoundHalfEven) {
  struct Case {
    double value;
    long long rounded;
  };
  // The ties cover even and odd floors on both sides of zero: 32767.5 has the odd floor 32767 and
  // goes up.
  const Case cases[] = {{0.5, 0}, {1.5, 2},   {2.5, 2},   {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                        {2.4, 2}, {2.6, 3},   {-2.6, -3}, {7, 7},    {0, 0},     {32767.5, 32768},
                        {1e30, std::numeric_limits<long long>::max()}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(DosText, JoinArguments) {
  char program[] = "kesta", u[] = "-u", empty[] = "", file[] = "batch.txt";
  char* argv[] = {program, u, empty, file, nullptr};
  // The empty third entry shows as two blanks in a row; the program's own name is left out.
  EXPECT_EQ(JoinArguments(4, argv), "-u  batch.txt");
  EXPECT_EQ(JoinArguments(1, argv), "");
}

}  // namespace
}  // namespace tarvo
