// ResolvePath: a spool path taken relative to a base directory.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// path itself when it is absolute (its second character is ':' or its
// first is '\'); otherwise base + path, with a '\' between them unless base
// already ends with one. An empty base leaves a relative path as it stands,
// so it is then taken from the current directory (never from the root).
std::string ResolvePath(std::string_view path, std::string_view base);

}  // namespace tarvo
