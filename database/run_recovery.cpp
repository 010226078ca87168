/*
 * Brings a database to the state its journal's whole commits describe, then deletes the journal.
 * ReadJournal folds the records into one JournalContents, and RecoverInterruptedRun decides from
 * it whether the journal is usable and which parts apply. Folder files are cut first, then message
 * IDs and folder counts are saved, and the journal goes only after the files are closed.
 */
#include "database/run_recovery.h"

#include "common/failure.h"
#include "common/program.h"
#include "database/commit_guard.h"
#include "database/commit_journal.h"
#include "database/database_files.h"
#include "database/folder_table.h"
#include "database/id_index.h"
#include "package/settings.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

// Reads the journal's whole records a record at a time, so a damaged or
// huge file costs no more memory than what it validly holds.
JournalContents ReadJournal(Platform& platform, const std::string& path, bool* found) {
  JournalContents contents;
  int handle = -1;
  *found = false;
  const int opened = platform.Open(path, OpenMode::kRead, &handle);
  // A missing journal is the normal case and leaves found false; other open errors throw.
  if (opened == failure::kFileNotFound || opened == failure::kPathNotFound) return contents;
  if (opened != 0) throw Failure(opened, path);
  *found = true;
  uint64_t size = 0;
  platform.FileSize(handle, &size);
  std::string frame(kJournalFrameSize, '\0');
  std::string body;
  // at advances only by lengths already checked against the file, so size - at cannot wrap below
  // zero.
  for (uint64_t at = 0; size - at >= kJournalFrameSize;) {
    size_t got = 0;
    if (platform.ReadAt(handle, at, frame.data(), frame.size(), &got) != 0 || got != frame.size()) break;
    const size_t length = JournalBodyLength(frame);
    // The length is compared with the bytes left before body is resized, so a damaged length
    // cannot ask for more than the file holds.
    if (length == SIZE_MAX || size - at - kJournalFrameSize < length) break;
    body.resize(length);
    if (platform.ReadAt(handle, at + kJournalFrameSize, body.data(), length, &got) != 0 || got != length) break;
    // Folding comes after the body matches its frame. The first bad record ends the reading, and
    // the records folded before it still count.
    if (!JournalBodyMatches(frame, body) || !FoldJournalRecord(body, &contents)) break;
    at += kJournalFrameSize + length;
  }
  platform.Close(handle);
  return contents;
}

void RemoveJournal(Platform& platform, const std::string& path) {
  if (int result = platform.Delete(path); result != 0 && result != failure::kFileNotFound) throw Failure(result);
}

}  // namespace

void RecoverInterruptedRun(Program& program, const Settings& settings, const std::string& nn) {
  Platform& platform = program.platform;
  const std::string path = DatabaseFilePath(settings, nn, ".JNL");
  bool found = false;
  JournalContents journal = ReadJournal(platform, path, &found);
  if (!found) return;
  if (!journal.started) {
    RemoveJournal(platform, path);
    return;
  }
  const std::string table_path = DatabaseFilePath(settings, nn, ".SYS");
  const std::string ids_path = DatabaseFilePath(settings, nn, ".IDS");
  // After a last commit the marks are not compared, so a changed table or ID list does not stop
  // the recovery.
  if (!journal.last && (MarkFile(platform, table_path, true) != journal.start.table ||
                        MarkFile(platform, ids_path, false) != journal.start.ids)) {
    program.screen.PrintLine("The journal " + path +
                             " of an interrupted run no longer fits the database; it is removed unused.");
    RemoveJournal(platform, path);
    return;
  }
  program.screen.PrintLine("Finishing the interrupted run recorded in " + path);

  if (!journal.last) {
    // With a file of 79 bytes at the start and 158 at the commit, a run that keeps IDs leaves 158,
    // one without leaves 79.
    const FileLengths& keep = journal.start.keeps_ids ? journal.lengths : journal.start.lengths;
    CutBackFolderFiles(platform, settings.database_dir, settings.database_dir + "TV" + nn + "????.FLD", keep);
  }
  if (!journal.id_changes.empty()) {
    IdIndex ids(program, settings);
    ids.Load(nn);
    ids.ApplyChanges(journal.id_changes);
    ids.Save(nn);
    ids.End();
  }
  // When the files went back to their start, the committed counts would be too high, so they are
  // left out.
  if ((journal.start.keeps_ids || journal.last) && !journal.counts.empty()) {
    FolderTable folders(program, settings);
    folders.LoadFolders(nn);
    for (const auto& [index, count] : journal.counts) {
      // Folder indexes start at 1; a count for a folder outside the table is skipped. Counts are
      // totals, not increments, so setting one twice is harmless.
      if (index < 1 || index > folders.count()) continue;
      folders.record(index).message_count = count.messages;
      folders.record(index).unread_count = count.unread;
    }
    folders.SaveFolders(nn);
  }
  program.files.CloseAll();
  RemoveJournal(platform, path);
}

}  // namespace tarvo
