#include "package/temporary_directory.h"

#include "platform/platform.h"

namespace tarvo {
namespace {

// text cut after the first backslash of its first doubled backslash.
std::string CutAtDoubledBackslash(std::string text) {
  const size_t doubled = text.find("\\\\");
  if (doubled != std::string::npos) text.resize(doubled + 1);
  return text;
}

bool OnHostRootDrive(Platform& platform) {
  const std::string current = platform.CurrentDirectory();
  return current.size() >= 2 && (current[0] == 'Z' || current[0] == 'z') && current[1] == ':';
}

}  // namespace

std::string TemporaryDirectory(Platform& platform, std::string_view tempdir) {
  if (tempdir.empty() && OnHostRootDrive(platform)) {
    std::optional<std::string> host_tmp = platform.GetEnv("TMPDIR");
    if (!host_tmp || host_tmp->empty()) host_tmp = "/tmp";
    // Runs of separators (TMPDIR=/tmp//x/) count as one, and the result
    // ends in exactly one backslash.
    std::string dir;
    for (char c : ToDosPath(*host_tmp)) {
      if (c == '\\' && !dir.empty() && dir.back() == '\\') continue;
      dir += c;
    }
    if (dir.back() != '\\') dir += '\\';
    return dir;
  }
  return CutAtDoubledBackslash(std::string(tempdir) + "\\");
}

}  // namespace tarvo
