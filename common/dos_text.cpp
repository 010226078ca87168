/*
 * Byte-wise text and number helpers that keep no state between calls. Letters, digits and blanks
 * are compared with literal characters, so the locale has no say in the results. The trimming
 * functions return views into the caller's characters, valid only while those live; the other text
 * functions build strings of their own.
 */
#include "common/dos_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tarvo {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string PadRight(std::string_view text, size_t width) {
  // substr stops at the end of a shorter text, so this step only cuts and the resize after it only
  // pads.
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string ValueAfter(std::string_view text, size_t n) {
  // substr throws when its start lies past the end, so a shorter text has to leave here.
  if (text.size() <= n) return {};
  return std::string(text.substr(n));
}

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The digits and the fraction are converted as one decimal text, so the
  // result is the double nearest to what was written.
  size_t begin = i;
  // Counts digits on both sides of the point: "5." and ".5" are numbers, while "-" and "." give 0.
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  std::string number(text.substr(begin, i - begin));
  if (number.front() == '.') number.insert(number.begin(), '0');
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars leaves value unchanged here. For 400 nines the first character other than 0 is at 0
  // and find gives npos, so the result is infinity; for "0.00...1" that character is the point
  // itself, 1 < 1 fails, and the result is 0.
  if (error == std::errc::result_out_of_range) {
    // Too large, or too small: which one the integer part tells.
    bool large = number.find_first_not_of('0') < number.find('.');
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  (void)end;
  return negative ? -value : value;
}

long long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = 9.2e18;  // inside the range of long long
  // Converting a double outside the range of long long is undefined, so large values and
  // infinities are clamped before the cast.
  if (value >= kMax) return std::numeric_limits<long long>::max();
  if (value <= -kMax) return std::numeric_limits<long long>::min();
  double floor_value = std::floor(value);
  double fraction = value - floor_value;
  long long result = static_cast<long long>(floor_value);
  // floor rounds down for negatives too, so the fraction is never negative: -2.5 gives -3 and 0.5,
  // and as -3 is odd it goes up to -2; 2.5 gives an even 2 and stays.
  if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
  return result;
}

std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    // The blank depends on the index, not on what line holds, so an empty argument still leaves
    // its separators.
    if (i > 1) line += ' ';
    if (argv[i] != nullptr) line += argv[i];
  }
  return line;
}

}  // namespace tarvo
