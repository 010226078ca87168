// For tests that check what a run left in a message file: the text of one
// message, read from the file's bytes along its chain of blocks.
#pragma once

#include <cstdint>
#include <string>

#include "common/le_bytes.h"
#include "database/message_file_format.h"

namespace tarvo {

// The text of the message whose first block is at pos (1-based) in the
// message file bytes msg, read along its chain; empty when the chain leaves
// the file. At most as many blocks are read as the message's size needs.
inline std::string MessageChainText(const std::string& msg, int32_t pos) {
  const auto inside = [&](int64_t p) {
    return p > kBlockSize && (p - 1) % kBlockSize == 0 && p - 1 + kBlockSize <= static_cast<int64_t>(msg.size());
  };
  if (!inside(pos)) return {};
  const int64_t size = GetLe32(msg.data() + pos - 1 + 8);
  const int64_t blocks = size / kBlockSize + 1;
  if (size < 0 || blocks > static_cast<int64_t>(msg.size()) / kBlockSize) return {};
  std::string text;
  int64_t at = pos;
  for (int64_t b = 0; b < blocks; ++b) {
    if (!inside(at)) return {};
    const char* block = msg.data() + at - 1;
    const size_t room = b == 0 ? kFirstBlockText : kNextBlockText;
    const size_t take = b + 1 < blocks ? room : static_cast<size_t>(size - kBlockSize * (blocks - 1));
    if (take > room) return {};
    text.append(block + (b == 0 ? MessageHead::kSize : 4), take);
    at = GetLe32(block);
  }
  return text;
}

}  // namespace tarvo
