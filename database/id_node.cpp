/*
 * Converts a node between its fields and a fixed 59-byte record with little-endian links.
 */
#include "database/id_node.h"

#include "common/le_bytes.h"

namespace tarvo {

static_assert(IdNode::kSize == 1 + IdNode::kIdSize + 4 + 4);

void IdNode::EncodeTo(char* out) const {
  out[0] = mark;
  PutText(out + 1, id, kIdSize);
  // 51 is 1 + kIdSize and 55 is four more, so both depend on kIdSize.
  PutLe32(out + 51, less);
  PutLe32(out + 55, greater);
}

std::string IdNode::Encode() const {
  std::string out(kSize, ' ');
  EncodeTo(out.data());
  return out;
}

IdNode IdNode::DecodeFrom(const char* in) {
  IdNode n;
  n.mark = in[0];
  n.id.assign(in + 1, kIdSize);
  n.less = GetLe32(in + 51);
  n.greater = GetLe32(in + 55);
  return n;
}

}  // namespace tarvo
