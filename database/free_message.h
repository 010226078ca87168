// FreeMessage: drops one reference to a message of TV<nn>.MSG (layout in
// message_file_format.h) and, when it was the last, puts the message's
// blocks on the free list. It works on the header in the file directly, so a
// caller that holds a BlockAllocator calls Dump before and Reinit after.
#pragma once

#include <cstdint>

namespace tarvo {

class DosFile;
class HistoryMap;

// Nothing happens for position 0 or for any position that is not a block
// position inside the file (IsBlockPosition). refCount above 1: it is
// lowered by 1 and written back. Otherwise the message goes: its history
// byte becomes a blank (history.Put), its chain joins the end of the free
// list, freeTail becomes its last block, and freeBytes grows by size rounded
// up to a multiple of 256.
//
// The chain is walked from position, at most size / 256 + 1 blocks and at
// most the file's block count, until its `last` block: a chain that ends
// (next 0) before `last`, or at a next that is no block position, is freed
// up to the block where it ends; a chain that does not end within the bound
// (a loop) frees its first block alone. The other blocks stay unreferenced
// until the health check reclaims them. When the free list is empty or its
// freeHead or freeTail is no block position, the freed chain becomes the
// whole free list (freeBytes then counts it alone) and no other block is
// written.
//
// Failures of the file system raise Failure.
void FreeMessage(DosFile& file, int64_t position, HistoryMap& history);

}  // namespace tarvo
