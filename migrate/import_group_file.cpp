// Importing one newsgroup file:
//
//  1. Row 1 is blanked and shows " Unbatching <group> from <file>".
//  2. The newsgroup file is opened for reading only (a spool is never
//     changed); an empty one is done with. One that cannot be opened is
//     skipped with a notice.
//  3. TV<nn>.MSG is opened and its freeBytes taken; "Read Hist  " and the
//     history map is opened for the message file's length (growing).
//  4. Space check: the message file's free bytes and the disk's must cover
//     1.4 x the file - 24576 bytes, else the warning, a key, and the
//     migration ends.
//  5. "Completed: "; each article: its header lines scanned (Newsgroups,
//     Status, Message-ID, Subject; no kill file) up to the first empty line
//     or a terminator, its body lines up to the next terminator, all handed
//     to the message store (VORMA's form: a full block goes only once more
//     text follows, history bytes are "U"), which files, junks or drops it
//     as a duplicate. The running count stays on row 3 from column 13. No
//     article is started when nothing but the end of the file follows a
//     terminator.
//  6. The message file, then the folder table, the message-IDs and the
//     history map are written back, and the folder files closed.
//
// Failure story: the run commits (CommitGuard) every 256 articles or 1 MiB
// of message file and at the end of the file, and the message file is
// written out before any folder file the cache closes, so a kill leaves no
// entry pointing at text that never left the program. A failure of a
// database file cuts the folder index files back to the last commit, saves
// the IDs and counts of that commit, and goes on to the error handler, so
// no entry points at unwritten text. A read failure of the newsgroup file
// drops the article it was in (counted as junk) and ends that file; its
// earlier articles stay.
#include "migrate/import_group_file.h"

#include <string>

#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/commit_guard.h"
#include "database/database_files.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "database/id_index.h"
#include "database/message_store.h"
#include "import/article_fields.h"
#include "migrate/group_file_lines.h"
#include "migrate/migration_run.h"
#include "migrate/vorma_notices.h"
#include "migrate/vorma_space_check.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr size_t kTestBytes = 12;  // the prefix tests look at 12 bytes

std::string CannotRead(std::string_view path, int number, std::string_view what) {
  return "Cannot read " + std::string(path) + " (" + FailureDescription(number) + "): " + std::string(what);
}

void SkipFile(MigrationRun& run, std::string_view path, int number, std::string_view what) {
  run.program.file_error = number;
  run.failure_stored = true;
  run.notices.Print(CannotRead(path, number, what));
}

// Step 5 on the opened files; returns after the last article.
void ArticleLoop(MigrationRun& run, DosFile& group_file, int msg_no, CommitGuard& guard,
                 std::string_view path) {
  Program& program = run.program;
  Screen& screen = program.screen;
  DosFile& msg = program.files[msg_no];
  MessageStoreOptions options;
  options.write_only_when_more = true;
  options.history_mark = 'U';
  MessageStore store(program, run.settings, run.folders, run.ids, run.history, run.nn, options);
  store.Init(msg);
  GroupFileLines lines;
  lines.Init(group_file);
  if (lines.error() != 0) {
    SkipFile(run, path, lines.error(), "file skipped");
    return;
  }
  screen.Locate(3, 1);
  screen.Print("Completed: ");

  ArticleFields fields;
  std::string test;
  std::string_view line;
  bool more = true;
  while (more) {
    fields.Reset();
    store.Start();
    ++run.counts.articles;

    // Header lines, up to and including the first empty one.
    bool body = false;
    for (;;) {
      if (!lines.Next(&line)) {
        more = false;
        break;
      }
      if (IsTerminator(line)) break;
      MakeHeaderTestLine(line, kTestBytes, &test);
      ScanHeaderLine(line, test, fields);
      store.AddLine(line);
      if (line.empty()) {
        body = true;
        break;
      }
    }
    // Body lines, up to the next terminator.
    if (body) {
      for (;;) {
        std::string_view lines_run = lines.NextBodyRun();
        if (!lines_run.empty()) {
          store.Add(lines_run);
          continue;
        }
        if (!lines.Next(&line)) {
          more = false;
          break;
        }
        if (IsTerminator(line)) break;
        store.AddLine(line);
      }
    }

    if (lines.error() != 0) {
      // The article was cut by the failed read: none of it is filed.
      store.End("", "", "", ' ');
      ++run.counts.junked;
      SkipFile(run, path, lines.error(), "rest of the file skipped");
      more = false;
    } else {
      if (fields.subject.empty()) fields.subject = "No Subject";
      const int result = store.End(fields.subject, fields.newsgroups, fields.message_id, fields.status);
      if (result == MessageStore::kDuplicate) ++run.counts.duplicates;
      else if (result == MessageStore::kJunk) ++run.counts.junked;
    }
    guard.AfterArticle(msg_no);
    screen.Locate(3, 13);
    screen.Print(NumberItem(run.counts.articles));
    // A terminator followed by nothing but the end of the file starts no
    // article.
    if (more && lines.AtEnd()) more = false;
  }
}

}  // namespace

GroupFileResult ImportGroupFile(MigrationRun& run, std::string_view group, std::string_view file,
                                std::string_view path) {
  Program& program = run.program;
  Screen& screen = program.screen;

  // 1. The newsgroup's line.
  screen.Locate(1, 1);
  screen.ShowCursor(false);
  screen.Print(std::string(80, ' '));
  screen.Locate(1, 1);
  screen.PrintLine(" Unbatching " + std::string(group) + " from " + std::string(file));

  // 2. The newsgroup file, for reading only.
  int group_no = 0;
  try {
    group_no = program.files.Open(path, FileMode::kInput);
  } catch (const Failure& failure) {
    SkipFile(run, path, failure.number(), "file skipped");
    return GroupFileResult::kDone;
  }
  DosFile& group_file = program.files[group_no];
  const uint64_t group_length = group_file.Length();
  if (group_length == 0) {
    program.files.Close(group_no);
    return GroupFileResult::kDone;
  }

  // 3. The message file and the history map.
  const int msg_no = OpenFile(program, DatabaseFilePath(run.settings, run.nn, ".MSG"), "BINARY", 0);
  DosFile& msg = program.files[msg_no];
  // A folder file the cache closes writes its entries: the text they point
  // at goes out before them.
  run.folders.SetWrittenFirst(msg_no);
  screen.Locate(3, 1);
  screen.Print("Read Hist  ");
  run.history.OpenGrow(DatabaseFilePath(run.settings, run.nn, ".HST"), static_cast<int64_t>(msg.Length()));

  // 4. Space check.
  if (!GroupSpaceCheck(program, run.settings, msg, group_length)) {
    program.files.CloseAll();
    return GroupFileResult::kNoSpace;
  }

  // 5. and 6., rolled back to the last commit when a database file fails.
  const bool use_ids = run.settings.history > 0;
  CommitGuard guard(program, run.settings.database_dir, run.nn);
  try {
    guard.Attach(&run.folders, &run.ids, use_ids, &run.history, msg_no);
    ArticleLoop(run, group_file, msg_no, guard, path);
    guard.Commit(msg_no, true);
    run.folders.SetWrittenFirst(0);
    program.files.Close(msg_no);
    program.files.Close(group_no);
    run.folders.SaveFolders(run.nn);
    if (use_ids) run.ids.Save(run.nn);
    guard.Keep();
    guard.Done();
    run.history.Close();
    run.folders.CloseCachedFiles();
  } catch (...) {
    guard.Rollback();
    throw;
  }
  return GroupFileResult::kDone;
}

}  // namespace tarvo
