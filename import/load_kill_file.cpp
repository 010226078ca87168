#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/open_file.h"
#include "common/program.h"
#include "import/kill_matcher.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr int kMaxLines = 50;
constexpr size_t kChunk = 64 * 1024;
// The matcher takes the first 32767 bytes of a pattern; one byte more is
// kept so that a CR before the LF can still be recognised.
constexpr size_t kKeep = 32768;
constexpr size_t kPatternLength = 32767;

}  // namespace

void LoadKillFile(Program& program, const Settings& settings, KillMatcher& matcher) {
  if (Trim(settings.killfile).empty()) return;
  int number = OpenFile(program, settings.killfile, "INPUT", 128);
  if (number == 0) return;  // no kill file: nothing is killed
  DosFile& file = program.files[number];

  std::vector<char> chunk(kChunk);
  std::string line;
  uint64_t line_length = 0;  // the whole line, also the bytes not kept
  int lines = 0;
  auto take_line = [&](bool ended_by_lf) {
    if (ended_by_lf && line_length <= kKeep && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.size() > kPatternLength) line.resize(kPatternLength);
    if (!line.empty()) {
      matcher.Add(UpperAscii(line));
      ++lines;
    }
    line.clear();
    line_length = 0;
  };

  uint64_t offset = 0;
  while (lines < kMaxLines) {
    size_t got = file.ReadAt(offset, chunk.data(), chunk.size());
    if (got == 0) break;
    offset += got;
    const char* p = chunk.data();
    const char* end = p + got;
    while (p < end && lines < kMaxLines) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = lf != nullptr ? lf : end;
      size_t n = static_cast<size_t>(stop - p);
      if (line.size() < kKeep) line.append(p, std::min(n, kKeep - line.size()));
      line_length += n;
      if (lf == nullptr) break;
      take_line(true);
      p = lf + 1;
    }
  }
  if (lines < kMaxLines && line_length > 0) take_line(false);  // a last line without LF
  program.files.Close(number);
}

}  // namespace tarvo
