// Fuzz target for ParseFields: the first byte chooses how many of the next
// bytes are delimiters, the rest is the text; the fields go into an array
// of 11 elements as the command line's words do.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/parse.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t delimiter_count = std::min<size_t>(static_cast<uint8_t>(input[0]) % 5, size - 1);
  std::string_view delimiters = input.substr(1, delimiter_count);
  std::string_view text = input.substr(1 + delimiter_count);

  const std::string kUntouched = "\x01untouched";
  std::array<std::string, 11> fields;
  fields.fill(kUntouched);
  int count = tarvo::ParseFields(text, delimiters, fields);
  Check(count >= 0 && count <= 11);

  bool blank = delimiters.find(' ') != std::string_view::npos;
  for (int i = 0; i < count; ++i) {
    for (char c : fields[i]) {
      Check(c != static_cast<char>(255));
      Check(delimiters.find(c) == std::string_view::npos);
    }
  }
  for (size_t i = static_cast<size_t>(count); i < fields.size(); ++i) Check(fields[i] == kUntouched);
  if (!blank) {
    // Without a blank the fields are the text cut at every delimiter.
    Check(count >= 1);
    std::string cut(text);
    for (char& c : cut) {
      if (c == static_cast<char>(255) || delimiters.find(c) != std::string_view::npos) c = static_cast<char>(255);
    }
    std::string joined;
    for (int i = 0; i < count; ++i) joined += (i ? std::string(1, static_cast<char>(255)) : "") + fields[i];
    if (count < 11) {
      Check(joined == cut);
    } else {
      Check(cut.compare(0, joined.size(), joined) == 0);
    }
  }
  return 0;
}
