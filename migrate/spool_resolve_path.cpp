/*
 * Decides from the first two characters whether a path stands alone or is appended to its base.
 */
#include "migrate/spool_resolve_path.h"

namespace tarvo {

std::string ResolvePath(std::string_view path, std::string_view base) {
  const bool absolute = (path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\');
  if (absolute || base.empty()) return std::string(path);
  std::string resolved(base);
  // An empty base has already returned, so back() has a character to read.
  if (resolved.back() != '\\') resolved += '\\';
  resolved += path;
  return resolved;
}

}  // namespace tarvo
