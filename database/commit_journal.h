// CommitJournal: TV<nn>.JNL, what a run that files articles has committed,
// so that the next program to take the database can finish a run that was
// killed before it saved its message-IDs and counts (RecoverInterruptedRun,
// database/run_recovery.h).
//
// The file is a sequence of records, each framed as "TVJ1", the body's
// length and its CRC-32 (4 bytes each, little-endian), then the body. A
// record cut short by a kill, or whose CRC does not match, ends the journal.
// The first record (kind 'S') is written before the first article is
// filed: whether the run keeps IDs, the folder index files' lengths, and the CRC-32 of TV<nn>.SYS and
// the length of TV<nn>.IDS, which the run does not write before its last
// commit, so that a journal that no longer fits the database is told apart.
// Each commit appends a record (kind 'C'): the folder index files whose
// length changed, the folder counts that changed, the changes of the
// message-ID list since the last commit (IdIndex::TakeChanges), and
// whether it was the run's last commit. The run removes the journal once
// its IDs and counts are saved.
//
// The journal goes to the system as the database files do, without a sync
// of its own: what a killed process wrote stands, for both alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class Platform;

// Upper-cased folder index file name -> length.
using FileLengths = std::map<std::string, uint64_t>;

// A file's fingerprint for the start record: absent, or its length and,
// where it is taken, its CRC-32.
struct FileMark {
  bool present = false;
  uint64_t length = 0;
  uint32_t crc = 0;
  bool operator==(const FileMark&) const = default;
};

struct FolderCount {
  int index = 0;  // entry of the folder table, from 1
  int32_t messages = 0;
  int32_t unread = 0;
};

struct JournalStart {
  bool keeps_ids = true;  // false: the run keeps no IDs (history=0)
  FileLengths lengths;
  FileMark table;  // TV<nn>.SYS: length and CRC
  FileMark ids;    // TV<nn>.IDS: length only
};

struct JournalCommit {
  bool last = false;
  FileLengths lengths;  // the files whose length changed
  std::vector<FolderCount> counts;  // the counts that changed
  std::string id_changes;
};

// What a journal holds, its commits folded together.
struct JournalContents {
  bool started = false;  // a whole start record was found
  JournalStart start;
  int commits = 0;
  bool last = false;             // the last whole commit was the run's last
  FileLengths lengths;           // the start's lengths with every commit's over them
  std::map<int, FolderCount> counts;  // folder entry -> its latest committed counts
  std::string id_changes;        // every commit's, in order
};

uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// The record bodies and their framing, for the writer, the reader and tests.
std::string EncodeJournalStart(const JournalStart& start);
std::string EncodeJournalCommit(const JournalCommit& commit);
std::string FrameJournalRecord(std::string_view body);
// Folds the whole records of bytes (a journal file's content, possibly cut
// short or damaged) into contents.
JournalContents DecodeJournal(std::string_view bytes);
// The same a record at a time, for a reader of the file: a frame is the
// first kJournalFrameSize bytes of a record. JournalBodyLength answers
// SIZE_MAX for what is no frame; FoldJournalRecord false for a body that
// ends the journal (the records before it stand).
inline constexpr size_t kJournalFrameSize = 12;  // "TVJ1", body length, CRC
size_t JournalBodyLength(std::string_view frame);
bool JournalBodyMatches(std::string_view frame, std::string_view body);
bool FoldJournalRecord(std::string_view body, JournalContents* contents);

// The fingerprint of a file (TV<nn>.SYS with its CRC, TV<nn>.IDS without).
FileMark MarkFile(Platform& platform, std::string_view path, bool with_crc);

// Writes a run's journal. Failures of the file system raise Failure.
class CommitJournal {
 public:
  CommitJournal(Platform& platform, std::string path);
  ~CommitJournal();
  CommitJournal(const CommitJournal&) = delete;
  CommitJournal& operator=(const CommitJournal&) = delete;

  // Creates the journal anew (never through a symbolic link) with its
  // start record.
  void Begin(const JournalStart& start);
  // Appends a commit's record. It is written beside the caller where the
  // platform can; its failure raises at the next Append. The run's last
  // commit is waited for.
  void Append(const JournalCommit& commit);
  // Closes and deletes the journal; Remove raises when it cannot be
  // deleted, RemoveQuietly empties it then (an empty journal is no record).
  void Remove();
  bool RemoveQuietly() noexcept;
  bool active() const { return handle_ >= 0; }

 private:
  void Write(std::string_view record);
  // Waits for the record on its way, if any; its failure raises.
  void Settle();
  void Close() noexcept;

  Platform& platform_;
  std::string path_;
  int handle_ = -1;
  uint64_t end_ = 0;
  std::string pending_record_;  // the record on its way while in_flight_
  bool in_flight_ = false;
};

}  // namespace tarvo
