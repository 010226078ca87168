// Small text helpers in the sense of the DOS programs: blanks are byte 32,
// upper case means the letters a to z only.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
std::string_view TrimLeft(std::string_view text);   // leading blanks
std::string_view TrimRight(std::string_view text);  // trailing blanks
std::string_view Trim(std::string_view text);
// text blank-padded or cut to width.
std::string PadRight(std::string_view text, size_t width);
// The characters of text after its first n; empty when text is not longer.
std::string ValueAfter(std::string_view text, size_t n);
// The decimal number at the start of text (leading blanks skipped, an
// optional sign, digits, an optional fraction), 0 when there is none.
double LeadingNumber(std::string_view text);
// Rounds to the nearest integer, halves to the even neighbour.
long long RoundHalfEven(double value);

}  // namespace tarvo

namespace tarvo {

// The command line as the DOS programs saw it: the arguments joined by
// single blanks (empty ones included), nothing upper-cased yet.
std::string JoinArguments(int argc, char** argv);

}  // namespace tarvo
