/*
 * Converts a system record between its three text fields and one fixed block of kSize bytes.
 * Encode and Decode make a buffer of the right size themselves, while EncodeTo and DecodeFrom rely
 * on the caller for it.
 */
#include "package/system_record.h"

#include "common/le_bytes.h"

namespace tarvo {

namespace {
constexpr size_t kNameOffset = SystemRecord::kNumberSize;
constexpr size_t kDescriptionOffset = kNameOffset + SystemRecord::kNameSize;
}  // namespace

void SystemRecord::EncodeTo(char* p) const {
  PutText(p, number, kNumberSize);
  PutText(p + kNameOffset, name, kNameSize);
  PutText(p + kDescriptionOffset, description, kDescriptionSize);
}

std::string SystemRecord::Encode() const {
  std::string bytes(kSize, ' ');
  EncodeTo(bytes.data());
  return bytes;
}

SystemRecord SystemRecord::DecodeFrom(const char* p) {
  SystemRecord record;
  record.number.assign(p, kNumberSize);
  record.name.assign(p + kNameOffset, kNameSize);
  record.description.assign(p + kDescriptionOffset, kDescriptionSize);
  return record;
}

SystemRecord SystemRecord::Decode(std::string_view bytes) {
  // Longer text is cut and shorter text padded, because DecodeFrom reads kSize bytes whatever it
  // is given: "01AB" gets 46 blanks.
  std::string whole(bytes.substr(0, kSize));
  whole.resize(kSize, ' ');
  return DecodeFrom(whole.data());
}

}  // namespace tarvo
