#include "database/commit_guard.h"

#include <exception>

#include "common/dos_text.h"
#include "common/file_table.h"
#include "common/program.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "database/id_index.h"

namespace tarvo {
namespace {

// The last component of a DOS path.
std::string_view FileNameOf(std::string_view path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

template <typename F>
bool Quietly(F&& f) noexcept {
  try {
    f();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

CommitGuard::CommitGuard(Program& program, const std::string& database_dir, const std::string& nn)
    : program_(program),
      spec_(database_dir + "TV" + nn + "????.FLD"),
      database_dir_(database_dir),
      nn_(nn),
      journal_(program.platform, database_dir + "TV" + nn + ".JNL") {
  NoteLengths(&start_lengths_);
  lengths_ = start_lengths_;
}

void CommitGuard::Attach(FolderTable* folders, IdIndex* ids, bool use_ids, HistoryMap* history, int msg_no) {
  // The journal begins before the guard holds the run's objects: when it
  // cannot, the run ends before its first article, its objects gone.
  JournalStart start;
  start.keeps_ids = use_ids;
  start.lengths = lengths_;
  start.table = MarkFile(program_.platform, database_dir_ + "TV" + nn_ + ".SYS", true);
  start.ids = MarkFile(program_.platform, database_dir_ + "TV" + nn_ + ".IDS", false);
  journal_.Begin(start);
  folders_ = folders;
  ids_ = use_ids ? ids : nullptr;
  history_ = history;
  counts_ = CurrentCounts();
  since_commit_ = 0;
  committed_length_ = program_.files[msg_no].Length();
  if (ids_ != nullptr) ids_->StartChangeLog();
}

void CommitGuard::AfterArticle(int msg_no) {
  if (++since_commit_ >= kCommitArticles ||
      program_.files[msg_no].Length() - committed_length_ >= kCommitBytes) {
    Commit(msg_no);
  }
}

void CommitGuard::Commit(int msg_no, bool last) {
  FileTable& files = program_.files;
  // The text goes out first, so that no entry on disk points at text that
  // is not, then the history pages; the folder files then go out side by
  // side where the platform can, and all of it before the journal hears of
  // the commit. The folder files only grow: their windows start afresh,
  // small. (The message file keeps its window: the blocks of a duplicate
  // filed next are freed there.)
  files[msg_no].WriteOut();
  if (history_ != nullptr) history_->Flush();
  // Every open file, whatever its number: a folder cache as large as the
  // folder table holds numbers up to about 255 and more.
  const std::vector<int> open = files.OpenNumbers();
  for (int i : open) {
    if (i != msg_no) files[i].StartWriteOut();
  }
  // Starting a file's writes waits for those the commit before started
  // (and a file closed since waited at its close): that commit has now
  // reached the files, and counts once the journal has it. So the run
  // files on while a commit's folder files are written.
  JournalPending();
  Pending pending;
  pending.lengths = lengths_;
  NoteFiledLengths(&pending.lengths);
  pending.counts = CurrentCounts();
  // What the commit changed goes to the journal when it counts. The record
  // is written beside the run: a killed run whose last record did not reach
  // the file is finished from the commit before, whose writes are all done
  // too; a failure of that write raises at the next commit.
  JournalCommit& record = pending.record;
  record.last = last;
  for (const auto& [name, length] : pending.lengths) {
    auto it = lengths_.find(name);
    if (it == lengths_.end() || it->second != length) record.lengths[name] = length;
  }
  for (size_t i = 0; i < pending.counts.size(); ++i) {
    if (i >= counts_.size() || counts_[i] != pending.counts[i])
      record.counts.push_back({static_cast<int>(i + 1), pending.counts[i].first, pending.counts[i].second});
  }
  if (ids_ != nullptr) {
    record.id_changes = ids_->TakeChanges();
    ids_->MarkCheckpoint();
  }
  pending_ = std::move(pending);
  since_commit_ = 0;
  committed_length_ = files[msg_no].Length();
  if (last) {
    for (int i : open) {
      if (i != msg_no) files[i].WriteOut();
    }
    JournalPending();
  }
}

void CommitGuard::JournalPending() {
  if (!pending_) return;
  journal_.Append(pending_->record);
  lengths_ = std::move(pending_->lengths);
  counts_ = std::move(pending_->counts);
  if (ids_ != nullptr) ids_->CheckpointAtMark();
  pending_.reset();
}

bool CommitGuard::HadEntriesAtStart(const std::string& name) const {
  auto it = start_lengths_.find(UpperAscii(name));
  return it != start_lengths_.end() && it->second > 0;
}

void CommitGuard::Done() { journal_.Remove(); }

void CommitGuard::Rollback() noexcept {
  if (rolled_back_) return;
  rolled_back_ = true;
  program_.files.CloseAllQuietly();
  Platform& platform = program_.platform;
  if (kept_) {
    // The counts may not have reached TV<nn>.SYS yet; until they have, the
    // journal (whose last commit is the run's last) keeps them.
    const bool saved = folders_ == nullptr || Quietly([&] { folders_->SaveFolders(nn_); });
    program_.files.CloseAllQuietly();
    if (saved) journal_.RemoveQuietly();
    return;
  }
  CutBackFolderFiles(platform, database_dir_, spec_, lengths_);
  const bool ids_saved = ids_ != nullptr && Quietly([&] { ids_->SaveCommitted(nn_); });
  program_.files.CloseAllQuietly();
  if (!ids_saved) {
    // Nothing of the run may stay; a journal that cannot be removed still
    // describes the committed state, and the next run finishes from it.
    if (!journal_.active() || journal_.RemoveQuietly()) CutBackFolderFiles(platform, database_dir_, spec_, start_lengths_);
    return;
  }
  bool counts_saved = true;
  if (folders_ != nullptr) {
    for (int i = 1; i <= folders_->count() && i <= static_cast<int>(counts_.size()); ++i) {
      folders_->record(i).message_count = counts_[i - 1].first;
      folders_->record(i).unread_count = counts_[i - 1].second;
    }
    // Stale counts are no harm to the entries: the health check recounts.
    counts_saved = Quietly([&] { folders_->SaveFolders(nn_); });
    program_.files.CloseAllQuietly();
  }
  if (counts_saved) journal_.RemoveQuietly();
}

void CommitGuard::NoteLengths(Lengths* lengths) {
  std::vector<DirEntry> entries;
  if (program_.platform.List(spec_, 0, &entries) != 0) return;
  lengths->clear();
  for (const auto& e : entries) (*lengths)[UpperAscii(e.name)] = e.size;
}

// The folder table knows the lengths of the files it filed into, written
// out above; the others have not changed since the last note. Only when it
// lost track of one is the directory listed.
void CommitGuard::NoteFiledLengths(Lengths* lengths) {
  auto note = [&](const std::string& path, uint64_t length) { (*lengths)[UpperAscii(FileNameOf(path))] = length; };
  if (folders_ == nullptr || !folders_->TakeFiledLengths(note)) NoteLengths(lengths);
}

CommitGuard::Counts CommitGuard::CurrentCounts() const {
  Counts counts;
  if (folders_ == nullptr) return counts;
  for (int i = 1; i <= folders_->count(); ++i) {
    counts.emplace_back(folders_->record(i).message_count, folders_->record(i).unread_count);
  }
  return counts;
}

void CutBackFolderFiles(Platform& platform, const std::string& database_dir, const std::string& spec,
                        const FileLengths& lengths) noexcept {
  std::vector<DirEntry> entries;
  if (platform.List(spec, 0, &entries) != 0) return;
  for (const auto& e : entries) {
    std::string path = database_dir + e.name;
    auto it = lengths.find(UpperAscii(e.name));
    uint64_t keep = it == lengths.end() ? 0 : it->second;
    if (e.size <= keep) continue;
    int handle = -1;
    if (platform.Open(path, OpenMode::kReadWrite, &handle) != 0) continue;
    platform.Resize(handle, keep);
    platform.Close(handle);
  }
}

RollbackOnFailure::RollbackOnFailure(CommitGuard& guard)
    : guard_(guard), exceptions_(std::uncaught_exceptions()) {}

RollbackOnFailure::~RollbackOnFailure() {
  if (std::uncaught_exceptions() > exceptions_) guard_.Rollback();
}

}  // namespace tarvo
