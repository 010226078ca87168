// CommitGuard: keeps a system's database whole when a run that files
// articles fails part way (a full disk, a failed write).
//
// No folder entry may point at text that never reached the disk, and a
// rerun of the same input must file every article exactly once.
//
// At each commit the message file is written out first, then the history
// pages and every other open file; then the lengths of the folder index
// files (as the folder table knows them, without listing the directory),
// the folder counts and the message-ID list's extent are noted. The run
// files on while the folder files are written: the commit counts (is
// journaled, below) at the next one, once those writes are done, or at
// once for the run's last.
// After a failure the folder index files are cut back to their committed
// lengths and the committed IDs and counts are saved (each file through
// an atomic replace), which leaves the database as a run of the input's
// committed part would have: the rerun finds those articles as
// duplicates and files the rest. When the IDs cannot be saved (the disk is
// still full) or the run keeps none (history=0), nothing of the run may
// stay filed: the index files go back to their lengths at the start. The
// blocks of articles that lost their entries stay unreferenced until the
// health check frees them. Once the run's IDs are saved at its end (Keep),
// what it filed stays.
//
// A run that is killed cannot roll itself back: each commit is therefore
// also appended to the run's journal, TV<nn>.JNL (database/commit_journal.h),
// which the run removes once its IDs and counts are saved (Done). The next
// program to take the database finishes the killed run from it
// (database/run_recovery.h), so a rerun of the same input files every
// article exactly once whatever the moment of the kill.
//
// Runs commit after kCommitArticles articles or kCommitBytes of growth of
// the message file, whichever comes first, and once at their end. Fewer
// commits write the folder files in fewer, larger pieces; 2048 entries of
// 79 bytes still fit a folder file's write window (256 KiB), so no entry
// leaves memory before a commit writes out the text it points at.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/commit_journal.h"

namespace tarvo {

struct Program;
class Platform;
class FolderTable;
class HistoryMap;
class IdIndex;

inline constexpr int kCommitArticles = 2048;
inline constexpr uint64_t kCommitBytes = 8 << 20;

class CommitGuard {
 public:
  // Notes the lengths of the system's folder index files as the run starts.
  CommitGuard(Program& program, const std::string& database_dir, const std::string& nn);

  // The run's folder table, ID index and history map, once loaded, and the
  // open message file (file number msg_no) as the first article starts;
  // begins the run's journal.
  void Attach(FolderTable* folders, IdIndex* ids, bool use_ids, HistoryMap* history, int msg_no);

  // One article more: commits once kCommitArticles articles, or
  // kCommitBytes of message file, have come since the last commit.
  void AfterArticle(int msg_no);

  // Writes out the message file (file number msg_no) and the history
  // pages, starts writing out every other open file, journals the commit
  // before (whose writes are then done), and notes what the run has
  // committed (a file closed by the folder cache since the last commit
  // counts with what it holds now), to be journaled at the next commit.
  // last marks the run's final commit, after which it files nothing more:
  // it waits for its writes and is journaled at once.
  void Commit(int msg_no, bool last = false);

  // Whether the folder index file name ("TV010001.FLD") held at least
  // one byte when the run started.
  bool HadEntriesAtStart(const std::string& name) const;

  // The run's message-IDs have been saved: from here on what it filed stays.
  void Keep() { kept_ = true; }
  // The run's IDs and counts are saved: its journal goes.
  void Done();

  // After a failure (see above); only the first call acts. Never raises.
  void Rollback() noexcept;

 private:
  using Lengths = FileLengths;

  using Counts = std::vector<std::pair<int32_t, int32_t>>;  // of folder i at [i - 1]

  // A commit whose folder files are on their way: it counts once the
  // journal has it.
  struct Pending {
    JournalCommit record;
    Lengths lengths;
    Counts counts;
  };
  // Journals the pending commit, which then counts (the rollback goes back
  // to it): its writes have all reached the files.
  void JournalPending();

  void NoteLengths(Lengths* lengths);
  void NoteFiledLengths(Lengths* lengths);
  Counts CurrentCounts() const;

  Program& program_;
  std::string spec_;          // TV<nn>????.FLD in the database directory
  std::string database_dir_;
  std::string nn_;
  Lengths start_lengths_;     // as the run started
  // The lengths and folder counts at the last commit journaled.
  Lengths lengths_;
  Counts counts_;
  std::optional<Pending> pending_;
  CommitJournal journal_;
  FolderTable* folders_ = nullptr;
  IdIndex* ids_ = nullptr;    // null when the run keeps no IDs
  HistoryMap* history_ = nullptr;
  bool kept_ = false;
  bool rolled_back_ = false;
  int since_commit_ = 0;           // articles since the last commit
  uint64_t committed_length_ = 0;  // of the message file at the last commit
};

// Rolls the guard back when the scope is left by an exception, while the
// objects attached to it still live.
class RollbackOnFailure {
 public:
  explicit RollbackOnFailure(CommitGuard& guard);
  ~RollbackOnFailure();
  RollbackOnFailure(const RollbackOnFailure&) = delete;
  RollbackOnFailure& operator=(const RollbackOnFailure&) = delete;

 private:
  CommitGuard& guard_;
  int exceptions_;
};

// Cuts every folder index file of spec (TV<nn>????.FLD in database_dir) back
// to its length in lengths; a file not there goes back to empty. Never raises.
void CutBackFolderFiles(Platform& platform, const std::string& database_dir, const std::string& spec,
                        const FileLengths& lengths) noexcept;

}  // namespace tarvo
