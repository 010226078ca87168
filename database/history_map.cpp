/*
 * Keeps one byte per message block in a file, behind a direct-mapped write-back cache. Get and Put
 * turn a position into a byte index, then a page, then the single slot that page may use; on a
 * miss the slot's old page is written back before the new one is read. Changed bytes reach the
 * file only through such an eviction, Flush or Close. Page reads and writes after opening first
 * check that the file number still belongs to this map.
 */
#include "database/history_map.h"

#include "common/dos_file.h"
#include "common/dos_text.h"
#include "common/failure.h"
#include "common/file_table.h"
#include "common/open_file.h"
#include "common/program.h"

namespace tarvo {
namespace {

constexpr char kBlank = ' ';

// p / 256 - 1 rounded to the nearest integer, halves to even.
int64_t ByteIndex(int64_t position) {
  // Block positions lie 1/256 above a whole number, so they round down to their own index: 513 /
  // 256 - 1 = 1.004 gives 1. A half goes to the even side: 384 gives 0.5 and so 0, 640 gives 1.5
  // and so 2.
  return RoundHalfEven(static_cast<double>(position) / 256.0 - 1.0);
}

}  // namespace

HistoryMap::HistoryMap(Program& program) : program_(program) {}

void HistoryMap::Open(std::string_view path, int64_t message_file_length) {
  OpenMap(path, message_file_length, false);
}

void HistoryMap::OpenGrow(std::string_view path, int64_t message_file_length) {
  OpenMap(path, message_file_length, true);
}

void HistoryMap::OpenMap(std::string_view path, int64_t message_file_length, bool grow) {
  // Must come before the slots are reset, or changed pages of the map open until now would be
  // lost.
  Close();
  file_number_ = OpenFile(program_, path, "BINARY", static_cast<int>(kPageSize));
  DosFile& map = program_.files[file_number_];
  file_ = &map;
  path_ = map.name();
  for (Slot& slot : slots_) {
    slot.page = -1;
    slot.modified = false;
    slot.bytes.assign(kPageSize, kBlank);
  }
  const int64_t needed = RoundHalfEven(static_cast<double>(message_file_length) / 256.0);
  const std::string blanks(kPageSize, kBlank);
  // Appending starts at the last whole page, so a partial page is overwritten with blanks: with
  // 1500 bytes and 2048 needed, one page is written at 1024.
  int64_t whole = static_cast<int64_t>(map.Length()) / kPageSize * kPageSize;
  for (int64_t q = whole + 1; q <= needed; q += kPageSize) map.WriteAt(static_cast<uint64_t>(q - 1), blanks);
  length_ = static_cast<int64_t>(map.Length()) / kPageSize * kPageSize;
  grow_ = grow;
}

bool HistoryMap::FileStillOurs() const {
  if (file_number_ == 0 || !program_.files.IsOpen(file_number_)) return false;
  DosFile& open = program_.files[file_number_];
  // A number can be open again for another file, so object and name must both match. file_ is only
  // compared, never dereferenced, as its file may be gone.
  return &open == file_ && open.name() == path_;
}

// A map whose file was closed behind its back never writes into whatever
// file has taken its number since.
DosFile& HistoryMap::file() {
  if (!FileStillOurs()) throw Failure(failure::kBadFileNumber);
  return program_.files[file_number_];
}

void HistoryMap::Evict(Slot& slot) {
  // The page number stays, so after Flush the slot still serves its page.
  if (slot.page >= 0 && slot.modified) {
    file().WriteAt(static_cast<uint64_t>(slot.page * kPageSize), slot.bytes);
  }
  slot.modified = false;
}

// Overwrites the slot without looking at modified, so callers run Evict first. A short read is
// filled up with blanks.
void HistoryMap::Load(Slot& slot, int64_t page) {
  slot.bytes = file().ReadAt(static_cast<uint64_t>(page * kPageSize), kPageSize);
  slot.bytes.resize(kPageSize, kBlank);
  slot.page = page;
  slot.modified = false;
}

char HistoryMap::Get(int64_t position) {
  if (file_number_ == 0) return kBlank;
  const int64_t i = ByteIndex(position);
  // Index -1 would divide to page 0 and address a byte before its start, so negatives leave here.
  if (i < 0 || i >= length_) return kBlank;
  const int64_t page = i / kPageSize;
  Slot& slot = slots_[static_cast<size_t>(page % kSlots)];
  if (slot.page != page) {
    Evict(slot);
    Load(slot, page);
  }
  return slot.bytes[static_cast<size_t>(i - page * kPageSize)];
}

void HistoryMap::Put(int64_t position, char value) {
  if (file_number_ == 0) return;
  const int64_t i = ByteIndex(position);
  if (i < 0) return;
  const int64_t page = i / kPageSize;
  Slot& slot = slots_[static_cast<size_t>(page % kSlots)];
  // A page in a slot always lies below length_, so the limit matters only on a miss.
  if (slot.page != page) {
    if (i >= length_ && !grow_) return;
    Evict(slot);
    if (i >= length_) {
      DosFile& map = file();
      const std::string blanks(kPageSize, kBlank);
      // Grows page by page without gaps: from 1024, index 3000 adds pages at 1024 and 2048.
      while (length_ <= i) {
        map.WriteAt(static_cast<uint64_t>(length_), blanks);
        length_ += kPageSize;
      }
    }
    Load(slot, page);
  }
  slot.bytes[static_cast<size_t>(i - page * kPageSize)] = value;
  slot.modified = true;
}

void HistoryMap::Flush() {
  if (file_number_ == 0) return;
  for (Slot& slot : slots_) Evict(slot);
}

void HistoryMap::Close() {
  if (file_number_ == 0) return;
  // Checked before Flush, because writing a changed page would throw once the file is no longer
  // this map's.
  if (FileStillOurs()) {
    Flush();
    program_.files.Close(file_number_);
  }
  file_number_ = 0;
  file_ = nullptr;
}

}  // namespace tarvo
