// VORMA's migration:
//
//  1. The screen is cleared; the folder table is loaded (with VORMA's rule
//     for the folder file cache: the last one gives way).
//  2. The spool: LocateSpool when a path is missing; otherwise the news
//     directory ends in '\' and a relative ACTIVE path is taken inside it
//     (a relative news directory from the current directory).
//  3. "Read IDs   "; the message-IDs are loaded when history= is above 0.
//  4. The ACTIVE file is opened for reading only; missing or empty: "ACTIVE
//     file not found" and the run ends (status 1). Nothing in the spool is
//     ever created or written.
//  5. Pass 1: a folder for the newsgroup of every ACTIVE line (expiry from
//     expire=). A line without a file name field (fewer than two blanks) is
//     skipped with a notice; folders the table cannot take are refused by
//     AddFolder with its own line, and articles for them are junked. Both
//     make the run end with status 1: part of the spool stays behind.
//  6. Pass 2: every newsgroup file that exists is imported in ACTIVE order
//     (ImportGroupFile); missing ones are skipped silently.
//  7. The counts line; the message-IDs are released.
#include "migrate/migration.h"

#include <string>

#include "common/dos_text.h"
#include "common/failure.h"
#include "common/number_format.h"
#include "common/program.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "database/id_index.h"
#include "migrate/import_group_file.h"
#include "migrate/migration_run.h"
#include "migrate/spool_active.h"
#include "migrate/spool_entry.h"
#include "migrate/spool_locate.h"
#include "migrate/spool_resolve_path.h"
#include "migrate/vorma_notices.h"
#include "package/settings.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

// Opens the ACTIVE file; false after the run's closing message.
bool OpenActive(Program& program, ActiveReader& reader, const std::string& active) {
  const int rc = reader.Open(program, active);
  if (rc == 0 && reader.length() >= 1) return true;
  reader.Close();
  if (rc == 0 || rc == failure::kFileNotFound || rc == failure::kPathNotFound) {
    program.screen.PrintLine("ACTIVE file not found");
  } else {
    program.file_error = rc;
    program.screen.PrintLine("Encountered error " + NumberItem(rc) + " whilst trying to open " + active);
  }
  return false;
}

// Whether the table holds a folder of this name (compared as AddFolder
// compares it: leading blanks removed, a 50-byte key).
bool HasFolder(const FolderTable& folders, std::string_view name) {
  const std::string key = PadRight(TrimLeft(name), FolderRecord::kNameSize);
  int low = 1, high = folders.count();
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const std::string& at = folders.record(mid).name;
    if (at == key) return true;
    if (at < key) low = mid + 1;
    else high = mid - 1;
  }
  return false;
}

// Pass 1: the folders.
void AddFolders(MigrationRun& run, ActiveReader& reader) {
  std::string line;
  while (reader.Next(&line)) {
    const ActiveFields fields = SplitActiveLine(line);
    if (fields.empty) continue;
    if (!fields.has_file) {
      run.notices.Print(SkippedActiveLine(line));
      run.failure_stored = true;
      continue;
    }
    const int count = run.folders.count();
    run.notices.Around([&] { run.folders.AddFolder(fields.group, run.settings.expire, run.nn, count); });
    // A refused folder leaves its newsgroup's articles unmigrated (junked).
    if (run.folders.count() == count && !HasFolder(run.folders, fields.group)) run.failure_stored = true;
  }
}

// Pass 2: the articles; false when a space check ended the migration.
bool ImportGroups(MigrationRun& run, ActiveReader& reader, const std::string& news_dir) {
  std::string line;
  while (reader.Next(&line)) {
    const ActiveFields fields = SplitActiveLine(line);
    if (fields.empty || !fields.has_file) continue;
    const std::string path = news_dir + ToDosPath(fields.file);
    if (SpoolEntryKind(run.program.platform, path) == SpoolEntry::kNone) continue;
    if (ImportGroupFile(run, fields.group, fields.file, path) == GroupFileResult::kNoSpace) return false;
  }
  return true;
}

}  // namespace

int Migrate(Program& program, const Settings& settings, const std::string& nn, std::string active,
            std::string news_dir) {
  Screen& screen = program.screen;

  // 1.
  screen.Clear();
  screen.Locate(1, 1);
  screen.ShowCursor(false);
  FolderTable folders(program, settings);
  // VORMA gives up the last cached folder file when the cache is full. The
  // DOS program kept four open, for the handles DOS had; here the cache
  // keeps as many as KESTA's, since each file closed costs a reopen and a
  // write of the message file before it (see ImportGroupFile).
  folders.SetCache(FolderTable::kCacheSize, FolderTable::CacheVictim::kLast);
  folders.LoadFolders(nn);

  // 2.
  if (active.empty() || news_dir.empty()) {
    if (!LocateSpool(program, SpoolReader::kVorma, &active, &news_dir)) {
      program.files.CloseAll();
      return kExitFailure;
    }
  } else {
    news_dir = ResolvePath(news_dir, "");
    if (news_dir.back() != '\\') news_dir += '\\';
    active = ResolvePath(active, news_dir);
  }

  // 3.
  screen.Locate(3, 1);
  screen.Print("Read IDs   ");
  const bool use_ids = settings.history > 0;
  IdIndex ids(program, settings);
  if (use_ids) ids.Load(nn);
  HistoryMap history(program);
  Notices notices(screen);
  MigrationRun run{program, settings, nn, folders, ids, history, notices, MigrationCounts(), false};

  // 4. and 5.
  ActiveReader reader;
  if (!OpenActive(program, reader, active)) {
    program.files.CloseAll();
    return kExitFailure;
  }
  AddFolders(run, reader);
  reader.Close();

  // 6.
  if (!OpenActive(program, reader, active)) {
    program.files.CloseAll();
    return kExitFailure;
  }
  const bool went_through = ImportGroups(run, reader, news_dir);
  reader.Close();
  if (!went_through) {
    program.files.CloseAll();
    return kExitFailure;
  }

  // 7.
  const MigrationCounts& c = run.counts;
  screen.PrintLine("");
  screen.PrintLine(NumberItem(c.articles) + "Messages processed." + NumberItem(c.duplicates) + "Duplicates." +
                   NumberItem(c.junked) + "Junked ==>" + NumberItem(c.articles - c.duplicates - c.junked) +
                   "NEW messages");
  notices.MoveBelow();
  if (use_ids) ids.End();
  program.files.CloseAll();
  return run.failure_stored ? kExitFailure : kExitOk;
}

}  // namespace tarvo
