// PARSE: splitting a text into fields.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvo {

// Splits text at any character of delimiters into fields[0..], never
// resizing the span; a blank among the delimiters makes runs of blanks one
// delimiter and ignores blanks around the others. Byte 255 splits as well.
// Returns the count of fields stored; elements after the last one stored
// keep their contents.
int ParseFields(std::string_view text, std::string_view delimiters, std::span<std::string> fields);

}  // namespace tarvo
