// Fuzz target: any bytes as a batch file, read the way the unbatcher reads
// it (header lines with limit 1024 up to the first empty line, then body
// lines with limit 1023 up to the next count line). No line may exceed its
// limit or end in a blank, the reader must reach the end in at most one
// call per byte (plus the final empty line), and every later call must
// answer the end marker.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "import/read_batch_line.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  world->dir.Write("BATCH.TXT", bytes);
  int handle = -1;
  CHECK(world->platform.Open("C:\\BATCH.TXT", tarvo::OpenMode::kRead, &handle) == 0);
  tarvo::DosFile file(world->platform, handle, "BATCH.TXT", 4096);
  tarvo::ReadBatchLine reader;
  reader.Init(file);
  CHECK(reader.length() == size);

  std::string line;
  bool in_header = true;
  size_t calls = 0;
  for (;;) {
    size_t limit = in_header ? tarvo::kHeaderLineLimit : tarvo::kBodyLineLimit;
    if (!reader.Next(limit, &line)) break;
    CHECK(++calls <= size + 1);
    CHECK(line.size() <= limit);
    CHECK(line.empty() || line.back() != ' ');
    if (tarvo::IsCountLine(line)) {
      in_header = true;
    } else if (in_header && line.empty()) {
      in_header = false;
    }
  }
  CHECK(line == tarvo::kEndMarker);
  for (int i = 0; i < 2; ++i) {
    CHECK(!reader.Next(tarvo::kHeaderLineLimit, &line));
    CHECK(line == tarvo::kEndMarker);
  }
  file.Close();
  return 0;
}
