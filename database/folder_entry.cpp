/*
 * Converts a folder index entry between its fields and a fixed-size record: position at 0, day
 * number at 4, status at 8, subject from 9 on.
 */
#include "database/folder_entry.h"

#include "common/le_bytes.h"

namespace tarvo {

static_assert(FolderEntry::kSize == 4 + 4 + 1 + FolderEntry::kSubjectSize);

void FolderEntry::EncodeTo(char* out) const { EncodeTo(out, message_pos, day_number, status, subject); }

void FolderEntry::EncodeTo(char* out, int32_t message_pos, int32_t day_number, char status, std::string_view subject) {
  PutLe32(out, message_pos);
  PutLe32(out + 4, day_number);
  out[8] = status;
  PutText(out + 9, subject, kSubjectSize);
}

std::string FolderEntry::Encode() const {
  std::string out(kSize, ' ');
  EncodeTo(out.data());
  return out;
}

// Reads kSize bytes from in, which the caller must have there. The subject keeps its full
// kSubjectSize characters, trailing fill included.
FolderEntry FolderEntry::DecodeFrom(const char* in) {
  FolderEntry e;
  e.message_pos = GetLe32(in);
  e.day_number = GetLe32(in + 4);
  e.status = in[8];
  e.subject.assign(in + 9, kSubjectSize);
  return e;
}

}  // namespace tarvo
