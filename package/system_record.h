// One record of the package's systems file TARVO.SYS: 50 bytes, no header,
// the number of records being the file length divided by 50 (a partial last
// record is no record).
//
//   offset  size  field
//        0     2  number       text, used as stored in TV<number>.* names
//        2     8  name         text, blank padded: the name typed after S=
//       10    40  description  text, blank padded: free text
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

struct SystemRecord {
  static constexpr size_t kNumberSize = 2;
  static constexpr size_t kNameSize = 8;
  static constexpr size_t kDescriptionSize = 40;
  static constexpr size_t kSize = kNumberSize + kNameSize + kDescriptionSize;

  // The fields exactly as stored (padding kept); encoding pads or cuts each
  // to its width.
  std::string number;
  std::string name;
  std::string description;

  // Writes the kSize bytes of the record at p.
  void EncodeTo(char* p) const;
  std::string Encode() const;
  // Reads the record from the kSize bytes at p.
  static SystemRecord DecodeFrom(const char* p);
  // Reads the record from bytes; missing bytes of a short text read as
  // blanks (callers hand whole records only).
  static SystemRecord Decode(std::string_view bytes);
};

static_assert(SystemRecord::kSize == 50, "TARVO.SYS records are 50 bytes");

}  // namespace tarvo
