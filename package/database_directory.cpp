#include "package/database_directory.h"

#include "common/dos_text.h"
#include "platform/platform.h"

namespace tarvo {

std::string DatabaseDirectory(std::string_view home, std::string_view current_dir) {
  std::string dir = home.empty() ? std::string(current_dir) + "\\NEWS\\" : std::string(home);
  const size_t doubled = dir.find("\\\\");
  if (doubled != std::string::npos) dir.erase(doubled + 1, 1);
  return dir;
}

std::string HomeSetting(std::string_view value) {
  // An empty home= counts as none: "\" alone would put the database at the
  // root of the drive, which on Z: is the host's root directory.
  const std::string_view home = TrimRight(value);
  if (home.empty()) return "";
  return ToDosPath(home) + "\\";
}

}  // namespace tarvo
