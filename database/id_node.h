// IdNode: the 59-byte node record of the message-ID tree, the record layout
// of the DOS programs' overflow file TVTEMP.IDS (record k = node 2000 + k).
// This system keeps every node in memory (IdIndex) and writes no
// TVTEMP.IDS; the codec documents the format and serves tools that read it.
//
//   offset 0   text 1   mark     blank, or G for pending
//   offset 1   text 50  id       the message-ID, blank-padded or cut; the key
//   offset 51  long     less     node of the next smaller keys; 0 for none
//   offset 55  long     greater  node of the next greater keys; 0 for none
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {

struct IdNode {
  static constexpr size_t kSize = 59;
  static constexpr size_t kIdSize = 50;

  char mark = ' ';
  std::string id;  // exactly 50 bytes once decoded
  int32_t less = 0;
  int32_t greater = 0;

  void EncodeTo(char* out) const;
  std::string Encode() const;
  static IdNode DecodeFrom(const char* in);
};

}  // namespace tarvo
