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
//     MessageStore, which stores, files or drops it.
//  6. Counts and throughput are shown; IDs, history and the folder table are
//     written back; every folder that received articles is sorted.
//
// A failure of the file system (a full disk among them) is raised as
// Failure and ends the program through its handler. Before it leaves, the
// folder index files are cut back to the last commit point (CommitGuard),
// so that every entry left points at a message whose text is on disk; the
// blocks of the articles since then stay unreferenced for the health check.
#include "import/unbatch.h"

#include <cmath>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/diskfree.h"
#include "common/dos_text.h"
#include "common/file_table.h"
#include "common/line_reader.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/database_files.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "database/id_index.h"
#include "database/message_file_format.h"
#include "database/message_store.h"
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
constexpr long long kSecondsPerDay = 86400;
constexpr std::string_view kTestPadding = "            ";  // 12 blanks

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// IsCountLine, with the test of its first byte (a count line starts with
// '#') done inline.
inline bool MayBeCountLine(std::string_view line) {
  return !line.empty() && line[0] == '#' && IsCountLine(line);
}

// The fields of one article that its header lines give. One set serves
// the whole run (Reset per article), so its strings keep their storage.
struct ArticleFields {
  std::string subject;
  std::string newsgroups;
  std::string message_id;
  char status = 'U';
  bool keep = true;

  void Reset() {
    subject.clear();
    newsgroups.clear();
    message_id.clear();
    status = 'U';
    keep = true;
  }
};

// The text after the first n bytes (ValueAfter without the copy).
std::string_view After(std::string_view text, size_t n) {
  return text.size() <= n ? std::string_view() : text.substr(n);
}

// Subject value: leading blanks removed, then one reply prefix "RE:" (any
// case) with the blanks after it.
std::string_view SubjectValue(std::string_view line) {
  std::string_view subject = TrimLeft(After(line, 9));
  if (subject.size() >= 3 && (subject[0] == 'R' || subject[0] == 'r') && (subject[1] == 'E' || subject[1] == 'e') &&
      subject[2] == ':') {
    subject = TrimLeft(subject.substr(3));
  }
  return subject;
}

// Applies one header line to the fields. test is the line upper-cased with
// twelve blanks appended; values come from the line itself.
void ScanHeaderLine(std::string_view line, std::string_view test, ArticleFields& fields) {
  // Most header lines are none of the four: their first letter tells.
  const char first = test.empty() ? ' ' : test[0];
  if (first != 'N' && first != 'S' && first != 'M') return;
  if (StartsWith(test, "NEWSGROUPS: ")) {
    std::string_view groups = After(line, 12);
    if (fields.newsgroups.empty()) {
      fields.newsgroups.assign(groups);
    } else {
      fields.newsgroups += ',';
      fields.newsgroups.append(groups);
    }
  } else if (StartsWith(test, "STATUS: ")) {
    char letter = test[8];
    fields.status = (letter == 'U' || letter == 'R' || letter == 'K') ? letter : 'U';
  } else if (StartsWith(test, "MESSAGE-ID: ")) {
    fields.message_id.assign(After(line, 12));
  } else if (StartsWith(test, "SUBJECT: ")) {
    fields.subject.assign(SubjectValue(line));
  }
}

// Keeps the database whole when a run fails (a full disk): no folder entry
// may point at text that never reached the disk, and a rerun of the same
// batch must file every article exactly once.
//
// At each commit the message file is written out first, then the history
// pages and every other open file; then the lengths of the folder index
// files, the folder counts and the message-ID list's extent are noted.
// After a failure the folder index files are cut back to their committed
// lengths and the committed IDs and counts are saved (each file through
// an atomic replace), which leaves the database as a run of the batch's
// committed part would have: the rerun finds those articles as
// duplicates and files the rest. When the IDs cannot be saved (the disk is
// still full) or the run keeps none (history=0), nothing of the run may
// stay filed: the index files go back to their lengths at the start. The
// blocks of articles that lost their entries stay unreferenced until the
// health check frees them. Once the run's IDs are saved at its end, what
// it filed stays.
class CommitGuard {
 public:
  // Notes the lengths of the system's folder index files as the run starts.
  CommitGuard(Program& program, const std::string& database_dir, const std::string& nn)
      : program_(program), spec_(database_dir + "TV" + nn + "????.FLD"), database_dir_(database_dir), nn_(nn) {
    NoteLengths(&start_lengths_);
    lengths_ = start_lengths_;
  }

  // The run's folder table, ID index and history map, once loaded.
  void Attach(FolderTable* folders, IdIndex* ids, bool use_ids, HistoryMap* history) {
    folders_ = folders;
    ids_ = use_ids ? ids : nullptr;
    history_ = history;
    NoteCounts();
  }

  // Writes out the message file, then the history pages and every other
  // open file, then notes what the run has committed (a file closed by the
  // folder cache since the last commit counts with what it holds now).
  void Commit(int msg_no) {
    FileTable& files = program_.files;
    files[msg_no].WriteOut();
    if (history_ != nullptr) history_->Flush();
    for (int i = 1; i <= kMaxFileNumber; ++i) {
      if (i != msg_no && files.IsOpen(i)) files[i].WriteOut();
    }
    NoteLengths(&lengths_);
    NoteCounts();
    if (ids_ != nullptr) ids_->Checkpoint();
  }

  // The run's message-IDs have been saved: from here on what it filed stays.
  void Keep() { kept_ = true; }

  // After a failure (see the class comment); only the first call acts.
  // Never raises.
  void Rollback() noexcept {
    if (rolled_back_) return;
    rolled_back_ = true;
    program_.files.CloseAllQuietly();
    if (kept_) {
      // The counts may not have reached TV<nn>.SYS yet.
      if (folders_ != nullptr) Quietly([&] { folders_->SaveFolders(nn_); });
      program_.files.CloseAllQuietly();
      return;
    }
    CutBack(lengths_);
    const bool ids_saved = ids_ != nullptr && Quietly([&] { ids_->SaveCommitted(nn_); });
    program_.files.CloseAllQuietly();
    if (!ids_saved) {
      CutBack(start_lengths_);
      return;
    }
    if (folders_ != nullptr) {
      for (int i = 1; i <= folders_->count() && i <= static_cast<int>(counts_.size()); ++i) {
        folders_->record(i).message_count = counts_[i - 1].first;
        folders_->record(i).unread_count = counts_[i - 1].second;
      }
      // Stale counts are no harm to the entries: the health check recounts.
      Quietly([&] { folders_->SaveFolders(nn_); });
      program_.files.CloseAllQuietly();
    }
  }

 private:
  static constexpr int kMaxFileNumber = 255;
  using Lengths = std::map<std::string, uint64_t>;  // upper-cased file name -> length

  template <typename F>
  static bool Quietly(F&& f) noexcept {
    try {
      f();
      return true;
    } catch (...) {
      return false;
    }
  }

  void NoteLengths(Lengths* lengths) {
    std::vector<DirEntry> entries;
    if (program_.platform.List(spec_, 0, &entries) != 0) return;
    lengths->clear();
    for (const auto& e : entries) (*lengths)[UpperAscii(e.name)] = e.size;
  }

  void NoteCounts() {
    counts_.clear();
    if (folders_ == nullptr) return;
    for (int i = 1; i <= folders_->count(); ++i) {
      counts_.emplace_back(folders_->record(i).message_count, folders_->record(i).unread_count);
    }
  }

  // Cuts every folder index file back to its noted length; a file not
  // noted was created since and goes back to empty.
  void CutBack(const Lengths& lengths) noexcept {
    Platform& platform = program_.platform;
    std::vector<DirEntry> entries;
    if (platform.List(spec_, 0, &entries) != 0) return;
    for (const auto& e : entries) {
      std::string path = database_dir_ + e.name;
      auto it = lengths.find(UpperAscii(e.name));
      uint64_t keep = it == lengths.end() ? 0 : it->second;
      if (e.size <= keep) continue;
      int handle = -1;
      if (platform.Open(path, OpenMode::kReadWrite, &handle) != 0) continue;
      platform.Resize(handle, keep);
      platform.Close(handle);
    }
  }

  Program& program_;
  std::string spec_;          // TV<nn>????.FLD in the database directory
  std::string database_dir_;
  std::string nn_;
  Lengths start_lengths_;     // as the run started
  Lengths lengths_;           // at the last commit
  std::vector<std::pair<int32_t, int32_t>> counts_;  // folder counts at the last commit
  FolderTable* folders_ = nullptr;
  IdIndex* ids_ = nullptr;    // null when the run keeps no IDs
  HistoryMap* history_ = nullptr;
  bool kept_ = false;
  bool rolled_back_ = false;
};

// Rolls the guard back when the scope is left by an exception, while the
// objects attached to it still live.
class RollbackOnFailure {
 public:
  explicit RollbackOnFailure(CommitGuard& guard) : guard_(guard), exceptions_(std::uncaught_exceptions()) {}
  ~RollbackOnFailure() {
    if (std::uncaught_exceptions() > exceptions_) guard_.Rollback();
  }
  RollbackOnFailure(const RollbackOnFailure&) = delete;
  RollbackOnFailure& operator=(const RollbackOnFailure&) = delete;

 private:
  CommitGuard& guard_;
  int exceptions_;
};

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

// How often the run commits (see CommitGuard): after this many articles or
// this much growth of the message file, whichever comes first.
constexpr int kCommitArticles = 256;
constexpr uint64_t kCommitBytes = 1 << 20;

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

  PrintLabel(screen, "Read Kill ");
  KillMatcher kill;
  LoadKillFile(program, settings, kill);
  const bool kill_any = !kill.empty();
  double start_seconds = static_cast<double>(RoundHalfEven(platform.SecondsSinceMidnight()));
  IdIndex ids(program, settings);
  HistoryMap history(program);
  MessageStore store(program, settings, folders, ids, history, nn);
  store.Init(msg);
  ReadBatchLine reader;
  reader.Init(batch_file);

  const bool use_ids = settings.history > 0;
  PrintLabel(screen, "Read IDs ");
  if (use_ids) ids.Load(nn);
  PrintLabel(screen, "Read Hist ");
  history.OpenGrow(DatabaseFilePath(settings, nn, ".HST"), static_cast<int64_t>(msg.Length()));
  guard.Attach(&folders, &ids, use_ids, &history);
  RollbackOnFailure rollback(guard);

  PrintLabel(screen, "Completed: ");
  std::string line;
  // The first line is taken as the first count line, whatever it holds.
  bool more = reader.Next(kHeaderLineLimit, &line);

  // 5. Articles.
  int32_t articles = 0, duplicates = 0, junked = 0, killed = 0;
  int since_commit = 0;
  uint64_t committed_length = msg.Length();
  std::string test;
  ArticleFields fields;
  while (more) {
    fields.Reset();
    store.Start();
    ++articles;

    // Header lines, up to and including the first empty one.
    bool at_boundary = false;
    for (;;) {
      more = reader.Next(kHeaderLineLimit, &line);
      if (!more || MayBeCountLine(line)) {
        at_boundary = true;
        break;
      }
      // The prefix tests look at the first 12 bytes; the kill file at all.
      test.assign(line, 0, kill_any ? line.size() : kTestPadding.size());
      for (char& c : test) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      test += kTestPadding;
      if (fields.keep && kill_any && !line.empty() && kill.Test(test)) fields.keep = false;
      ScanHeaderLine(line, test, fields);
      store.AddLine(line);
      if (line.empty()) break;
    }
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
    }

    if (fields.keep) {
      if (fields.subject.empty()) fields.subject = "No Subject";
      int result = store.End(fields.subject, fields.newsgroups, fields.message_id, fields.status);
      if (result == MessageStore::kDuplicate) ++duplicates;
      else if (result == MessageStore::kJunk) ++junked;
    } else {
      // A killed article: four empty values file it nowhere and free it.
      ++killed;
      store.End("", "", "", ' ');
    }
    if (++since_commit >= kCommitArticles || msg.Length() - committed_length >= kCommitBytes) {
      guard.Commit(msg_no);
      since_commit = 0;
      committed_length = msg.Length();
    }
    // The running count stays on row 3; the empty line below ends that row.
    screen.Locate(3, 13);
    screen.Print(NumberItem(articles));
  }
  guard.Commit(msg_no);

  // 6. Statistics.
  screen.PrintLine("");
  screen.PrintLine(NumberItem(articles) + "Messages processed." + NumberItem(duplicates) + "Duplicates." +
                   NumberItem(junked) + "Junked," + NumberItem(killed) + "Killed  ==>" +
                   NumberItem(static_cast<int64_t>(articles) - duplicates - junked - killed) + "NEW messages");

  // 7. Throughput.
  screen.Locate(7, 1);
  screen.PrintLine("Throughput: " + Throughput(batch_length, start_seconds, platform.SecondsSinceMidnight()));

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
  if (use_ids) ids.End();

  // 9. Sorting the folders that received articles, in table order.
  for (int i = 1; i <= folders.count(); ++i) {
    if (!folders.touched(i)) continue;
    const FolderRecord& folder = folders.record(i);
    screen.Locate(9, 1);
    screen.Print("Sorting " + folder.name + " ");
    SortFolder(program, settings, nn, folder.number);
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
