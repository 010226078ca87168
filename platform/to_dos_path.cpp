/*
 * Turns slashes into backslashes and a leading slash into drive Z:, so /a/b gives Z:\a\b and a/b
 * gives a\b.
 */
#include "platform/platform.h"

namespace tarvo {

std::string ToDosPath(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 2);
  size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    out = "Z:\\";
    start = 1;
  }
  for (size_t i = start; i < path.size(); ++i) out += path[i] == '/' ? '\\' : path[i];
  return out;
}

}  // namespace tarvo
