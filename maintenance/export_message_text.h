// MessageTextReader: the text of one message of TV<nn>.MSG (layout in
// database/message_file_format.h), read for the export.
//
// The walk is bounded whatever the file holds: it passes on at most `size`
// bytes (242 of the first block, then 252 of each further block while more
// than 252 of size - 256, dropping by 256 a block, remain), follows a next
// only when it is a block position wholly inside the file, and stops at a
// block the chain has met already. Blocks come through one buffer: a
// message whose last field says its chain is contiguous is read whole in
// one read after its head; a miss inside a walk reads as many blocks as
// the message may still need (up to 1 MiB), a later miss of the same walk
// 16 blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "database/message_file_format.h"

namespace tarvo {

class DosFile;

class MessageTextReader {
 public:
  using Sink = std::function<void(const char* text, size_t size)>;

  // msg holds length bytes; it must outlive the reader.
  MessageTextReader(DosFile& msg, uint64_t length);

  // The head of the message whose first block is at position (a block
  // position inside the file).
  MessageHead Head(int32_t position);
  // Passes the message's text to sink piece by piece and returns its
  // length. Head(position) must have been called just before.
  int64_t Walk(int32_t position, const MessageHead& head, const Sink& sink);

 private:
  // The 256 bytes of the block at position, loading up to want_blocks
  // blocks from there on a miss; nullptr when they cannot be read whole.
  const char* Block(int64_t position, int64_t want_blocks);
  // Reads up to blocks blocks from position into the buffer (one read).
  const char* Load(int64_t position, int64_t blocks);
  bool Holds(int64_t position, int64_t bytes) const;

  DosFile& msg_;
  uint64_t length_;
  std::vector<char> buffer_;
  int64_t buffer_position_ = 0;  // position of the buffer's first byte; 0: empty
  size_t buffer_size_ = 0;
  int64_t guess_blocks_ = 16;       // blocks a head's read takes along
  // The longest message (in blocks) of this run of messages and of the one
  // before it, and how many this run has had.
  int64_t longest_now_ = 1, longest_before_ = 1;
  int messages_now_ = 0;
  std::vector<uint64_t> visited_;   // one bit per block, set during a walk
  std::vector<int64_t> walked_;     // block indexes whose bits are set
};

}  // namespace tarvo
