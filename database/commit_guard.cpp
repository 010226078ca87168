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

constexpr int kMaxFileNumber = 255;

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
    : program_(program), spec_(database_dir + "TV" + nn + "????.FLD"), database_dir_(database_dir), nn_(nn) {
  NoteLengths(&start_lengths_);
  lengths_ = start_lengths_;
}

void CommitGuard::Attach(FolderTable* folders, IdIndex* ids, bool use_ids, HistoryMap* history, int msg_no) {
  folders_ = folders;
  ids_ = use_ids ? ids : nullptr;
  history_ = history;
  NoteCounts();
  since_commit_ = 0;
  committed_length_ = program_.files[msg_no].Length();
}

void CommitGuard::AfterArticle(int msg_no) {
  if (++since_commit_ >= kCommitArticles ||
      program_.files[msg_no].Length() - committed_length_ >= kCommitBytes) {
    Commit(msg_no);
  }
}

void CommitGuard::Commit(int msg_no) {
  FileTable& files = program_.files;
  files[msg_no].WriteOut();
  if (history_ != nullptr) history_->Flush();
  for (int i = 1; i <= kMaxFileNumber; ++i) {
    if (i != msg_no && files.IsOpen(i)) files[i].WriteOut();
  }
  NoteFiledLengths();
  NoteCounts();
  if (ids_ != nullptr) ids_->Checkpoint();
  since_commit_ = 0;
  committed_length_ = files[msg_no].Length();
}

void CommitGuard::Rollback() noexcept {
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

void CommitGuard::NoteLengths(Lengths* lengths) {
  std::vector<DirEntry> entries;
  if (program_.platform.List(spec_, 0, &entries) != 0) return;
  lengths->clear();
  for (const auto& e : entries) (*lengths)[UpperAscii(e.name)] = e.size;
}

// The folder table knows the lengths of the files it filed into, written
// out above; the others have not changed since the last note. Only when it
// lost track of one is the directory listed.
void CommitGuard::NoteFiledLengths() {
  auto note = [&](const std::string& path, uint64_t length) { lengths_[UpperAscii(FileNameOf(path))] = length; };
  if (folders_ == nullptr || !folders_->TakeFiledLengths(note)) NoteLengths(&lengths_);
}

void CommitGuard::NoteCounts() {
  counts_.clear();
  if (folders_ == nullptr) return;
  for (int i = 1; i <= folders_->count(); ++i) {
    counts_.emplace_back(folders_->record(i).message_count, folders_->record(i).unread_count);
  }
}

// Cuts every folder index file back to its noted length; a file not noted
// was created since and goes back to empty.
void CommitGuard::CutBack(const Lengths& lengths) noexcept {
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

RollbackOnFailure::RollbackOnFailure(CommitGuard& guard)
    : guard_(guard), exceptions_(std::uncaught_exceptions()) {}

RollbackOnFailure::~RollbackOnFailure() {
  if (std::uncaught_exceptions() > exceptions_) guard_.Rollback();
}

}  // namespace tarvo
