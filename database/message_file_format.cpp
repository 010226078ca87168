/*
 * Converts the file header and a message's head to and from 14-byte little-endian records, and
 * checks block positions, which count bytes from 1.
 */
#include "database/message_file_format.h"

#include "common/le_bytes.h"

namespace tarvo {

static_assert(MessageFileHeader::kSize == 4 + 4 + 4 + 2);
static_assert(MessageHead::kSize == 4 + 4 + 4 + 2);
static_assert(MessageHead::kSize + kFirstBlockText == kBlockSize);
// A later block has only the 4-byte link before its text.
static_assert(4 + kNextBlockText == kBlockSize);

// The file's first block is refused; the next, at kBlockSize + 1, needs a length of at least 2 *
// kBlockSize.
bool IsBlockPosition(int64_t position, uint64_t length) {
  if (position <= kBlockSize || (position - 1) % kBlockSize != 0) return false;
  return static_cast<uint64_t>(position - 1 + kBlockSize) <= length;
}

// Tests the block's end against the format's largest length, not the actual file's; alignment is
// not checked.
bool BlockFitsFormat(int64_t position) {
  return position >= 1 && position - 1 + kBlockSize <= kMaxMessageFileLength;
}

void MessageFileHeader::EncodeTo(char* out) const {
  PutLe32(out, free_head);
  PutLe32(out + 4, free_tail);
  PutLe32(out + 8, free_bytes);
  PutLe16(out + 12, reserved);
}

std::string MessageFileHeader::Encode() const {
  std::string out(kSize, '\0');
  EncodeTo(out.data());
  return out;
}

MessageFileHeader MessageFileHeader::DecodeFrom(const char* in) {
  MessageFileHeader h;
  h.free_head = GetLe32(in);
  h.free_tail = GetLe32(in + 4);
  h.free_bytes = GetLe32(in + 8);
  h.reserved = GetLe16(in + 12);
  return h;
}

void MessageHead::EncodeTo(char* out) const {
  PutLe32(out, next);
  PutLe32(out + 4, last);
  PutLe32(out + 8, size);
  PutLe16(out + 12, ref_count);
}

std::string MessageHead::Encode() const {
  std::string out(kSize, '\0');
  EncodeTo(out.data());
  return out;
}

MessageHead MessageHead::DecodeFrom(const char* in) {
  MessageHead h;
  h.next = GetLe32(in);
  h.last = GetLe32(in + 4);
  h.size = GetLe32(in + 8);
  h.ref_count = GetLe16(in + 12);
  return h;
}

}  // namespace tarvo
