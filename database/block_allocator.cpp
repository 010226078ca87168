/*
 * Hands out 256-byte blocks, first from a free list chained through the first four bytes of each
 * free block, then from the end of the file. Init binds the file and checks the list; Take,
 * NextBlock and FreeChain then work from the header copy in memory, and Dump writes that copy
 * back. Positions are 1-based, so the block at position 257 starts at file offset 256.
 */
#include "database/block_allocator.h"

#include <algorithm>
#include <vector>

#include "common/dos_file.h"
#include "common/failure.h"
#include "common/le_bytes.h"

namespace tarvo {
namespace {

// Byte totals past the 32-bit range wrap instead of failing: 2147483648 becomes -2147483648.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Bytes that the read does not fill stay zero, and a zero link means the chain ends.
int32_t NextField(DosFile& file, int64_t position) {
  char bytes[4] = {0, 0, 0, 0};
  file.ReadAt(static_cast<uint64_t>(position - 1), bytes, sizeof bytes);
  return GetLe32(bytes);
}

}  // namespace

void BlockAllocator::Init(DosFile& file) {
  file_ = &file;
  // Cleared before the check, which sets it again when it corrects the header; clearing it
  // afterwards would lose the correction.
  modified_ = false;
  reserved_end_ = 0;
  if (file.Length() == 0) {
    block_.assign(kBlockSize, '\0');
    header_ = MessageFileHeader();
    file.WriteAt(0, block_);
    return;
  }
  ReadHeaderBlock();
  CheckFreeList();
}

void BlockAllocator::ReadHeaderBlock() {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  block_ = file_->ReadAt(0, kBlockSize);
  block_.resize(kBlockSize, '\0');
  header_ = MessageFileHeader::DecodeFrom(block_.data());
}

void BlockAllocator::DropFreeList() {
  header_.free_head = 0;
  header_.free_tail = 0;
  header_.free_bytes = 0;
  modified_ = true;
}

// Walks the free list once, so that Take never hands out a block twice:
// the walk stops at freeTail, and a list that leaves the file, loops or
// ends elsewhere is cut after its last good block.
void BlockAllocator::CheckFreeList() {
  const uint64_t length = file_->Length();
  if (header_.free_head == 0) {
    if (header_.free_tail != 0 || header_.free_bytes != 0) DropFreeList();
    return;
  }
  if (!IsBlockPosition(header_.free_head, length)) {
    DropFreeList();
    return;
  }
  // One flag per block, counted from the header block: position 257 has flag (257 - 1) / 256 = 1.
  // No block is walked twice, so the loop ends.
  std::vector<bool> walked(length / kBlockSize + 1, false);
  int64_t current = header_.free_head;
  int64_t blocks = 1;
  for (;;) {
    walked[static_cast<size_t>((current - 1) / kBlockSize)] = true;
    if (current == header_.free_tail) return;  // the list as the header says
    int32_t next = NextField(*file_, current);
    if (next == 0) break;  // the list ends before freeTail
    // With links 257 to 513 and back to 257, the walk stops at 513 with two blocks counted:
    // freeBytes becomes 512 and freeTail 513.
    if (!IsBlockPosition(next, length) || walked[static_cast<size_t>((next - 1) / kBlockSize)]) {
      header_.free_bytes = Wrap32(blocks * kBlockSize);
      break;
    }
    current = next;
    ++blocks;
  }
  header_.free_tail = static_cast<int32_t>(current);
  modified_ = true;
}

uint64_t BlockAllocator::Length() const { return std::max(file_->Length(), reserved_end_); }

void BlockAllocator::Reserve(int64_t position) {
  // Reserving position 513 makes the file count as at least 768 bytes long. The maximum keeps a
  // lower position from shrinking that.
  if (position >= 1) reserved_end_ = std::max(reserved_end_, static_cast<uint64_t>(position - 1 + kBlockSize));
}

int64_t BlockAllocator::EndBlock() {
  uint64_t length = Length();
  // A length of 356 rounds up to 512, which gives position 513. The minimum of one block below
  // keeps the header's place free even in an empty file.
  uint64_t whole = (length + kBlockSize - 1) / kBlockSize * kBlockSize;
  return static_cast<int64_t>(std::max<uint64_t>(whole, kBlockSize)) + 1;
}

int64_t BlockAllocator::Take() {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  if (header_.free_head == 0) return EndBlock();
  const uint64_t length = Length();
  // Tested here too, because Reinit takes over a header without walking its list.
  if (!IsBlockPosition(header_.free_head, length)) {
    DropFreeList();
    return EndBlock();
  }
  const int64_t taken = header_.free_head;
  modified_ = true;
  header_.free_bytes = Wrap32(static_cast<int64_t>(header_.free_bytes) - kBlockSize);
  if (taken == header_.free_tail) {
    DropFreeList();
    return taken;
  }
  // The link is read before the caller gets the block, since writing the block overwrites it.
  int32_t next = NextField(*file_, taken);
  if (next == 0 || !IsBlockPosition(next, length)) {
    DropFreeList();
  } else {
    header_.free_head = next;
  }
  return taken;
}

int64_t BlockAllocator::NextBlock(int64_t hint) {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  if (header_.free_head != 0 && IsBlockPosition(header_.free_head, Length())) {
    return header_.free_head;
  }
  int64_t end = EndBlock();
  // A block taken but neither written nor reserved does not lengthen the file, so EndBlock gives
  // it again: hint 513 with end 513 leads to 769.
  return hint == end ? end + kBlockSize : end;
}

void BlockAllocator::FreeChain(int64_t first, int64_t last, int64_t size) {
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  const uint64_t length = Length();
  const int64_t freed = (std::max<int64_t>(size, 0) + kBlockSize - 1) / kBlockSize * kBlockSize;
  const bool list_usable = header_.free_head != 0 && IsBlockPosition(header_.free_head, length) &&
                           IsBlockPosition(header_.free_tail, length);
  if (list_usable) {
    char link[4];
    PutLe32(link, first);
    // The link reaches the file at once but the new tail just the copy, so the file's header takes
    // in the chain at the next Dump.
    file_->WriteAt(static_cast<uint64_t>(header_.free_tail - 1), link, sizeof link);
    header_.free_bytes = Wrap32(static_cast<int64_t>(header_.free_bytes) + freed);
  } else {
    header_.free_head = static_cast<int32_t>(first);
    header_.free_bytes = Wrap32(freed);
  }
  header_.free_tail = static_cast<int32_t>(last);
  modified_ = true;
}

void BlockAllocator::Dump() {
  if (!modified_) return;
  if (file_ == nullptr) throw Failure(failure::kBadFileNumber);
  header_.EncodeTo(block_.data());
  file_->WriteAt(0, block_);
  modified_ = false;
}

void BlockAllocator::Reinit() {
  // Changes not yet dumped are lost here, and the list is not checked as in Init.
  ReadHeaderBlock();
  reserved_end_ = 0;
  modified_ = false;
}

}  // namespace tarvo
