#include "history/history_trim.h"

#include <memory>
#include <string_view>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "history/history_lines.h"
#include "history/history_ring.h"
#include "history/history_scan.h"

namespace tarvo {
namespace {

// Closes what is still open and removes the files this run made.
void CleanUp(FileTable& files, Platform& platform, const TrimFiles& names, bool made_work, bool made_fresh) {
  files.CloseAllQuietly();
  if (made_fresh) platform.Delete(names.fresh);
  if (made_work) platform.Delete(names.work);
}

}  // namespace

TrimCounts TrimHistory(Platform& platform, const TrimFiles& names, int64_t limit) {
  FileTable files(platform);
  const bool on_disk = limit > kMemoryRingLimit;
  bool made_work = false;
  bool made_fresh = false;
  try {
    int in = files.Open(names.history, FileMode::kInput);
    DosFile& history = files[in];
    const HistoryShape shape = ScanHistory(history);
    const int64_t first = shape.lines > limit ? shape.lines - limit : 0;

    std::unique_ptr<HistoryRing> ring;
    int work = 0;
    if (on_disk) {
      made_work = true;  // from here on the name is this run's to remove
      work = files.Open(names.work, FileMode::kWork, static_cast<int>(kHistoryWidth));
      ring = std::make_unique<DiskRing>(files[work], limit);
    } else {
      ring = std::make_unique<MemoryRing>(limit);
    }

    HistoryLineReader reader(history, LineStart(history, shape, first), shape.length);
    int64_t end = first;
    std::string_view line;
    while (end < shape.lines && reader.Next(&line)) ring->Store(end++, line);
    // The file became shorter since it was scanned: keep it as it is.
    if (end < shape.lines) throw Failure(failure::kInputPastEnd);
    files.Close(in);

    made_fresh = true;
    int out = files.Open(names.fresh, FileMode::kWork);
    DosFile& fresh = files[out];
    char slot[kHistoryWidth];
    for (int64_t n = first; n < end; ++n) {
      ring->Load(n, slot);
      fresh.WriteLine(TrimRight(std::string_view(slot, kHistoryWidth)));
    }
    fresh.Flush();  // on the disk before it takes the history file's name
    files.Close(out);
    if (on_disk) files.Close(work);

    int rc = platform.Rename(names.fresh, names.history);
    if (rc != 0) throw Failure(rc, names.history);
    made_fresh = false;
    if (on_disk) {
      made_work = false;
      rc = platform.Delete(names.work);
      if (rc != 0) throw Failure(rc, names.work);
    }
    return TrimCounts{shape.lines, shape.lines - first};
  } catch (...) {
    CleanUp(files, platform, names, made_work, made_fresh);
    throw;
  }
}

}  // namespace tarvo
