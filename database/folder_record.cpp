/*
 * Translates folder records between their 66 stored bytes and a struct, with the same fixed
 * offsets in both directions, so a layout change must touch the encoder and the decoder together.
 */
#include "database/folder_record.h"

#include "common/le_bytes.h"

namespace tarvo {

void FolderRecord::EncodeTo(char* out) const {
  out[0] = filing_mark;
  out[1] = spare_mark;
  PutText(out + 2, name, kNameSize);
  PutText(out + 52, number, kNumberSize);
  PutLe32(out + 56, message_count);
  PutLe32(out + 60, unread_count);
  PutLe16(out + 64, expire_days);
}

std::string FolderRecord::Encode() const {
  std::string out(kSize, ' ');
  EncodeTo(out.data());
  return out;
}

FolderRecord FolderRecord::DecodeFrom(const char* in) {
  FolderRecord r;
  r.filing_mark = in[0];
  r.spare_mark = in[1];
  r.name.assign(in + 2, kNameSize);
  r.number.assign(in + 52, kNumberSize);
  r.message_count = GetLe32(in + 56);
  r.unread_count = GetLe32(in + 60);
  r.expire_days = GetLe16(in + 64);
  return r;
}

// The widths add up to 2 + 50 + 4 + 4 + 4 + 2 = 66; changing one stops the build until kSize
// agrees.
static_assert(FolderRecord::kSize == 2 + FolderRecord::kNameSize + FolderRecord::kNumberSize + 4 + 4 + 2);

bool IsFolderNumber(std::string_view number) {
  if (number.size() != FolderRecord::kNumberSize) return false;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace tarvo
