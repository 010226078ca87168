// TV<nn>.SYS, the folder table file: fixed 66-byte FolderRecord records in
// ascending order of name, no header. The record count is the file length
// divided by 66, rounded down (a partial last record is not a record).
//
//   offset 0   text 1   filingMark    J: takes no new messages; blank otherwise
//   offset 1   text 1   spareMark     blank for new folders, otherwise unused
//   offset 2   text 50  name          folder (newsgroup) name, blank-padded; sort key
//   offset 52  text 4   number        four decimal digits, 0001; names TV<nn><ffff>.FLD
//   offset 56  long     messageCount  entries in the folder index file
//   offset 60  long     unreadCount   unread entries there
//   offset 64  integer  expireDays    days before expiry; 0 or less: never
//
// long = 32-bit signed, integer = 16-bit signed, both little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct FolderRecord {
  static constexpr size_t kSize = 66;
  static constexpr size_t kNameSize = 50;
  static constexpr size_t kNumberSize = 4;

  char filing_mark = ' ';
  char spare_mark = ' ';
  std::string name;    // as stored: exactly 50 bytes once decoded
  std::string number;  // as stored: exactly 4 bytes once decoded
  int32_t message_count = 0;
  int32_t unread_count = 0;
  int16_t expire_days = 0;

  // Text fields are blank-padded or cut to their widths.
  void EncodeTo(char* out) const;
  std::string Encode() const;
  static FolderRecord DecodeFrom(const char* in);
};

// True when number, a folder's number field, is four decimal digits: only
// such a field names a folder index file, so a damaged table can never make
// an operation open some other file.
bool IsFolderNumber(std::string_view number);

}  // namespace tarvo
