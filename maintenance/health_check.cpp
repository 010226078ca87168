// The health check of a system's message file (KESTA -c).
//
//  1. The folder table is loaded, TV<nn>.MSG and the history map opened,
//     the header block read as the header image; the screen is cleared.
//     Every folder file is read once for the positions its entries name
//     (the message starts), and TV<nn>.MSG once, in large reads, for the
//     next field of every block and the refCount and last of every start.
//  2. Free list: with freeBytes above 0, "Internal Free space = n K" and a
//     walk from freeHead that marks each block "D" (it stops at freeTail,
//     a next that is not a block position, a block met again, or when the
//     bytes are used up); when it does not end at freeTail the list is
//     corrupt: reported, and freeHead, freeTail and freeBytes become 0 at
//     once. Otherwise "No free records". An empty line.
//     Then every start whose chain ends at the block its head's last
//     field names gets its marks "1" (ClaimWholeMessages): a stale entry
//     naming a block inside such a message (freed and taken again) then
//     meets that block marked and is the broken one.
//  3. Folders, the table's in order and then those kept beyond its 250th
//     record: the line shows the first 40 characters of the name. Each
//     entry not marked "Z" or "z" is counted (unread for "U") unless its
//     message is broken; a broken one becomes "Z" with dayNumber 0, written
//     in place. A message is followed once however many entries list it:
//     its start and every block of its chain get the mark "1"; a position
//     or link that is not a block position, a block marked "D", or a block
//     already marked "1" makes it broken, and the marks of a broken chain
//     are taken back, so its blocks are freed below. The table's folders
//     get the counts; the line shows "#### / #### " when there are entries
//     and "n  corrupt" when some were broken. Each file is flushed.
//  4. Blocks neither "1" nor "D" are counted: "n  lost bytes" (a partial
//     last block among them).
//  5. Every healthy message whose refCount differs from the number of
//     healthy entries that list it gets that number (a wrong refCount would
//     make the expiry free a message another folder lists, or never free
//     it).
//  6. "Tidying up ": the free list is rebuilt from every block not marked
//     "1" (RebuildFreeList), the header last.
//  7. "internal free space of nK, nK in use."; the files are closed and
//     the folder table saved.
//
// Each step writes only what the steps before have made safe: the "Z"
// marks are on disk before any block of their messages is made free, and
// the free list never takes a block a healthy entry uses. A run that stops
// anywhere leaves a database that a following run repairs.
#include "maintenance/health_check.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/le_bytes.h"
#include "common/number_format.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/database_files.h"
#include "database/folder_entry.h"
#include "database/folder_record.h"
#include "database/folder_table.h"
#include "database/history_map.h"
#include "database/message_file_format.h"
#include "maintenance/block_map.h"
#include "maintenance/health_check_free_list.h"
#include "maintenance/health_check_links.h"
#include "package/settings.h"
#include "platform/screen.h"

namespace tarvo {
namespace {

constexpr int64_t kPieceEntries = 13000;  // about 1 MiB of a folder file at a time
constexpr size_t kShownName = 40;
constexpr int kFolderNumbers = 10000;
constexpr int64_t kMaxRefCount = 32767;


bool IsSkipped(char status) { return status == 'Z' || status == 'z'; }

// What the walks know of one message start.
enum class Verdict : uint8_t { kUnknown, kHealthy, kBroken };

class Checker {
 public:
  Checker(Program& program, const Settings& settings, std::string_view nn)
      : program_(program), settings_(settings), nn_(nn), folders_(program, settings),
        history_(program), screen_(program.screen) {}

  void Run();

 private:
  using FolderVisit = std::function<void(FolderRecord& folder, bool in_table)>;

  void ForEachFolder(const FolderVisit& visit);
  void ForEachEntryPiece(DosFile& file, const std::function<void(uint64_t, char*, int64_t)>& piece);
  void CollectStarts();
  void CheckFreeList();
  void ClaimWholeMessages();
  void CheckFolder(FolderRecord& folder, bool in_table);
  bool Healthy(int32_t position, bool counts_references);
  bool WalkChain(int64_t position, int64_t last = 0);
  void TakeBackMarks(int64_t position, int64_t marked);
  void CountLost();
  void MendRefCounts();

  Program& program_;
  const Settings& settings_;
  std::string nn_;
  FolderTable folders_;
  HistoryMap history_;
  Screen& screen_;
  DosFile* message_file_ = nullptr;
  int64_t length_ = 0;
  std::string header_image_;
  BlockMap map_;
  MessageBlockLinks links_;
  std::vector<int32_t> starts_;     // sorted message starts named by entries
  std::vector<int16_t> read_refs_;  // their refCounts as stored
  std::vector<int32_t> lasts_;      // their last fields as stored
  std::vector<uint16_t> refs_;      // healthy entries that list them, up to kMaxRefCount
  std::vector<Verdict> verdicts_;
  std::vector<bool> checked_numbers_;  // folder files already counted for refs
};

void Checker::Run() {
  folders_.LoadFolders(nn_);
  const int message_number =
      OpenFile(program_, DatabaseFilePath(settings_, nn_, ".MSG"), "BINARY", kBlockSize);
  message_file_ = &program_.files[message_number];
  length_ = static_cast<int64_t>(message_file_->Length());
  history_.Open(DatabaseFilePath(settings_, nn_, ".HST"), length_);
  header_image_ = message_file_->ReadAt(0, static_cast<size_t>(kBlockSize));
  header_image_.resize(static_cast<size_t>(kBlockSize), '\0');
  screen_.Clear();
  screen_.Locate(1, 1);
  // A partial last block holds nothing a chain can use: it counts as lost
  // and is made a whole free block, as the next message stored would make
  // it.
  map_.Init((length_ + kBlockSize - 1) / kBlockSize);

  CollectStarts();
  links_.Load(*message_file_, starts_, &read_refs_, &lasts_);
  refs_.assign(starts_.size(), 0);
  verdicts_.assign(starts_.size(), Verdict::kUnknown);

  CheckFreeList();
  ClaimWholeMessages();
  checked_numbers_.assign(kFolderNumbers, false);
  ForEachFolder([this](FolderRecord& folder, bool in_table) { CheckFolder(folder, in_table); });
  CountLost();
  MendRefCounts();
  // The links and the lists of starts are done with: they go before the
  // rebuild, whose writes take buffers of their own.
  links_ = MessageBlockLinks();
  starts_ = {};
  read_refs_ = {};
  lasts_ = {};
  refs_ = {};
  verdicts_ = {};

  screen_.Print("\nTidying up ");
  const int64_t free_bytes = RebuildFreeList(*message_file_, map_, header_image_, history_);
  const int64_t length = static_cast<int64_t>(message_file_->Length());
  screen_.PrintLine("internal free space of " + std::to_string(free_bytes / 1024) + "K, " +
                    std::to_string((length - free_bytes) / 1024) + "K in use.");

  program_.files.Close(message_number);
  message_file_ = nullptr;
  history_.Close();
  folders_.SaveFolders(nn_);
}

// The table's folders in order, then the records of TV<nn>.SYS beyond the
// table.
void Checker::ForEachFolder(const FolderVisit& visit) {
  for (int i = 1; i <= folders_.count(); ++i) visit(folders_.record(i), true);
  folders_.ForEachKeptRecord(nn_, [&](FolderRecord& folder) { visit(folder, false); });
}

// Whole entries only; piece gets the file offset, the bytes and the count.
void Checker::ForEachEntryPiece(DosFile& file,
                                const std::function<void(uint64_t, char*, int64_t)>& piece) {
  const int64_t entries = static_cast<int64_t>(file.Length() / FolderEntry::kSize);
  std::string bytes;
  for (int64_t at = 0; at < entries; at += kPieceEntries) {
    const int64_t count = std::min(kPieceEntries, entries - at);
    const uint64_t offset = static_cast<uint64_t>(at) * FolderEntry::kSize;
    bytes = file.ReadAt(offset, static_cast<size_t>(count) * FolderEntry::kSize);
    piece(offset, bytes.data(), static_cast<int64_t>(bytes.size() / FolderEntry::kSize));
  }
}

void Checker::CollectStarts() {
  std::vector<bool> seen(kFolderNumbers, false);
  ForEachFolder([&](FolderRecord& folder, bool) {
    if (!IsFolderNumber(folder.number)) return;
    const int n = std::stoi(folder.number);
    if (seen[static_cast<size_t>(n)]) return;
    seen[static_cast<size_t>(n)] = true;
    const int number = OpenFile(program_, FolderFilePath(settings_, nn_, folder.number), "BINARY",
                                static_cast<int>(FolderEntry::kSize));
    ForEachEntryPiece(program_.files[number], [&](uint64_t, char* bytes, int64_t count) {
      for (int64_t i = 0; i < count; ++i) {
        const char* entry = bytes + i * FolderEntry::kSize;
        const int32_t position = GetLe32(entry);
        if (!IsSkipped(entry[8]) && IsBlockPosition(position, static_cast<uint64_t>(length_))) {
          starts_.push_back(position);
        }
      }
    });
    program_.files.Close(number);
  });
  std::sort(starts_.begin(), starts_.end());
  starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
  starts_.shrink_to_fit();  // kept through the walks, beside the links
}

void Checker::CheckFreeList() {
  const MessageFileHeader header = MessageFileHeader::DecodeFrom(header_image_.data());
  if (header.free_bytes > 0) {
    screen_.PrintLine("Internal Free space = " + NumberItem(header.free_bytes / 1024) + "K");
    int64_t position = header.free_head;
    const int64_t remaining = header.free_bytes;
    int64_t last_reached = 0;
    // Each step marks a block not marked before: at most one step per block.
    // freeBytes bounds where the walk may start, not how far it goes: a
    // message whose last block holds no text frees one block more than
    // its size counts, so a whole list can hold more than freeBytes says.
    const bool plausible = remaining > 0 && remaining < length_;
    while (plausible && position > 0 && position < length_) {
      if (!IsBlockPosition(position, static_cast<uint64_t>(length_))) break;
      const int64_t index = BlockMap::IndexOf(position);
      if (map_.Get(index) == 'D') break;  // the list runs into itself
      map_.Put(index, 'D');
      last_reached = position;
      if (position == header.free_tail) break;
      position = links_.next(index);
    }
    if (last_reached == 0 || last_reached != header.free_tail) {
      screen_.PrintLine(">> Free space is corrupt");
      const char zeros[12] = {};
      message_file_->WriteAt(0, zeros, sizeof zeros);
      message_file_->WriteOut();
    }
  } else {
    screen_.PrintLine("No free records");
  }
  screen_.PrintLine("");
}

// A message whose chain ends where its head says owns those blocks: it
// claims them before any entry is followed. The other starts are followed
// as their entries come. A last field of 0 or less names no block (a head
// never holds it), so such a start claims nothing: WalkChain would take
// it for no test at all.
void Checker::ClaimWholeMessages() {
  for (size_t k = 0; k < starts_.size(); ++k) {
    if (lasts_[k] > 0 && WalkChain(starts_[k], lasts_[k])) verdicts_[k] = Verdict::kHealthy;
  }
}

void Checker::CheckFolder(FolderRecord& folder, bool in_table) {
  std::string shown = folder.name.substr(0, std::min(kShownName, folder.name.size()));
  screen_.Print(shown + " ");
  if (!IsFolderNumber(folder.number)) {
    screen_.PrintLine("skipped: bad folder number");
    return;
  }
  // A file listed under two records counts its references once.
  const size_t n = static_cast<size_t>(std::stoi(folder.number));
  const bool counts_references = !checked_numbers_[n];
  checked_numbers_[n] = true;

  const int number = OpenFile(program_, FolderFilePath(settings_, nn_, folder.number), "BINARY",
                              static_cast<int>(FolderEntry::kSize));
  DosFile& file = program_.files[number];
  int64_t count = 0, unread = 0, broken = 0;
  ForEachEntryPiece(file, [&](uint64_t offset, char* bytes, int64_t entries) {
    for (int64_t i = 0; i < entries; ++i) {
      char* entry = bytes + i * FolderEntry::kSize;
      const char status = entry[8];
      if (IsSkipped(status)) continue;
      if (Healthy(GetLe32(entry), counts_references)) {
        ++count;
        if (status == 'U') ++unread;
        continue;
      }
      ++broken;
      PutLe32(entry + 4, 0);
      entry[8] = 'Z';
      file.WriteAt(offset + static_cast<uint64_t>(i) * FolderEntry::kSize, entry, FolderEntry::kSize);
    }
  });
  if (in_table) {
    folder.message_count = static_cast<int32_t>(count);
    folder.unread_count = static_cast<int32_t>(unread);
  }
  std::string line;
  if (count > 0) {
    line += PrintUsing("#### / #### ", {static_cast<double>(unread), static_cast<double>(count)});
  }
  if (broken > 0) line += NumberItem(broken) + " corrupt";
  screen_.PrintLine(line);
  // The "Z" marks reach the disk before any block of their messages is
  // made free.
  if (broken > 0) file.Flush();
  program_.files.Close(number);
  history_.Flush();
}

// Whether the message at position is whole; the verdict of a start is
// kept, so a message in several folders is followed once.
bool Checker::Healthy(int32_t position, bool counts_references) {
  if (!IsBlockPosition(position, static_cast<uint64_t>(length_))) return false;
  auto it = std::lower_bound(starts_.begin(), starts_.end(), position);
  if (it == starts_.end() || *it != position) return WalkChain(position);  // not collected: no memo
  const size_t k = static_cast<size_t>(it - starts_.begin());
  if (verdicts_[k] == Verdict::kUnknown) {
    verdicts_[k] = WalkChain(position) ? Verdict::kHealthy : Verdict::kBroken;
  }
  if (verdicts_[k] != Verdict::kHealthy) return false;
  if (counts_references && refs_[k] < kMaxRefCount) ++refs_[k];
  return true;
}

// Follows the chain from position, marking each block "1". Every block
// reached must be unmarked: "D" is the free list, "1" a block of this chain
// or of another message; a last other than 0 must be the chain's last
// block. A broken chain's marks are taken back.
bool Checker::WalkChain(int64_t position, int64_t last) {
  int64_t index = BlockMap::IndexOf(position);
  if (map_.Get(index) != '0') return false;
  map_.Put(index, '1');
  int64_t marked = 1;
  int64_t next = links_.next(index);
  int64_t reached = position;
  bool whole = true;
  while (next > 0 && next < length_) {
    if (!IsBlockPosition(next, static_cast<uint64_t>(length_))) {
      whole = false;
      break;
    }
    index = BlockMap::IndexOf(next);
    if (map_.Get(index) != '0') {
      whole = false;
      break;
    }
    map_.Put(index, '1');
    ++marked;
    reached = next;
    next = links_.next(index);
  }
  if (whole && next == 0 && (last == 0 || reached == last)) return true;
  TakeBackMarks(position, marked);
  return false;
}

// The same links again, for as many blocks as the walk marked.
void Checker::TakeBackMarks(int64_t position, int64_t marked) {
  int64_t index = BlockMap::IndexOf(position);
  for (int64_t i = 0; i < marked; ++i) {
    map_.Put(index, '0');
    if (i + 1 < marked) index = BlockMap::IndexOf(links_.next(index));
  }
}

void Checker::CountLost() {
  int64_t lost = 0;
  const int64_t last = LastFreeIndex(map_);
  for (int64_t index = 1; index <= last; ++index) {
    const char mark = map_.Get(index);
    if (mark != '1' && mark != 'D') ++lost;
  }
  screen_.Print("\nChecking for unused clusters ");
  if (lost > 0) {
    screen_.PrintLine(NumberItem(lost * kBlockSize) + " lost bytes");
  } else {
    screen_.PrintLine("");
  }
}

void Checker::MendRefCounts() {
  for (size_t k = 0; k < starts_.size(); ++k) {
    if (verdicts_[k] != Verdict::kHealthy) continue;
    const int32_t wanted = refs_[k];
    if (wanted == read_refs_[k]) continue;
    char field[2];
    PutLe16(field, wanted);
    message_file_->WriteAt(static_cast<uint64_t>(starts_[k]) - 1 + 12, field, sizeof field);
  }
  message_file_->WriteOut();
}

}  // namespace

void HealthCheck(Program& program, const Settings& settings, std::string_view system_number) {
  Checker checker(program, settings, system_number);
  checker.Run();
}

}  // namespace tarvo
