/*
 * Derives a package file's path from the running program's own path by changing text alone, and
 * words the hint shown when the configuration is not there. Neither function checks whether a file
 * exists.
 */
#include "package/package_files.h"

#include <optional>
#include <string>

#include "common/dos_text.h"
#include "platform/platform.h"

namespace tarvo {

std::string PackageFilePath(Platform& platform, std::string_view program_name,
                            std::string_view extension) {
  std::string path = platform.ProgramPath();
  const std::string own_file = UpperAscii(program_name) + ".EXE";
  const size_t at = UpperAscii(path).rfind(own_file);
  // An empty name would match the bare ".EXE" and insert TARVO before it, giving OTHERTARVO.EXE,
  // so it is left out.
  if (!program_name.empty() && at != std::string::npos) {
    path.replace(at, program_name.size(), "TARVO");
  }
  // The development-environment default never applies here: the platform
  // always reports the installed program's own path.
  path.resize(path.size() >= 3 ? path.size() - 3 : 0);
  // The dot is still there: TARVO.EXE was cut to "TARVO." and becomes TARVO.CFG.
  path += extension;
  return path;
}

void HintMissingConfiguration(Platform& platform, std::string_view path) {
  std::string host = platform.HostPath(path);
  if (host.empty()) host = std::string(path);
  const std::optional<std::string> tarvo_dir = platform.GetEnv("TARVO_DIR");
  if (tarvo_dir && !tarvo_dir->empty()) {
    platform.Hint("no TARVO.CFG in the package directory TARVO_DIR=" + *tarvo_dir + " (looked for " + host + ")");
  } else {
    platform.Hint("no TARVO.CFG beside the program (looked for " + host +
                  "): set TARVO_DIR to the package directory, the one that holds TARVO.CFG");
  }
}

}  // namespace tarvo
