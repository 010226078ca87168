// The DOS file-name pattern test of directory listings.
//
// Pattern and name are each split at their FIRST dot into a base name and an
// extension (a name without a dot has an empty extension); the two parts are
// compared apart, ignoring ASCII case. In each part '*' matches any run of
// characters (none included) and '?' exactly one character; every other
// byte matches itself. So "*.*" matches every name, "*." and "*" the names
// without an extension, and "a.b.c" has the extension "b.c". Names are
// matched as they are, at any length: nothing is cut to 8 + 3.
#pragma once

#include <string_view>

namespace tarvo {

bool DosWildcardMatch(std::string_view pattern, std::string_view name);

// True when pattern holds '*' or '?'.
bool HasWildcards(std::string_view pattern);

}  // namespace tarvo
