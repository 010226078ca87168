// Unbatching: reads an rnews batch article by article and files every
// article into the database of one system.
//
//  1. Mail waiting for the system is appended to the batch (IncomingMail).
//  2. An empty batch ends the run at once (gone through).
//  3. Space check on the file system of the database directory: the message
//     file's internal free space plus the disk's free space must cover
//     1.25 x the batch + 24576 bytes, else the run is refused.
//  4. The folder table, the kill file, the message-ID index and the history
//     map are loaded; MessageStore is initialised on TV<nn>.MSG.
//  5. Each article: header lines scanned for Newsgroups, Status, Message-ID
//     and Subject and tested against the kill file, the text handed to
//     MessageStore, which stores, files or drops it. A last article that
//     the batch ends before its count line's count is reached (a transfer
//     or a write cut short; mailconv/batch_tail.h) is junk, filed nowhere
//     and its ID not kept, and said on row 8.
//  6. Counts and throughput are shown; IDs, history and the folder table are
//     written back; every folder that received articles is sorted.
//
// A failure of the file system (a full disk among them) is raised as
// Failure and ends the program through its handler. Before it leaves, the
// folder index files are cut back to the last commit point (CommitGuard),
// so that every entry left points at a message whose text is on disk; the
// blocks of the articles since then stay unreferenced for the health check.
// VORMA's migration shares the mechanism (database/commit_guard.h).
#include "import/unbatch.h"

#include <cmath>
#include <string>

#include "common/diskfree.h"
#include "common/dos_text.h"
#include "common/file_table.h"
#include "common/line_reader.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/commit_guard.h"
#include "database/database_files.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "database/id_index.h"
#include "database/message_file_format.h"
#include "database/message_store.h"
#include "import/article_fields.h"
#include "import/incoming_mail.h"
#include "import/kill_matcher.h"
#include "import/read_batch_line.h"
#include "import/sort_folder.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr double kSpaceFactor = 1.25;
constexpr int64_t kSpaceAllowance = 24576;
constexpr double kSpaceK = 1024.0;
constexpr double kThroughputK = 1000.0;
// How far ahead of the message file's end disk space is set aside.
constexpr uint64_t kSpaceAhead = uint64_t{8} << 20;
constexpr long long kSecondsPerDay = 86400;
constexpr std::string_view kTestPadding = "            ";  // 12 blanks

// IsCountLine, with the test of its first byte (a count line starts with
// '#') done inline.
inline bool MayBeCountLine(std::string_view line) {
  return !line.empty() && line[0] == '#' && IsCountLine(line);
}

// freeBytes of the message file's header; 0 for an empty file, and bytes
// missing from a cut-short header count as zero.
int64_t MessageFileFreeBytes(DosFile& msg) {
  if (msg.Length() == 0) return 0;
  char header[MessageFileHeader::kSize] = {};
  msg.ReadAt(0, header, sizeof header);
  return MessageFileHeader::DecodeFrom(header).free_bytes;
}

// Step 3: true when there is room for the batch; otherwise the warning is
// shown, a key awaited, and false returned.
bool SpaceCheck(Program& program, const Settings& settings, DosFile& msg, uint64_t batch_length) {
  int64_t disk_free = DiskFreeFor(program.platform, settings.database_dir);
  int64_t available = MessageFileFreeBytes(msg) + disk_free;
  int64_t required = RoundHalfEven(static_cast<double>(batch_length) * kSpaceFactor +
                                   static_cast<double>(kSpaceAllowance));
  if (available >= required) return true;
  Screen& screen = program.screen;
  auto k = [](int64_t bytes) { return NumberItem(RoundHalfEven(static_cast<double>(bytes) / kSpaceK)); };
  screen.PrintLine("");
  screen.PrintLine("WARNING: Insufficient disk space. Estimated " + k(available) + "K actual is" +
                   k(disk_free) + "K");
  screen.PrintLine("          Estimated requirement is" + k(required) + "K");
  screen.PrintLine("");
  screen.PrintLine("Press any Key....");
  program.platform.WaitKey();
  return false;
}

void PrintLabel(Screen& screen, std::string_view label) {
  screen.Locate(3, 1);
  screen.Print(label);
}

// Step 7: batch bytes per elapsed second in thousands. An elapsed time that
// rounds to 0 seconds counts as one second, so the figure stays a number.
std::string Throughput(uint64_t batch_length, double start_seconds, double now_seconds) {
  long long elapsed = RoundHalfEven(now_seconds - start_seconds);
  if (elapsed < 0) elapsed += kSecondsPerDay;
  if (elapsed <= 0) elapsed = 1;
  double rate = static_cast<double>(batch_length) / (static_cast<double>(elapsed) * kThroughputK);
  return PrintUsing("####.## K/sec", {rate});
}

// The running count of row 3. Printing it costs more than filing a short
// article, so it is brought up to date every kEvery articles, at the loop's
// end, and when a failure leaves the loop (before the handler reports it).
class RunningCount {
 public:
  explicit RunningCount(Screen& screen) : screen_(screen) {}
  ~RunningCount() {
    try {
      Show();
    } catch (...) {
      // the failure that left the loop is the one to report
    }
  }
  RunningCount(const RunningCount&) = delete;
  RunningCount& operator=(const RunningCount&) = delete;

  void Set(int32_t articles) {
    articles_ = articles;
    if (articles % kEvery == 0) Show();
  }
  void Show() {
    if (shown_ == articles_) return;
    screen_.Locate(3, 13);
    screen_.Print(NumberItem(articles_));
    shown_ = articles_;
  }

 private:
  static constexpr int32_t kEvery = 64;
  Screen& screen_;
  int32_t articles_ = 0;
  int32_t shown_ = 0;
};

// Steps 4 to 9, on the opened batch and message file.
void FileArticles(Program& program, const Settings& settings, const std::string& nn, DosFile& batch_file,
                  int msg_no, uint64_t batch_length, CommitGuard& guard) {
  Screen& screen = program.screen;
  Platform& platform = program.platform;
  DosFile& msg = program.files[msg_no];

  // 4. Preparation.
  FolderTable folders(program, settings);
  folders.ClearTouched();
  PrintLabel(screen, "Read Folds ");
  folders.LoadFolders(nn);
  // Every folder file stays open for the run: none is opened twice.
  folders.SizeCacheForFolders(platform.OpenFileLimit());
  // A folder file the cache closes goes out after the text it points at,
  // so even a killed run leaves no entry pointing at unwritten text.
  folders.SetWrittenFirst(msg_no);

  PrintLabel(screen, "Read Kill ");
  KillMatcher kill;
  LoadKillFile(program, settings, kill);
  const bool kill_any = !kill.empty();
  double start_seconds = static_cast<double>(RoundHalfEven(platform.SecondsSinceMidnight()));
  IdIndex ids(program, settings);
  HistoryMap history(program);
  MessageStoreOptions store_options;
  store_options.space_ahead = kSpaceAhead;
  MessageStore store(program, settings, folders, ids, history, nn, store_options);
  store.Init(msg);
  ReadBatchLine reader;
  reader.Init(batch_file);

  const bool use_ids = settings.history > 0;
  PrintLabel(screen, "Read IDs ");
  if (use_ids) ids.Load(nn);
  PrintLabel(screen, "Read Hist ");
  history.OpenGrow(DatabaseFilePath(settings, nn, ".HST"), static_cast<int64_t>(msg.Length()));
  guard.Attach(&folders, &ids, use_ids, &history, msg_no);
  RollbackOnFailure rollback(guard);

  PrintLabel(screen, "Completed: ");
  std::string line;
  // The first line is taken as the first count line, whatever it holds.
  bool more = reader.Next(kHeaderLineLimit, &line);

  // 5. Articles.
  int32_t articles = 0, duplicates = 0, junked = 0, killed = 0;
  RunningCount running_count(screen);
  std::string test;
  ArticleFields fields;
  uint64_t torn_held = 0, torn_promised = 0;  // a torn last article, when promised > 0
  while (more) {
    fields.Reset();
    store.Start();
    ++articles;
    // The count line and where the text starts, for the check of a last
    // article.
    const BatchCount count = ReadCount(line);
    const uint64_t text_at = reader.offset();

    // Header lines, up to and including the first empty one.
    bool at_boundary = false;
    std::string_view header;  // valid until the next read
    for (;;) {
      more = reader.NextView(kHeaderLineLimit, &header);
      if (!more || MayBeCountLine(header)) {
        at_boundary = true;
        line.assign(header);  // the next article's count line
        break;
      }
      // The prefix tests look at the first 12 bytes; the kill file at all.
      if (kill_any || MayBeFieldLine(header)) {
        MakeHeaderTestLine(header, kill_any ? header.size() : kTestPadding.size(), &test);
        if (fields.keep && kill_any && !header.empty() && kill.Test(test)) fields.keep = false;
        ScanHeaderLine(header, test, fields);
      }
      store.AddLine(header);
      if (header.empty()) break;
    }
    // The ID is looked up at the article's end; its slot is fetched while
    // the body is read.
    if (use_ids) ids.Prefetch(fields.message_id);
    // Body lines, up to the next count line or the end.
    if (!at_boundary) {
      std::string_view body;
      for (;;) {
        // Lines that come back unchanged and cannot be count lines (they
        // do not start with '#') go to the store together, as they stand.
        std::string_view lines = reader.NextVerbatimLines(kBodyLineLimit, '#');
        if (!lines.empty()) {
          store.Add(lines);
          continue;
        }
        more = reader.NextView(kBodyLineLimit, &body);
        if (!more || MayBeCountLine(body)) break;
        store.AddLine(body);
      }
      if (more) line.assign(body);  // the next article's count line
    }

    uint64_t promised = 0, held = 0;
    if (!more && reader.EndsShort(count, text_at, &promised, &held)) {
      // The batch ends before the article's count is reached (a transfer
      // or a write cut short): it is junk, filed nowhere and its
      // message-ID not kept, so that the whole copy is no duplicate later.
      ++junked;
      store.End("", "", "", ' ');
      torn_held = held;
      torn_promised = promised;
    } else if (fields.keep) {
      if (fields.subject.empty()) fields.subject = "No Subject";
      int result = store.End(fields.subject, fields.newsgroups, fields.message_id, fields.status);
      if (result == MessageStore::kDuplicate) ++duplicates;
      else if (result == MessageStore::kJunk) ++junked;
    } else {
      // A killed article: four empty values file it nowhere and free it.
      ++killed;
      store.End("", "", "", ' ');
    }
    guard.AfterArticle(msg_no);
    running_count.Set(articles);
  }
  // The running count stays on row 3; the empty line below ends that row.
  running_count.Show();
  guard.Commit(msg_no, true);
  store.GiveBackSpaceAhead();

  // 6. Statistics.
  screen.PrintLine("");
  screen.PrintLine(NumberItem(articles) + "Messages processed." + NumberItem(duplicates) + "Duplicates." +
                   NumberItem(junked) + "Junked," + NumberItem(killed) + "Killed  ==>" +
                   NumberItem(static_cast<int64_t>(articles) - duplicates - junked - killed) + "NEW messages");

  // 7. Throughput.
  screen.Locate(7, 1);
  screen.PrintLine("Throughput: " + Throughput(batch_length, start_seconds, platform.SecondsSinceMidnight()));
  if (torn_promised > 0) {
    screen.Locate(8, 1);
    screen.PrintLine("Torn last article not filed (" + std::to_string(torn_held) + " of " +
                     std::to_string(torn_promised) + " bytes): counted as junk");
  }

  // 8. Finishing.
  if (use_ids) {
    ids.Save(nn);
    guard.Keep();
  }
  history.Close();
  folders.CloseCachedFiles();
  program.files.CloseAll();
  folders.SaveFolders(nn);
  // Without IDs a rerun could not tell what this run filed: once the
  // counts are saved and sorting starts, what it filed stays.
  guard.Keep();
  guard.Done();
  if (use_ids) ids.End();

  // 9. Sorting the folders that received articles, in table order.
  for (int i = 1; i <= folders.count(); ++i) {
    if (!folders.touched(i)) continue;
    const FolderRecord& folder = folders.record(i);
    screen.Locate(9, 1);
    screen.Print("Sorting " + folder.name + " ");
    SortBudget budget;
    budget.flush_before_replace = guard.HadEntriesAtStart(FolderFileName(nn, folder.number));
    SortFolder(program, settings, nn, folder.number, budget);
    screen.PrintLine("");
  }
}

}  // namespace

bool Unbatch(Program& program, const Settings& settings, std::string_view system_number,
             std::string_view batch) {
  Screen& screen = program.screen;
  const std::string nn(system_number);

  // 1. Start.
  screen.Clear();
  screen.Locate(1, 1);
  IncomingMail(program, settings, batch, nn);
  screen.PrintLine(" Unbatching from " + std::string(batch));

  // 2. The batch; an empty one has gone through.
  int batch_no = OpenFile(program, batch, "BINARY", 0);
  uint64_t batch_length = program.files[batch_no].Length();
  if (batch_length == 0) {
    program.files.Close(batch_no);
    return true;
  }

  // 3. Space check.
  int msg_no = OpenFile(program, DatabaseFilePath(settings, nn, ".MSG"), "BINARY", 0);
  if (!SpaceCheck(program, settings, program.files[msg_no], batch_length)) {
    program.files.CloseAll();
    return false;
  }

  CommitGuard guard(program, settings.database_dir, nn);
  try {
    FileArticles(program, settings, nn, program.files[batch_no], msg_no, batch_length, guard);
  } catch (...) {
    guard.Rollback();
    throw;
  }
  return true;
}

}  // namespace tarvo
