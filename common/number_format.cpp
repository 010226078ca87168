#include "common/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarvo {
namespace {

struct Field {
  size_t integer_digits = 0;
  bool point = false;
  size_t decimals = 0;
  size_t width() const { return integer_digits + (point ? 1 + decimals : 0); }
};

// The magnitude of value with decimals digits after the point, rounded half
// away from zero on its 15 significant decimal digits (what a double holds
// reliably), so 1.005 rounds to 1.01 as the decimal text suggests.
void Digits(double magnitude, size_t decimals, std::string* integer, std::string* fraction) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e' && *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  // digits is d.dddd... times 10^exponent: the point follows digit
  // exponent + 1.
  long point = (*p == 'e') ? std::strtol(p + 1, nullptr, 10) + 1 : 1;
  if (point < 0) {
    digits.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  size_t integer_length = static_cast<size_t>(point);
  if (digits.size() < integer_length + decimals + 1) digits.resize(integer_length + decimals + 1, '0');
  bool round_up = digits[integer_length + decimals] >= '5';
  digits.resize(integer_length + decimals);
  if (round_up) {
    size_t i = digits.size();
    for (;;) {
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        ++integer_length;
        break;
      }
      --i;
      if (digits[i] != '9') {
        ++digits[i];
        break;
      }
      digits[i] = '0';
    }
  }
  *integer = digits.substr(0, integer_length);
  *fraction = digits.substr(integer_length);
  size_t nonzero = integer->find_first_not_of('0');
  *integer = nonzero == std::string::npos ? "0" : integer->substr(nonzero);
}

std::string FormatField(const Field& field, double value) {
  std::string text;
  if (!std::isfinite(value)) {
    text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    return "%" + text;
  }
  std::string integer, fraction;
  Digits(std::fabs(value), field.decimals, &integer, &fraction);
  bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string sign = (value < 0 && !zero) ? "-" : "";
  std::string tail = field.point ? "." + fraction : "";
  text = sign + integer + tail;
  if (text.size() > field.width() && integer == "0" && field.point) {
    // No room for the leading zero of a fraction: it is left out.
    std::string shorter = sign + tail;
    if (shorter.size() <= field.width()) text = shorter;
  }
  if (text.size() > field.width()) return "%" + text;
  return std::string(field.width() - text.size(), ' ') + text;
}

// Reads the field that starts at format[i] (a '#'), moving i past it.
Field ReadField(std::string_view format, size_t* i) {
  Field field;
  while (*i < format.size() && format[*i] == '#') ++field.integer_digits, ++*i;
  if (*i + 1 < format.size() && format[*i] == '.' && format[*i + 1] == '#') {
    field.point = true;
    ++*i;
    while (*i < format.size() && format[*i] == '#') ++field.decimals, ++*i;
  }
  return field;
}

}  // namespace

std::string NumberItem(long long value) {
  // Built in place: the unbatching prints one for every article.
  char text[24];
  char* end = text + sizeof text;
  char* p = end;
  *--p = ' ';
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = value < 0 ? '-' : ' ';
  return std::string(p, static_cast<size_t>(end - p));
}

std::string PrintUsing(std::string_view format, std::initializer_list<double> values) {
  std::string out;
  const double* next = values.begin();
  bool any_field = format.find('#') != std::string_view::npos;
  do {
    size_t i = 0;
    while (i < format.size()) {
      if (format[i] != '#') {
        out += format[i++];
        continue;
      }
      if (next == values.end()) return out;  // output stops at the first field without a value
      Field field = ReadField(format, &i);
      out += FormatField(field, *next++);
    }
  } while (any_field && next != values.end());
  return out;
}

}  // namespace tarvo
