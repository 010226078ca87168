// The temporary directory, where work files go, formed from the tempdir=
// setting once TARVO.CFG has been read. The result ends in '\'.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

class Platform;

// tempdir (already in DOS form) followed by "\", cut after the first
// backslash of the first doubled backslash: "C:\TMP" and "C:\TMP\" both give
// "C:\TMP\". An empty tempdir gives "\", the root of the current drive;
// when the current drive is Z: (the host root) it gives $TMPDIR instead, or
// /tmp when TMPDIR is unset or empty, in DOS form ("Z:\TMP\"), so work files
// never land in the host's root directory.
std::string TemporaryDirectory(Platform& platform, std::string_view tempdir);

}  // namespace tarvo
