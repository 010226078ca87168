// BlockAllocator: hands out the blocks of TV<nn>.MSG (layout in
// message_file_format.h) and keeps a copy of the header block in memory.
//
// Commands: Init (INIT), Take (R), NextBlock (I), Dump (DUMP), Reinit
// (REINIT). A writer calls Take and then NextBlock for each block, so that
// it can put the next block's position into the block it is about to write.
// A caller that also frees messages (FreeMessage works on the file's header
// directly) calls Dump before and Reinit after.
//
// Damage is never followed: Init walks the free list (at most as many steps
// as the file has blocks) and cuts it at the first link that is not a block
// position inside the file (IsBlockPosition) or that comes back to a block
// already walked, making the last good block freeTail; when freeHead itself
// is no such position the list is dropped (freeHead, freeTail, freeBytes
// 0). Take treats freeHead == freeTail as the list's last block whatever its
// next field holds, and drops the rest of the list at a next that is no
// block position. Corrections are written by the next Dump. Blocks that the
// end of the file gives start at the file's length rounded up to a whole
// block (+1), so a cut-short last block never misaligns the blocks after it.
//
// Failures of the file system raise Failure.
#pragma once

#include <cstdint>
#include <string>

#include "database/message_file_format.h"

namespace tarvo {

class DosFile;

class BlockAllocator {
 public:
  // INIT: binds the allocator to file. An empty file gets a header block of
  // 256 zero bytes; otherwise block 1 is read (missing bytes count as zero)
  // and the free list checked as above. The modified flag is cleared unless
  // the check corrected the header.
  void Init(DosFile& file);
  // R: the position of a block to write: freeHead when the list has one
  // (it leaves the list, freeBytes - 256; the list's last block empties the
  // list, freeTail and freeBytes 0), else the end of the file. The result
  // may lie beyond kMaxMessageFileLength; the writer checks that
  // (BlockFitsFormat) before writing.
  int64_t Take();
  // I: where the next Take will take its block, given that hint is the
  // block just taken and not yet written: freeHead when the list has one,
  // else the end of the file, plus 256 when hint is itself that end block.
  int64_t NextBlock(int64_t hint);
  // DUMP: writes the header block copy to block 1 when it was modified.
  void Dump();
  // REINIT: reads block 1 into the copy again; the modified flag is cleared.
  void Reinit();

  // Puts a chain its writer has just written whole (first to last, size
  // text bytes, referenced by nothing) on the free list, as FreeMessage
  // would after a Dump, but from what the writer knows instead of reading
  // the chain back: it joins the end of the list through one 4-byte link
  // into freeTail, freeTail becomes last and freeBytes grows by size
  // rounded up to whole blocks; when the list is empty or freeHead or
  // freeTail is no block position, the chain becomes the whole list. The
  // header copy is changed (Dump writes it).
  void FreeChain(int64_t first, int64_t last, int64_t size);

  // A writer that keeps the blocks of an article in memory until its end
  // reserves each block it has taken from the end of the file: until
  // ClearReserved, the end of the file counts as at least the end of the
  // last block reserved, so Take, NextBlock and the free-list checks see
  // the file as though those blocks were written.
  void Reserve(int64_t position);
  void ClearReserved() { reserved_end_ = 0; }

  const MessageFileHeader& header() const { return header_; }
  bool modified() const { return modified_; }

 private:
  int64_t EndBlock();
  uint64_t Length() const;
  void ReadHeaderBlock();
  void CheckFreeList();
  void DropFreeList();

  DosFile* file_ = nullptr;
  std::string block_;  // the header block, 256 bytes
  MessageFileHeader header_;
  bool modified_ = false;
  uint64_t reserved_end_ = 0;  // see Reserve
};

}  // namespace tarvo
