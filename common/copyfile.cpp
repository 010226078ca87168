#include "common/copyfile.h"

#include <string>
#include <vector>

#include "common/system_routines.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

// The copy moves 4096-byte blocks, read and written many at a time.
constexpr size_t kBlock = 4096;
constexpr size_t kBuffer = 256 * kBlock;

}  // namespace

int CopyFileBytes(Platform& platform, std::string_view source, std::string_view destination) {
  if (source.empty() || destination.empty()) return -1;
  // Emptying the destination would empty a source that is the same file.
  std::string source_host = platform.HostPath(source);
  if (!source_host.empty() && source_host == platform.HostPath(destination)) return -1;
  int in = -1;
  int rc = platform.Open(source, OpenMode::kRead, &in);
  if (rc != 0) return SystemErrorCode(rc);
  uint16_t date = 0, time = 0;
  if (platform.GetStamp(source, &date, &time) != 0) {
    platform.Close(in);
    return -1;
  }
  int out = -1;
  if (platform.Open(destination, OpenMode::kTruncate, &out) != 0) {
    platform.Close(in);
    return -1;
  }
  std::vector<char> buffer(kBuffer);
  uint64_t offset = 0;
  for (;;) {
    size_t got = 0;
    if (platform.ReadAt(in, offset, buffer.data(), buffer.size(), &got) != 0 ||
        (got > 0 && platform.WriteAt(out, offset, buffer.data(), got) != 0)) {
      // The partly written destination stays, as a failed copy left it.
      platform.Close(in);
      platform.Close(out);
      return -1;
    }
    offset += got;
    if (got < buffer.size()) break;
  }
  platform.Close(in);
  // The copy is on the disk before success is reported: callers delete
  // the only other copy of the data next.
  if (platform.Flush(out) != 0) {
    platform.Close(out);
    return -1;
  }
  if (platform.Close(out) != 0) return -1;
  if (platform.SetStamp(destination, date, time) != 0) return -1;
  return 0;
}

int CopyFile(Platform& platform, std::string_view source, std::string_view destination) {
  switch (CopyFileBytes(platform, source, destination)) {
    case 0: return 0;
    case 2: return 53;
    case 3: return 76;
    case 4: return 67;
    case 5: return 70;
    case 15: return 68;
    default: return 78;
  }
}

}  // namespace tarvo
