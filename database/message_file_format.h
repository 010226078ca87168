// TV<nn>.MSG, the message file: 256-byte blocks; positions count from 1, so
// block k (k = 1, 2, ...) is at position 256 * (k - 1) + 1 (1, 257, 513 ...).
// All numbers little-endian; long = 32-bit signed, integer = 16-bit signed.
//
// Block 1 is the header block: MessageFileHeader, then 242 bytes (zero when
// the block is created, otherwise left as they are).
//   offset 0   long     freeHead   first block of the free list; 0: empty list
//   offset 4   long     freeTail   last block of the free list; 0: empty list
//   offset 8   long     freeBytes  bytes held by the free list, in whole blocks
//   offset 12  integer  reserved   0
//
// A message is a chain of blocks. Its first block (its position):
//   offset 0   long     next       second block; 0 for a one-block message
//   offset 4   long     last       last block (its own position when alone)
//   offset 8   long     size       256 * (blocks - 1) + text bytes of the last block
//   offset 12  integer  refCount   folder index entries that point at it
//   offset 14  text 242            the first 242 bytes of the text
// Every further block:
//   offset 0   long     next       next block; 0 in the last block
//   offset 4   text 252            the next 252 bytes of the text
// Text bytes of the last block beyond the text are blanks. Free blocks are
// chained through the next field at offset 0, freeHead to freeTail.
//
// Positions are 32-bit signed in the format: no block may end past
// 2,147,483,647 bytes. A position read from the file is followed only when
// IsBlockPosition says it names a whole block inside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {

inline constexpr int64_t kBlockSize = 256;
inline constexpr size_t kFirstBlockText = 242;
inline constexpr size_t kNextBlockText = 252;
// The largest length TV<nn>.MSG may reach.
inline constexpr int64_t kMaxMessageFileLength = 2147483647;

// True when position is the start of a block after the header block that
// lies wholly inside a file of length bytes: above 256, 1 modulo 256, and
// position - 1 + 256 not beyond length.
bool IsBlockPosition(int64_t position, uint64_t length);
// True when a block written at position ends within kMaxMessageFileLength.
bool BlockFitsFormat(int64_t position);

struct MessageFileHeader {
  static constexpr size_t kSize = 14;

  int32_t free_head = 0;
  int32_t free_tail = 0;
  int32_t free_bytes = 0;
  int16_t reserved = 0;

  void EncodeTo(char* out) const;
  std::string Encode() const;
  static MessageFileHeader DecodeFrom(const char* in);
};

struct MessageHead {
  static constexpr size_t kSize = 14;

  int32_t next = 0;
  int32_t last = 0;
  int32_t size = 0;
  int16_t ref_count = 0;

  void EncodeTo(char* out) const;
  std::string Encode() const;
  static MessageHead DecodeFrom(const char* in);
};

}  // namespace tarvo
