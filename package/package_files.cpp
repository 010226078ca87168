#include "package/package_files.h"

#include "common/dos_text.h"
#include "platform/platform.h"

namespace tarvo {

std::string PackageFilePath(Platform& platform, std::string_view program_name,
                            std::string_view extension) {
  std::string path = platform.ProgramPath();
  const std::string own_file = UpperAscii(program_name) + ".EXE";
  const size_t at = UpperAscii(path).rfind(own_file);
  if (!program_name.empty() && at != std::string::npos) {
    path.replace(at, program_name.size(), "TARVO");
  }
  // The development-environment default never applies here: the platform
  // always reports the installed program's own path.
  path.resize(path.size() >= 3 ? path.size() - 3 : 0);
  path += extension;
  return path;
}

}  // namespace tarvo
