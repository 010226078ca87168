#include "database/id_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/open_file.h"
#include "common/program.h"
#include "database/database_files.h"
#include "package/settings.h"

namespace tarvo {
namespace {

constexpr size_t kReadPiece = 65536;
constexpr size_t kWritePiece = 65536;
constexpr size_t kFirstTableSize = 1024;           // a power of two
constexpr size_t kMostPresized = size_t{1} << 21;  // 16 MiB of table at most before any ID
constexpr size_t kLargeTableBytes = size_t{4} << 20;
constexpr size_t kMostReservedIds = size_t{4} << 20;
constexpr size_t kUsualKeyBytes = 40;

// The key of an ID without its blank padding: cut to 50 bytes, trailing
// blanks removed. Two IDs have equal padded keys exactly when these agree.
std::string_view KeyText(std::string_view id) { return TrimRight(id.substr(0, IdIndex::kKeySize)); }

// Folds a 128-bit product to 64 bits: every bit of both halves moves it.
inline uint64_t FoldMultiply(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// The key's hash, eight bytes at a time (a key has at most 50): each word
// and the state so far are mixed by one multiply, the length goes in last.
// The table only; no file holds it.
uint64_t HashKey(std::string_view key) {
  constexpr uint64_t kOdd0 = 0xa0761d6478bd642fULL, kOdd1 = 0xe7037ed1a0b428dbULL, kOdd2 = 0x8ebc6af09c88c6e3ULL;
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = kOdd0;
  uint64_t word = 0;
  for (; n >= 8; n -= 8, p += 8) {
    std::memcpy(&word, p, 8);
    h = FoldMultiply(word ^ kOdd1, h ^ kOdd2);
  }
  word = 0;
  if (n > 0) std::memcpy(&word, p, n);
  h = FoldMultiply(word ^ kOdd1, h ^ kOdd2 ^ key.size());
  return FoldMultiply(h ^ kOdd0, kOdd1);
}

// Touches every page of a fresh, zeroed table on several threads at once,
// so that the lookups that follow do not meet its page faults one by one:
// a large page takes milliseconds to come in the first time. The zeros
// written are the bytes the table holds already.
void FaultInTogether(uint64_t* table, size_t bytes) {
  constexpr size_t kPage = 4096;
  constexpr size_t kThreads = 8;
  volatile char* const pages = reinterpret_cast<volatile char*>(table);
  // Part p touches the page starts in [bytes * p / kThreads, bytes * (p + 1) / kThreads).
  auto touch = [pages, bytes](size_t part) {
    const size_t begin = bytes * part / kThreads, end = bytes * (part + 1) / kThreads;
    for (size_t at = (begin + kPage - 1) / kPage * kPage; at < end; at += kPage) pages[at] = 0;
  };
  std::vector<std::thread> threads;
  try {
    for (size_t part = 1; part < kThreads; ++part) threads.emplace_back(touch, part);
  } catch (...) {
    // Without threads the lookups fault the pages in as they come.
  }
  touch(0);
  for (std::thread& thread : threads) thread.join();
}

// A slot holds the upper half of its key's hash above node + 1, so that a
// probe compares keys only when the hashes agree, and a rehash needs no key.
uint64_t SlotOf(uint64_t hash, uint32_t node) { return (hash >> 32 << 32) | (uint64_t{node} + 1); }
uint32_t NodeOf(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }
size_t HomeOf(uint64_t hash_or_slot, size_t mask) { return static_cast<size_t>(hash_or_slot >> 32) & mask; }

}  // namespace

IdIndex::IdIndex(Program& program, const Settings& settings) : program_(program), settings_(settings) { Reset(); }

void IdIndex::Reset() {
  marks_.clear();
  arena_.clear();
  offsets_.clear();
  NewTable(kFirstTableSize);
  offsets_.push_back(0);
  AddNode("", ' ', HashKey(""), nullptr);  // node 0, the root: blank key and mark
  Checkpoint();
  logging_ = false;
  changes_.clear();
}

std::string_view IdIndex::KeyOf(uint32_t node) const {
  return std::string_view(arena_).substr(offsets_[node], offsets_[node + 1] - offsets_[node]);
}

uint64_t* IdIndex::Slot(std::string_view key, uint64_t hash) {
  const size_t mask = table_size_ - 1;
  const uint64_t tag = hash >> 32;
  for (size_t i = HomeOf(hash, mask);; i = (i + 1) & mask) {
    const uint64_t entry = table_[i];
    if (entry == 0 || ((entry >> 32) == tag && KeyOf(NodeOf(entry)) == key)) return &table_[i];
  }
}

void IdIndex::NewTable(size_t size) {
  // calloc: fresh pages come zeroed from the system and stay untouched
  // here, so that the hint below can still apply to them.
  table_.reset(static_cast<uint64_t*>(std::calloc(size, sizeof(uint64_t))));
  if (table_ == nullptr) throw Failure(failure::kOutOfMemory);
  table_size_ = size;
  // A lookup lands anywhere in the table: one translation per lookup is
  // spared when a large table sits in large pages.
  if (size * sizeof(uint64_t) >= kLargeTableBytes) {
    program_.platform.PreferLargePages(table_.get(), size * sizeof(uint64_t));
    FaultInTogether(table_.get(), size * sizeof(uint64_t));
  }
}

void IdIndex::Grow() { Grow(table_size_ * 2); }

void IdIndex::Grow(size_t size) {
  auto old = std::move(table_);
  const size_t old_size = table_size_;
  NewTable(size);
  const size_t mask = table_size_ - 1;
  for (size_t k = 0; k < old_size; ++k) {
    const uint64_t entry = old[k];
    if (entry == 0) continue;
    size_t i = HomeOf(entry, mask);
    while (table_[i] != 0) i = (i + 1) & mask;
    table_[i] = entry;
  }
}

void IdIndex::AddNode(std::string_view key, char mark, uint64_t hash, uint64_t* slot) {
  if (arena_.size() + key.size() > std::numeric_limits<uint32_t>::max() ||
      marks_.size() >= std::numeric_limits<uint32_t>::max() - 1) {
    throw Failure(failure::kOutOfMemory);
  }
  if ((marks_.size() + 1) * 2 > table_size_) {
    Grow();
    slot = nullptr;  // the empty slot found before moved
  }
  const uint32_t node = static_cast<uint32_t>(marks_.size());
  if (slot == nullptr) slot = Slot(key, hash);
  *slot = SlotOf(hash, node);
  marks_.push_back(mark);
  arena_.append(key);
  offsets_.push_back(static_cast<uint32_t>(arena_.size()));
}

int IdIndex::Find(std::string_view id, char command) {
  const std::string_view key = KeyText(id);
  const uint64_t hash = HashKey(key);
  uint64_t* slot = Slot(key, hash);
  if (*slot == 0) {
    AddNode(key, command == 'G' ? 'G' : ' ', hash, slot);
    NoteChange(command, key);
    return 0;
  }
  const uint32_t node = NodeOf(*slot);
  char& mark = marks_[node];
  if (command == 'G') {
    if (mark != 'G') NoteChange(command, key);
    mark = 'G';
    return 1;
  }
  if (mark != 'G') return 1;  // a duplicate
  mark = ' ';                 // a pending ID arrives
  NoteChange(command, key);
  if (node < marked_next_) cleared_since_checkpoint_.push_back(node);
  return 0;
}

int IdIndex::Lookup(std::string_view id) {
  if (id.empty()) return 0;
  return Find(id, ' ');
}

void IdIndex::Prefetch(std::string_view id) const {
  if (id.empty()) return;
  __builtin_prefetch(&table_[HomeOf(HashKey(KeyText(id)), table_size_ - 1)]);
}

int IdIndex::MarkPending(std::string_view id) { return Find(id, 'G'); }

void IdIndex::Load(std::string_view nn) {
  Reset();
  // Room for the IDs the history keeps from the start (the table stays at
  // most half full), so that a run rehashes rarely; more IDs still grow it.
  size_t want = table_size_;
  const size_t keep = settings_.history > 0 ? static_cast<size_t>(settings_.history) : 0;
  while (want < kMostPresized && want < 2 * (keep + 2)) want *= 2;
  if (want > table_size_) Grow(want);
  // The keys' storage, too, is reserved for that many IDs of a usual
  // length, so that it does not move as it grows; pages untouched so far
  // cost no memory.
  const size_t reserved = std::min(keep, kMostReservedIds) + 2;
  marks_.reserve(reserved);
  offsets_.reserve(reserved + 1);
  arena_.reserve(reserved * kUsualKeyBytes);
  int number = OpenFile(program_, DatabaseFilePath(settings_, nn, ".IDS"), "INPUT", 128);
  if (number == 0) return;
  DosFile& file = program_.files[number];
  const uint64_t length = file.Length();

  // Only the first bytes of a line matter (mark and key), so a line is kept
  // up to kLineLimit + 1 bytes (room for a CR) and the rest is skipped.
  std::string line;
  bool in_line = false;
  auto take_line = [&]() {
    if (!line.empty() && line.size() <= kLineLimit + 1 && line.back() == '\r') line.pop_back();
    char mark = line.empty() ? ' ' : line[0];
    if (mark == ' ' || mark == 'G') {
      Find(line.empty() ? std::string_view() : std::string_view(line).substr(1), mark);
    }
    line.clear();
    in_line = false;
  };
  std::string piece;
  for (uint64_t at = 0; at < length;) {
    piece = file.ReadAt(at, static_cast<size_t>(std::min<uint64_t>(kReadPiece, length - at)));
    if (piece.empty()) break;
    at += piece.size();
    size_t start = 0;
    while (start < piece.size()) {
      size_t lf = piece.find('\n', start);
      size_t end = lf == std::string::npos ? piece.size() : lf;
      if (line.size() < kLineLimit + 1) {
        line.append(piece, start, std::min(end - start, kLineLimit + 1 - line.size()));
      }
      in_line = true;
      if (lf == std::string::npos) break;
      take_line();
      start = lf + 1;
    }
  }
  if (in_line) take_line();  // a last line without its line end
  program_.files.Close(number);
  Checkpoint();
}

void IdIndex::NoteChange(char command, std::string_view key) {
  if (!logging_) return;
  changes_ += command == 'G' ? 'G' : ' ';
  changes_ += static_cast<char>(key.size());  // at most kKeySize
  changes_.append(key);
}

void IdIndex::StartChangeLog() {
  logging_ = true;
  changes_.clear();
}

std::string IdIndex::TakeChanges() {
  std::string taken;
  taken.swap(changes_);
  return taken;
}

bool IdIndex::ApplyChanges(std::string_view changes) {
  size_t at = 0;
  while (at < changes.size()) {
    if (changes.size() - at < 2) return false;
    const char command = changes[at];
    const size_t length = static_cast<uint8_t>(changes[at + 1]);
    if ((command != ' ' && command != 'G') || length > kKeySize || changes.size() - at - 2 < length) return false;
    Find(changes.substr(at + 2, length), command);
    at += 2 + length;
  }
  return true;
}

void IdIndex::Checkpoint() {
  checkpoint_next_ = static_cast<uint32_t>(marks_.size());
  marked_next_ = checkpoint_next_;
  cleared_since_checkpoint_.clear();
  cleared_before_mark_ = 0;
}

void IdIndex::MarkCheckpoint() {
  marked_next_ = static_cast<uint32_t>(marks_.size());
  cleared_before_mark_ = cleared_since_checkpoint_.size();
}

void IdIndex::CheckpointAtMark() {
  // Marks cleared since the mark, of nodes below it, stay noted: at the new
  // checkpoint they were still pending.
  checkpoint_next_ = marked_next_;
  cleared_since_checkpoint_.erase(
      cleared_since_checkpoint_.begin(),
      cleared_since_checkpoint_.begin() + static_cast<std::ptrdiff_t>(cleared_before_mark_));
  cleared_before_mark_ = 0;
}

void IdIndex::SaveCommitted(std::string_view nn) {
  // The marks as they stood at the checkpoint, for the time of the write.
  for (uint32_t k : cleared_since_checkpoint_) marks_[k] = 'G';
  try {
    WriteList(nn, checkpoint_next_);
  } catch (...) {
    for (uint32_t k : cleared_since_checkpoint_) marks_[k] = ' ';
    throw;
  }
  for (uint32_t k : cleared_since_checkpoint_) marks_[k] = ' ';
}

void IdIndex::Save(std::string_view nn) { WriteList(nn, static_cast<uint32_t>(marks_.size())); }

void IdIndex::WriteList(std::string_view nn, uint32_t node_end) {
  // The new list is written beside the old one and renamed over it, so a
  // disk that fills part way leaves the old list whole.
  const std::string path = DatabaseFilePath(settings_, nn, ".IDS");
  const std::string fresh = DatabaseFilePath(settings_, nn, ".IDN");
  int number = program_.files.Open(fresh, FileMode::kWork);
  DosFile& file = program_.files[number];
  const int64_t next = static_cast<int64_t>(node_end);
  const int64_t first = std::max<int64_t>(1, next - static_cast<int64_t>(settings_.history));
  std::string out;
  auto write_node = [&](int64_t k) {
    out += marks_[static_cast<size_t>(k)];
    out += KeyOf(static_cast<uint32_t>(k));
    out += "\r\n";
    if (out.size() >= kWritePiece) {
      file.Write(out);
      out.clear();
    }
  };
  try {
    // Pending IDs that fell out of the kept range come first.
    for (int64_t k = 1; k < std::min(first, next); ++k) {
      if (marks_[static_cast<size_t>(k)] == 'G') write_node(k);
    }
    for (int64_t k = first; k < next; ++k) write_node(k);
    file.Write(out);
    file.Flush();
    program_.files.Close(number);
  } catch (...) {
    // A list cut short by a full disk is no use to anyone: it goes, and
    // the old list stays as it was.
    program_.files.CloseQuietly(number);
    program_.platform.Delete(fresh);
    throw;
  }
  if (int rc = program_.platform.Rename(fresh, path); rc != 0) throw Failure(rc, std::string(path));
}

void IdIndex::End() {
  // Give the memory back, then start empty.
  std::string().swap(marks_);
  std::string().swap(arena_);
  std::vector<uint32_t>().swap(offsets_);
  table_.reset();
  table_size_ = 0;
  Reset();
}

}  // namespace tarvo
