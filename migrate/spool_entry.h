// What a spool path names: nothing, a file or a directory.
#pragma once

#include <string_view>

namespace tarvo {

class Platform;

enum class SpoolEntry { kNone, kFile, kDirectory };

// The kind of entry path names. A trailing '\' is ignored (a drive's root
// is a directory); a path with a wildcard names nothing, so a pattern is
// never taken for a spool file. Entries that listings do not show (FIFOs,
// devices) name nothing.
SpoolEntry SpoolEntryKind(Platform& platform, std::string_view path);

}  // namespace tarvo
