/*
 * Passes the last lines of a file through a ring into a new file, which then replaces the old one.
 * The ring separates reading from writing, so the input is closed before the output is created,
 * and both loops use the same absolute line numbers. The two path strings tell the handler at the
 * end which files are still to be removed.
 */
#include "history/history_trim.h"

#include <memory>
#include <string_view>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/program.h"
#include "common/unique_work_file.h"
#include "history/history_lines.h"
#include "history/history_ring.h"
#include "history/history_scan.h"

namespace tarvo {

TrimCounts TrimHistory(Platform& platform, const TrimFiles& names, int64_t limit) {
  Program program(platform);
  FileTable& files = program.files;
  const bool on_disk = limit > kMemoryRingLimit;
  std::string work_path, fresh_path;  // set once made: this run's to remove
  try {
    int in = files.Open(names.history, FileMode::kInput);
    DosFile& history = files[in];
    HistoryTail tail = ScanHistoryTail(history, limit, kTailBytes);
    const HistoryShape& shape = tail.shape;
    const int64_t first = shape.lines > limit ? shape.lines - limit : 0;

    std::unique_ptr<HistoryRing> ring;
    int work = 0;
    if (on_disk) {
      work = OpenUniqueWorkFile(program, names.work_dir, "ZANT", ".TMP", static_cast<int>(kHistoryWidth), &work_path);
      ring = std::make_unique<DiskRing>(files[work], limit);
    } else {
      ring = std::make_unique<MemoryRing>(limit);
    }

    std::unique_ptr<HistoryLineReader> reader =
        tail.whole ? std::make_unique<HistoryLineReader>(std::move(tail.bytes))
                   : std::make_unique<HistoryLineReader>(history, LineStart(history, shape, first), shape.length);
    int64_t end = first;
    std::string_view line;
    while (end < shape.lines && reader->Next(&line)) ring->Store(end++, line);
    // The file became shorter since it was scanned: keep it as it is.
    if (end < shape.lines) throw Failure(failure::kInputPastEnd);
    // The reader may still point at history, so it goes before that file is closed.
    reader.reset();
    files.Close(in);

    int out = OpenUniqueWorkFile(program, names.fresh_dir, "ZANT", ".NEW", 128, &fresh_path);
    DosFile& fresh = files[out];
    char slot[kHistoryWidth];
    for (int64_t n = first; n < end; ++n) {
      ring->Load(n, slot);
      fresh.WriteLine(TrimRight(std::string_view(slot, kHistoryWidth)));
    }
    fresh.Flush();  // on the disk before it takes the history file's name
    files.Close(out);
    if (on_disk) files.Close(work);

    int rc = platform.Rename(fresh_path, names.history);
    if (rc != 0) throw Failure(rc, names.history);
    fresh_path.clear();
    if (on_disk) {
      std::string made;
      // Emptied before the delete, so that a failure is raised once and the handler does not try
      // the same file again.
      made.swap(work_path);
      rc = platform.Delete(made);
      if (rc != 0) throw Failure(rc, made);
    }
    return TrimCounts{shape.lines, shape.lines - first};
  } catch (...) {
    // Handles are closed before their files are deleted by name; the results of these deletes are
    // ignored so that the first failure is the one raised.
    files.CloseAllQuietly();
    if (!fresh_path.empty()) platform.Delete(fresh_path);
    if (!work_path.empty()) platform.Delete(work_path);
    throw;
  }
}

}  // namespace tarvo
