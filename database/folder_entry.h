// FolderEntry: one 79-byte record of a folder index file TV<nn><ffff>.FLD.
//
//   offset 0  long     messagePos  position in TV<nn>.MSG of the first block (1-based)
//   offset 4  long     dayNumber   day the entry was filed
//   offset 8  text 1   status      U R K D d Z
//   offset 9  text 70  subject     cut or blank-padded
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct FolderEntry {
  static constexpr size_t kSize = 79;
  static constexpr size_t kSubjectSize = 70;

  int32_t message_pos = 0;
  int32_t day_number = 0;
  char status = 'U';
  std::string subject;  // exactly 70 bytes once decoded

  void EncodeTo(char* out) const;
  // The same bytes from the fields as they stand, without an entry.
  static void EncodeTo(char* out, int32_t message_pos, int32_t day_number, char status, std::string_view subject);
  std::string Encode() const;
  static FolderEntry DecodeFrom(const char* in);
};

}  // namespace tarvo
