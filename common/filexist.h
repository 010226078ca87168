// FILEXIST: whether an entry (file, directory, or a wildcard match) exists.
#pragma once

#include <string_view>

namespace tarvo {

class Platform;

bool FileExists(Platform& platform, std::string_view name);

}  // namespace tarvo
