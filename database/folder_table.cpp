/*
 * Holds up to 250 folders in name order and appends index entries for messages to per-folder
 * files. Loading fills the table from TV<nn>.SYS, adding keeps the order, and saving writes a
 * complete replacement before renaming it. Filing looks in a cache of open files first and
 * searches the table only on a miss. Cached entries refer to folders by table index and to files
 * by number, so insertions shift the indexes and a serial check catches reused numbers. Load
 * before filing and save afterwards, because additions and raised counts live in memory until
 * then.
 */
#include "database/folder_table.h"

#include <algorithm>
#include <cmath>

#include "common/datum.h"
#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/database_files.h"
#include "database/folder_entry.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr int kLargestNumber = 9999;
// Records read or copied per piece: about 64 KiB.
constexpr uint64_t kRecordsPerPiece = 65536 / FolderRecord::kSize;

// The folder number a four-digit field names, or -1 when it is not four
// decimal digits.
int FourDigits(std::string_view field) {
  if (field.size() != FolderRecord::kNumberSize) return -1;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The numeric value of a number field, as the 16-bit highest folder number
// takes it (the leading decimal number, rounded).
int NumberValue(std::string_view field) {
  return static_cast<int>(RoundHalfEven(LeadingNumber(field)));
}

std::string FourDigitText(int number) {
  // Padding before cutting turns 12 into "000012" and then "0012". A number above 9999 would lose
  // its leading digits, so AddFolder passes only 1 to 9999.
  std::string digits = "0000" + std::to_string(number);
  return digits.substr(digits.size() - 4);
}

int32_t PlusOne(int32_t value) {
  // Unsigned addition wraps, so a count of 2147483647 becomes -2147483648 instead of running into
  // undefined signed overflow.
  return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
}

}  // namespace

FolderTable::FolderTable(Program& program, const Settings& settings)
    : program_(program),
      settings_(settings),
      records_(kMaxFolders + 1),
      touched_(kMaxFolders + 1, false),
      kept_numbers_(kLargestNumber + 1, false) {}

void FolderTable::SetCache(int size, CacheVictim victim) {
  cache_size_ = std::clamp(size, 1, kCacheSize);
  victim_ = victim;
}

void FolderTable::SizeCacheForFolders(int open_file_limit) {
  // With 250 folders and a limit of 100, wanted is 250 but only 100 - 32 = 68 files are cached. A
  // limit of 32 or less still leaves one place, since FileMessage needs a file to work with.
  int wanted = std::clamp(count_, kCacheSize, kMaxFolders);
  cache_size_ = std::max(1, std::min(wanted, open_file_limit - kFilesLeftOver));
}

void FolderTable::LoadFolders(std::string_view nn) {
  // Must come before the table is cleared: cached entries hold indexes into the old table and are
  // found by name alone, whatever nn is.
  CloseCachedFiles();
  std::fill(records_.begin(), records_.end(), FolderRecord());
  ClearTouched();
  std::fill(kept_numbers_.begin(), kept_numbers_.end(), false);
  count_ = 0;
  highest_number_ = 0;
  kept_records_ = 0;

  int number = OpenFile(program_, DatabaseFilePath(settings_, nn, ".SYS"), "BINARY",
                        FolderRecord::kSize);
  DosFile& file = program_.files[number];
  const uint64_t records = file.Length() / FolderRecord::kSize;
  std::string piece;
  for (uint64_t first = 0; first < records; first += kRecordsPerPiece) {
    uint64_t n = std::min<uint64_t>(kRecordsPerPiece, records - first);
    piece = file.ReadAt(first * FolderRecord::kSize, n * FolderRecord::kSize);
    n = piece.size() / FolderRecord::kSize;
    for (uint64_t k = 0; k < n; ++k) {
      FolderRecord record = FolderRecord::DecodeFrom(piece.data() + k * FolderRecord::kSize);
      // Taken before the record may be moved away, and for records beyond the table too, so new
      // numbers start above theirs as well.
      highest_number_ = std::max(highest_number_, NumberValue(record.number));
      if (count_ < kMaxFolders) {
        // Records keep their file order and start at index 1. The searches by name rely on that
        // order being ascending.
        records_[++count_] = std::move(record);
      } else {
        ++kept_records_;
        int used = FourDigits(record.number);
        if (used >= 0) kept_numbers_[used] = true;
      }
    }
  }
  program_.files.Close(number);

  // Done after the last record is read, because AddFolder needs the final highest number and the
  // complete set of kept numbers.
  count_ = AddFolder(settings_.in_tray, -1, nn, count_);
  count_ = AddFolder(settings_.out_tray, -1, nn, count_);
}

void FolderTable::ForEachKeptRecord(std::string_view nn, const std::function<void(FolderRecord&)>& visit) {
  if (kept_records_ <= 0) return;
  const int number = OpenFile(program_, DatabaseFilePath(settings_, nn, ".SYS"), "INPUT", FolderRecord::kSize);
  if (number == 0) return;
  DosFile& file = program_.files[number];
  constexpr uint64_t kPieceRecords = 4096;
  const uint64_t first = kMaxFolders;
  // For 300 records with 50 kept, this visits positions 250 to 299, counted from 0. A file that
  // became shorter since loading ends the visit earlier.
  const uint64_t end = std::min<uint64_t>(first + static_cast<uint64_t>(kept_records_),
                                          file.Length() / FolderRecord::kSize);
  for (uint64_t at = first; at < end; at += kPieceRecords) {
    const uint64_t count = std::min(kPieceRecords, end - at);
    const std::string piece = file.ReadAt(at * FolderRecord::kSize, static_cast<size_t>(count) * FolderRecord::kSize);
    for (size_t i = 0; i + FolderRecord::kSize <= piece.size(); i += FolderRecord::kSize) {
      FolderRecord record = FolderRecord::DecodeFrom(piece.data() + i);
      visit(record);
    }
  }
  program_.files.Close(number);
}

void FolderTable::SaveFolders(std::string_view nn) {
  const std::string sys_path = DatabaseFilePath(settings_, nn, ".SYS");
  const std::string new_path = DatabaseFilePath(settings_, nn, ".NSY");
  int out_number = program_.files.Open(new_path, FileMode::kWork, FolderRecord::kSize);
  DosFile& out = program_.files[out_number];
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count_) * FolderRecord::kSize);
  for (int i = 1; i <= count_; ++i) bytes += records_[i].Encode();
  out.Write(bytes);

  if (kept_records_ > 0) {
    // The records beyond the table are copied as they stand in TV<nn>.SYS,
    // which stays complete until the rename below.
    int in_number = OpenFile(program_, sys_path, "BINARY", FolderRecord::kSize);
    DosFile& in = program_.files[in_number];
    // The table's share is 250 * 66 = 16500 bytes; with 50 kept records the copy runs from there
    // to byte 19800.
    const uint64_t start = static_cast<uint64_t>(kMaxFolders) * FolderRecord::kSize;
    const uint64_t whole = in.Length() / FolderRecord::kSize * FolderRecord::kSize;
    const uint64_t end =
        std::min<uint64_t>(whole, start + static_cast<uint64_t>(kept_records_) * FolderRecord::kSize);
    for (uint64_t at = start; at < end;) {
      uint64_t n = std::min<uint64_t>(kRecordsPerPiece * FolderRecord::kSize, end - at);
      std::string piece = in.ReadAt(at, n);
      // An empty read would leave at where it is, and the loop would never end.
      if (piece.empty()) break;
      out.Write(piece);
      at += piece.size();
    }
    program_.files.Close(in_number);
  }

  // All bytes must be out and the file closed before the rename; a write failure throws here or
  // earlier, while TV<nn>.SYS still holds the old table.
  out.Flush();
  program_.files.Close(out_number);
  // The rename replaces TV<nn>.SYS atomically, so the old table stays
  // complete until the new one takes its place.
  int rc = program_.platform.Rename(new_path, sys_path);
  if (rc != 0) throw Failure(rc, sys_path);
}

int FolderTable::AddFolder(std::string_view name, int expire_days, std::string_view nn, int count) {
  // The caller's count becomes the table's size even when nothing is added, so passing less than
  // count() drops the entries after it.
  count = std::clamp(count, 0, kMaxFolders);
  count_ = count;
  std::string_view trimmed = TrimLeft(name);
  if (TrimRight(trimmed).empty()) return count;
  const std::string key = PadRight(trimmed, FolderRecord::kNameSize);

  // Searches back from the end for the last name not above key; the new folder goes right after
  // it. With b and d stored and c wanted, i stops at 1 and c becomes entry 2; i is 0 when key
  // sorts before all names.
  int i = count;
  while (i > 0 && records_[i].name > key) --i;
  if (i > 0 && records_[i].name == key) return count;

  if (count >= kMaxFolders) {
    program_.screen.PrintLine("Folder table full - " + std::string(TrimRight(trimmed)) +
                              " not added");
    return count;
  }
  int number = highest_number_ + 1;
  bool raised = true;
  if (number > kLargestNumber || number < 1) {
    // The rightmost four digits would repeat a number in use: take a free
    // one instead.
    number = FreeFolderNumber(nn);
    // highest_number_ stays as it is, so the next new folder has to search for a free number
    // again.
    raised = false;
    if (number == 0) {
      program_.screen.PrintLine("No folder number free - " + std::string(TrimRight(trimmed)) +
                                " not added");
      return count;
    }
  }

  for (int k = count; k > i; --k) {
    records_[k + 1] = std::move(records_[k]);
    touched_[k + 1] = touched_[k];
  }
  for (auto& entry : cache_) {
    // Cached files remember a table index, which must follow the shift, or later messages would
    // raise the counts of the wrong folder.
    if (entry->entry > i) ++entry->entry;
  }
  FolderRecord& record = records_[i + 1];
  record = FolderRecord();
  record.name = key;
  record.number = FourDigitText(number);
  record.expire_days = static_cast<int16_t>(expire_days);
  touched_[i + 1] = false;
  if (raised) highest_number_ = number;
  count_ = count + 1;
  return count_;
}

int FolderTable::FreeFolderNumber(std::string_view nn) const {
  std::vector<bool> used = kept_numbers_;
  for (int i = 1; i <= count_; ++i) {
    int n = FourDigits(records_[i].number);
    if (n >= 0) used[n] = true;
  }
  // A folder index file left by a folder that is gone would hand its old
  // entries to the new folder: such numbers are not free either.
  const std::string prefix = UpperAscii("TV" + std::string(nn));
  std::vector<DirEntry> entries;
  if (program_.platform.List(settings_.database_dir + prefix + "????.FLD", 0, &entries) == 0) {
    for (const DirEntry& entry : entries) {
      std::string upper = UpperAscii(entry.name);
      if (upper.size() != prefix.size() + 8 || upper.compare(0, prefix.size(), prefix) != 0) continue;
      int n = FourDigits(std::string_view(upper).substr(prefix.size(), 4));
      if (n >= 0) used[n] = true;
    }
  }
  for (int n = 1; n <= kLargestNumber; ++n) {
    if (!used[n]) return n;
  }
  return 0;
}

bool FolderTable::CacheEntryValid(const CacheEntry& entry) {
  if (!program_.files.IsOpen(entry.file_number)) return false;
  return program_.files[entry.file_number].serial() == entry.serial;
}

void FolderTable::WriteEntry(CacheEntry& entry, std::string_view subject, char status,
                             int32_t message_pos) {
  // Encoded on the stack: nothing allocated per message.
  char bytes[FolderEntry::kSize];
  FolderEntry::EncodeTo(bytes, message_pos, TodayNumber(program_.platform), status, subject);
  // Set before the write, so that TakeFiledLengths still reports the file if WriteAt throws;
  // offset and counts advance only after a successful write.
  entry.filed = true;
  program_.files[entry.file_number].WriteAt(entry.write_offset, bytes, sizeof bytes);
  entry.write_offset += FolderEntry::kSize;
  FolderRecord& folder = records_[entry.entry];
  folder.message_count = PlusOne(folder.message_count);
  folder.unread_count = PlusOne(folder.unread_count);
}

int FolderTable::FileMessage(std::string_view folder_name, std::string_view subject, char status,
                             int32_t message_pos, std::string_view nn) {
  if (Trim(folder_name).empty()) return 0;
  // The key is the name padded to the record's width; it is hashed without
  // the padding, before it is padded.
  const std::string_view unpadded = TrimRight(folder_name.substr(0, FolderRecord::kNameSize));
  const uint64_t hash = std::hash<std::string_view>{}(unpadded);
  std::string& key = scratch_key_;
  key.assign(unpadded);
  key.resize(FolderRecord::kNameSize, ' ');

  if (const size_t k = CachePlace(key, hash); k < cache_.size()) {
    if (!CacheEntryValid(*cache_[k])) {
      // Its file was closed by someone else: open it afresh below.
      lengths_lost_ = lengths_lost_ || cache_[k]->filed;
      cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(k));
      places_known_ = false;
    } else {
      WriteEntry(*cache_[k], subject, status, message_pos);
      // A hit moves one place to the front; hits on the first three places
      // (0 to 2, the numbering of the clock's victim) move nothing.
      if (k >= 3) {
        std::swap(cache_[k], cache_[k - 1]);
        // Patches the two index slots instead of rebuilding the index. With shared hashes, lookups
        // scan the cache and do not use the slots, so they are left alone.
        if (places_known_ && !hashes_shared_) {
          PlaceSlot(cache_[k]->hash)->second = static_cast<uint32_t>(k);
          PlaceSlot(cache_[k - 1]->hash)->second = static_cast<uint32_t>(k - 1);
        }
      }
      return 1;
    }
  }

  int j = 1;
  while (j <= count_ && records_[j].name < key) ++j;
  if (j > count_ || records_[j].name != key || records_[j].filing_mark == 'J') return 0;
  if (FourDigits(records_[j].number) < 0) return 0;

  auto entry = std::make_unique<CacheEntry>();
  entry->key = key;
  entry->hash = hash;
  entry->entry = j;
  entry->path = FolderFilePath(settings_, nn, records_[j].number);
  entry->file_number = OpenFile(program_, entry->path, "BINARY", FolderEntry::kSize);
  DosFile& file = program_.files[entry->file_number];
  entry->serial = file.serial();
  entry->path = file.name();
  // A file of 100 bytes holds one whole entry, so writing starts at 79 and covers the 21 leftover
  // bytes.
  entry->write_offset = file.Length() / FolderEntry::kSize * FolderEntry::kSize;

  size_t slot = cache_.size();
  if (cache_.size() >= static_cast<size_t>(cache_size_)) {
    if (victim_ == CacheVictim::kClock) {
      // At 64.03 seconds past midnight this gives 6403, and with 64 places 6403 % 64 = 3 picks
      // place 3. A negative remainder is shifted into range, since % keeps the sign of the
      // dividend.
      long long hundredths = RoundHalfEven(program_.platform.SecondsSinceMidnight() * 100.0);
      long long m = hundredths % cache_size_;
      slot = static_cast<size_t>(m < 0 ? m + cache_size_ : m);
    } else {
      slot = static_cast<size_t>(cache_size_ - 1);
    }
    if (CacheEntryValid(*cache_[slot])) {
      // Closing writes the victim's entries out: the text they point at goes first.
      if (written_first_ != 0 && program_.files.IsOpen(written_first_) &&
          &program_.files[written_first_] == written_first_file_) {
        program_.files[written_first_].WriteOut();
      }
      CloseCached(*cache_[slot]);
    } else {
      lengths_lost_ = lengths_lost_ || cache_[slot]->filed;
    }
    cache_[slot] = std::move(entry);
  } else {
    cache_.push_back(std::move(entry));
  }
  places_known_ = false;
  WriteEntry(*cache_[slot], subject, status, message_pos);
  touched_[j] = true;
  return 1;
}

void FolderTable::SetWrittenFirst(int file_number) {
  written_first_ = file_number;
  written_first_file_ = file_number != 0 && program_.files.IsOpen(file_number) ? &program_.files[file_number] : nullptr;
}

// The cache's place of key (cache_.size() when it holds none): found through
// the hashes of the cached keys, or by a scan while two of them share one.
size_t FolderTable::CachePlace(const std::string& key, uint64_t hash) {
  if (!places_known_) {
    // Built on demand after the cache changes. A power of two of at least twice the entries, 128
    // slots for 64 files, lets PlaceSlot mask the hash and always find an empty slot.
    size_t size = 16;
    while (size < 2 * cache_.size()) size *= 2;
    places_.assign(size, {0, kNoPlace});
    hashes_shared_ = false;
    for (size_t k = 0; k < cache_.size(); ++k) {
      auto* slot = PlaceSlot(cache_[k]->hash);
      // PlaceSlot returns an occupied slot only for an equal hash, so two cached keys collide here
      // and one would hide the other.
      if (slot->second != kNoPlace) hashes_shared_ = true;
      *slot = {cache_[k]->hash, static_cast<uint32_t>(k)};
    }
    places_known_ = true;
  }
  if (hashes_shared_) {
    for (size_t k = 0; k < cache_.size(); ++k) {
      if (cache_[k]->hash == hash && cache_[k]->key == key) return k;
    }
    return cache_.size();
  }
  const uint32_t place = PlaceSlot(hash)->second;
  // The key is still compared, because a name that is not cached can have the same hash as one
  // that is.
  if (place == kNoPlace || cache_[place]->key != key) return cache_.size();
  return place;
}

// The slot of hash in places_: where it is, or the empty one where it goes.
std::pair<uint64_t, uint32_t>* FolderTable::PlaceSlot(uint64_t hash) {
  const size_t mask = places_.size() - 1;
  // Steps on to the next slot and wraps at the end; it stops because at least half the slots stay
  // empty.
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    if (places_[i].second == kNoPlace || places_[i].first == hash) return &places_[i];
  }
}

void FolderTable::CloseCached(const CacheEntry& entry) {
  if (entry.filed) closed_lengths_.emplace_back(entry.path, program_.files[entry.file_number].Length());
  program_.files.Close(entry.file_number);
}

void FolderTable::CloseCachedFiles() {
  for (const auto& entry : cache_) {
    // An entry that fails the check is not closed, since its number may now belong to some other
    // file.
    if (CacheEntryValid(*entry)) {
      CloseCached(*entry);
    } else {
      lengths_lost_ = lengths_lost_ || entry->filed;
    }
  }
  cache_.clear();
  places_known_ = false;
}

// A path can be visited more than once, when its file was closed and filed into again; the later
// visit carries the newer length, so visit should let it replace the earlier one.
bool FolderTable::TakeFiledLengths(const std::function<void(const std::string& path, uint64_t length)>& visit) {
  // Closed files first: a file closed and opened again since counts with
  // what its open DosFile holds now.
  for (const auto& [path, length] : closed_lengths_) visit(path, length);
  closed_lengths_.clear();
  bool known = !lengths_lost_;
  lengths_lost_ = false;
  for (const auto& entry : cache_) {
    if (!entry->filed) continue;
    if (CacheEntryValid(*entry)) {
      visit(entry->path, program_.files[entry->file_number].Length());
    } else {
      known = false;
    }
    // Cleared for a lost file too, so that dropping the entry later does not report the same loss
    // a second time.
    entry->filed = false;
  }
  return known;
}

FolderRecord& FolderTable::record(int i) {
  if (i < 1 || i > count_) throw Failure(9);
  return records_[i];
}

const FolderRecord& FolderTable::record(int i) const {
  if (i < 1 || i > count_) throw Failure(9);
  return records_[i];
}

// An index out of range gives false here, where record() throws.
bool FolderTable::touched(int i) const { return i >= 1 && i <= count_ && touched_[i]; }

void FolderTable::ClearTouched() { std::fill(touched_.begin(), touched_.end(), false); }

}  // namespace tarvo
