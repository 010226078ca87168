// Fuzz target: the input up to its first NUL byte is a kill file, the rest
// header lines (split at LF). The kill file is loaded through LoadKillFile
// from a scratch directory and compared with a matcher fed the same lines
// by hand; single patterns of one shape are checked against what they must
// mean (an asterisk-free pattern of up to 80 bytes matches the lines that
// begin with it, "*X*" the lines that hold X).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "common/program.h"
#include "import/kill_matcher.h"
#include "package/settings.h"
#include "platform/fake_platform.h"

namespace {

#define CHECK(condition) \
  do {                   \
    if (!(condition)) std::abort(); \
  } while (0)

struct World {
  tarvo::ScratchDir dir;
  tarvo::FakePlatform platform{dir.path()};
};

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view kill_text = input.substr(0, nul);
  std::string_view header_text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  world->dir.Write("KILL.TXT", kill_text);
  tarvo::Program program(world->platform);
  tarvo::Settings settings;
  settings.killfile = "C:\\KILL.TXT";
  tarvo::KillMatcher loaded;
  tarvo::LoadKillFile(program, settings, loaded);
  CHECK(program.files.FreeNumber() == 1);

  // The same patterns by hand: the first 50 non-empty lines, a CR before
  // the LF dropped, upper-cased.
  tarvo::KillMatcher by_hand;
  std::vector<std::string> patterns;
  std::vector<std::string> kill_lines = Split(kill_text);
  for (size_t i = 0; i < kill_lines.size() && patterns.size() < 50; ++i) {
    std::string line = kill_lines[i];
    if (i + 1 < kill_lines.size() && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    patterns.push_back(tarvo::UpperAscii(line.substr(0, 32767)));
    by_hand.Add(patterns.back());
  }
  CHECK(loaded.empty() == by_hand.empty());

  for (const std::string& header : Split(header_text)) {
    std::string test_line = tarvo::UpperAscii(header) + std::string(12, ' ');
    bool killed = loaded.Test(test_line);
    CHECK(killed == by_hand.Test(test_line));
    if (patterns.empty()) CHECK(!killed);
    for (const std::string& p : patterns) {
      tarvo::KillMatcher single;
      single.Add(p);
      bool hit = single.Test(test_line);
      if (p.size() <= 80 && p.find('*') == std::string::npos) {
        CHECK(hit == test_line.starts_with(p));
      }
      if (p.size() >= 2 && p.size() <= 82 && p.front() == '*' && p.back() == '*' &&
          p.find('*', 1) == p.size() - 1) {
        CHECK(hit == (test_line.find(p.substr(1, p.size() - 2)) != std::string::npos));
      }
    }
  }
  return 0;
}
