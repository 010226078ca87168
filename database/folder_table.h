// FolderTable: a system's folder table in memory (from TV<nn>.SYS, see
// folder_record.h) and the filing of messages into the folder index files
// TV<nn><ffff>.FLD (see folder_entry.h).
//
// Entries 1 to count() hold the folders in ascending byte order of their
// 50-byte names; count() is at most kMaxFolders. Alongside: the highest
// folder number in use and one touched flag per entry, which FileMessage
// sets. A TV<nn>.SYS of more than kMaxFolders records keeps the records
// beyond the 250th out of the table (they are not held in memory) and
// SaveFolders copies them from TV<nn>.SYS back after the table unchanged,
// so nothing is dropped; their numbers count as used.
//
// FileMessage keeps up to kCacheSize folder index files open between calls
// (a cache of folder name, file number, table entry). 64 files keep a
// batch for a few dozen groups from reopening a folder file per article
// (each open resolves the DOS path anew); SizeCacheForFolders lets KESTA
// keep every folder's file open once the table is loaded. The open files
// are not seen in the database files. Its files are the
// program's (Program::files) and stay open until the caller closes all
// files; CloseCachedFiles closes them and empties the cache. A cached file
// that has been closed behind the cache's back is reopened, never reused.
//
// Failures of the file system raise Failure (through OpenFile and DosFile).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/folder_entry.h"
#include "database/folder_record.h"

namespace tarvo {

struct Program;
struct Settings;
class DosFile;

class FolderTable {
 public:
  static constexpr int kMaxFolders = 250;
  static constexpr int kCacheSize = 64;
  // Which cached file FileMessage closes when the cache is full.
  enum class CacheVictim {
    kClock,  // KESTA: (hundredths of a second since midnight) modulo the cache size
    kLast,   // VORMA: the last cache position
  };

  FolderTable(Program& program, const Settings& settings);
  FolderTable(const FolderTable&) = delete;
  FolderTable& operator=(const FolderTable&) = delete;

  // VORMA files with 4 files open and the last one as victim; the default
  // is kCacheSize with the clock's victim. size is 1 to kCacheSize. Call
  // before the first FileMessage.
  void SetCache(int size, CacheVictim victim);

  // KESTA: room in the cache for every folder of the loaded table (at least
  // kCacheSize, at most kMaxFolders), as far as open_file_limit (the
  // process's limit on open files) allows with kFilesLeftOver files to
  // spare, so that each folder file is opened once per run. Call after
  // LoadFolders and before the first FileMessage.
  void SizeCacheForFolders(int open_file_limit);
  static constexpr int kFilesLeftOver = 32;

  // Loads TV<nn>.SYS (created empty when absent) into entries 1 to count
  // (whole records only, at most kMaxFolders), sets the highest folder
  // number (the largest numeric value of the number fields, the records
  // beyond the table included), clears the touched flags, and then adds the
  // in-tray= and out-tray= folders (expiry -1) with AddFolder; a tray
  // setting that is empty or all blanks adds nothing. Those additions stay
  // in memory until SaveFolders.
  void LoadFolders(std::string_view nn);

  // Writes entries 1 to count, then the records kept beyond the table, to
  // TV<nn>.NSY (created anew), and renames it over TV<nn>.SYS (an atomic
  // replace: TV<nn>.SYS is never missing).
  void SaveFolders(std::string_view nn);

  // Inserts a folder unless one of that name is there and returns the new
  // count, which is also stored as count(). The table's entries 1 to count
  // are the ones considered (count is normally count()). The key is name
  // without leading blanks, blank-padded or cut to 50 bytes. A new folder
  // gets blank marks, zero counts, the given expiry and the number
  // highest + 1 as four digits; when that needs a fifth digit it gets the
  // lowest number from 0001 to 9999 that no folder (kept records included)
  // uses and whose TV<nn><ffff>.FLD does not exist, and when there is none
  // it is refused. Nothing is added for a name that is empty or all blanks.
  // A full table (kMaxFolders) adds nothing. Refusals print one line:
  //   "Folder table full - <name> not added"
  //   "No folder number free - <name> not added"
  int AddFolder(std::string_view name, int expire_days, std::string_view nn, int count);

  // Files one entry (messagePos, today's day number, status, subject cut or
  // blank-padded to 70) into the folder named folder_name (already without
  // leading and trailing blanks; compared as a 50-byte key) and adds 1 to
  // its messageCount and unreadCount. Returns 1 when written; 0, writing
  // nothing, when the name is empty, names no folder, the folder's
  // filingMark is J, or its number field is not four decimal digits (such a
  // number cannot name a file safely). A newly opened file gets the entry at
  // (length / 79, rounded down) * 79, overwriting a partial last record, and
  // its table entry's touched flag is set.
  int FileMessage(std::string_view folder_name, std::string_view subject, char status,
                  int32_t message_pos, std::string_view nn);

  // Closes the cached folder index files and empties the cache.
  void CloseCachedFiles();

  // Visits the folder index files filed into since the last call (by the
  // path they were opened with) with their lengths now: an open file's
  // length as its DosFile has it, a file the cache has closed since with
  // its length at the close. A commit point learns the lengths this way
  // without listing the directory. False when a cached file was closed
  // behind the cache's back, whose length is not known here: the caller
  // then lists the files itself (what was visited stays correct).
  bool TakeFiledLengths(const std::function<void(const std::string& path, uint64_t length)>& visit);

  // The file (by number: the open message file) whose buffered writes go
  // out before the cache closes one of its folder files to make room, so
  // that no entry reaches the disk before the text it points at, whatever
  // stops the program. 0: none. A number no longer open is ignored.
  void SetWrittenFirst(int file_number);

  int count() const { return count_; }
  int highest_number() const { return highest_number_; }
  // Entries 1 to count(); raises Failure(9) for any other index.
  FolderRecord& record(int i);
  const FolderRecord& record(int i) const;
  bool touched(int i) const;
  void ClearTouched();
  // Records beyond the table kept from the last LoadFolders.
  int64_t kept_records() const { return kept_records_; }
  // Visits those records of TV<nn>.SYS (whole records only, at most
  // kept_records()), read a piece at a time from the file opened for
  // reading only; visit gets a copy it may change.
  void ForEachKeptRecord(std::string_view nn, const std::function<void(FolderRecord&)>& visit);

 private:
  struct CacheEntry {
    std::string key;  // 50 bytes
    uint64_t hash = 0;  // of key
    int file_number = 0;
    uint64_t serial = 0;  // of its DosFile, to tell a reused file number apart
    std::string path;
    uint64_t write_offset = 0;  // where the next entry goes
    int entry = 0;
    bool filed = false;  // written since the last TakeFiledLengths
  };

  int FreeFolderNumber(std::string_view nn) const;
  bool CacheEntryValid(const CacheEntry& entry);
  size_t CachePlace(const std::string& key, uint64_t hash);
  std::pair<uint64_t, uint32_t>* PlaceSlot(uint64_t hash);
  // Closes a valid cached file, noting its length for TakeFiledLengths.
  void CloseCached(const CacheEntry& entry);
  void WriteEntry(CacheEntry& entry, std::string_view subject, char status, int32_t message_pos);

  Program& program_;
  const Settings& settings_;
  std::vector<FolderRecord> records_;  // index 0 unused
  std::vector<bool> touched_;          // index 0 unused
  int64_t kept_records_ = 0;           // records of TV<nn>.SYS beyond kMaxFolders
  std::vector<bool> kept_numbers_;     // folder numbers 0 to 9999 that they use
  int count_ = 0;
  int highest_number_ = 0;
  int written_first_ = 0;       // SetWrittenFirst
  const DosFile* written_first_file_ = nullptr;
  int cache_size_ = kCacheSize;
  CacheVictim victim_ = CacheVictim::kClock;
  // Held by pointer: a hit moves its entry one place forward, which then
  // swaps two pointers, not two entries.
  std::vector<std::unique_ptr<CacheEntry>> cache_;
  // Where each cached key's hash sits in cache_, while places_known_ (open
  // addressing, at most half full; kNoPlace marks an empty slot);
  // hashes_shared_ when two cached keys have the same hash.
  static constexpr uint32_t kNoPlace = UINT32_MAX;
  std::vector<std::pair<uint64_t, uint32_t>> places_;
  bool places_known_ = false;
  bool hashes_shared_ = false;
  // Folder files filed into and closed since the last TakeFiledLengths.
  std::vector<std::pair<std::string, uint64_t>> closed_lengths_;
  bool lengths_lost_ = false;   // a filed file was closed behind the cache's back
  std::string scratch_key_;     // FileMessage's key, kept for its storage
};

}  // namespace tarvo
