// Fuzzes the DOS pattern test: the input is split at its first NUL byte into
// a pattern and a name (no NUL: the first half and the second half).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/dos_wildcard.h"

namespace {

// Plain names are equal when base name and extension (split at the first
// dot) are equal ignoring ASCII case: "FOO" and "foo." name the same file.
bool SameDosName(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  auto equal = [&](std::string_view x, std::string_view y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (fold(x[i]) != fold(y[i])) return false;
    return true;
  };
  size_t da = a.find('.'), db = b.find('.');
  std::string_view ea = da == std::string_view::npos ? std::string_view() : a.substr(da + 1);
  std::string_view eb = db == std::string_view::npos ? std::string_view() : b.substr(db + 1);
  return equal(a.substr(0, da), b.substr(0, db)) && equal(ea, eb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  std::string_view pattern, name;
  if (cut == std::string_view::npos) {
    pattern = input.substr(0, size / 2);
    name = input.substr(size / 2);
  } else {
    pattern = input.substr(0, cut);
    name = input.substr(cut + 1);
  }
  bool matched = tarvo::DosWildcardMatch(pattern, name);
  // "*.*" matches every name; a name always matches itself.
  if (!tarvo::DosWildcardMatch("*.*", name)) abort();
  if (!tarvo::DosWildcardMatch(name, name)) abort();
  // A pattern without wildcards matches exactly the names it equals.
  if (!tarvo::HasWildcards(pattern) && matched != SameDosName(pattern, name)) abort();
  return 0;
}
