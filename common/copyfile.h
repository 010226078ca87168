// COPYFILE: copying a file with its date and time.
#pragma once

#include <string_view>

namespace tarvo {

class Platform;

// 0, or 53 source not found, 76 path not found, 67 too many open files,
// 70 access denied, 68 invalid drive, 78 any other failure.
int CopyFile(Platform& platform, std::string_view source, std::string_view destination);
// 0, the system error code of a failed source open (2, 3, 4, 5, 15), or -1.
int CopyFileBytes(Platform& platform, std::string_view source, std::string_view destination);

}  // namespace tarvo
