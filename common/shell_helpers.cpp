#include "common/shell_helpers.h"

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/getfile.h"
#include "common/program.h"

namespace tarvo {

// Existence is asked of a listing of its own, so a listing the program has
// in progress is left as it stands.
void DeleteIfPresent(Program& program, std::string_view path) {
  std::string name(Trim(path));
  if (name.empty()) return;
  GetFileListing listing;
  GetFileResult found = listing.Next(program.platform, name, 1, 0);
  if (found.done) return;
  int rc = program.platform.Delete(name);
  if (rc != 0) throw Failure(rc, name);
}

int DriveNumber(std::string_view path) {
  if (path.empty()) return 0;
  if (path.size() != 1 && path[1] != ':') return 0;
  char letter = path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;  // only a letter names a drive
  return letter - 64;
}

void RunCommandList(Platform& platform, std::string_view list) {
  std::string_view rest = Trim(list);
  for (;;) {
    size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) break;
    platform.RunShell(rest.substr(0, semicolon));
    rest.remove_prefix(semicolon + 1);
  }
  if (!rest.empty()) platform.RunShell(rest);
}

bool IsShellSafeValue(std::string_view value) {
  constexpr std::string_view kSpecial = "'\"`$;&|<>(){}*?[]!#~\n\r";
  return value.find_first_of(kSpecial) == std::string_view::npos;
}

}  // namespace tarvo
