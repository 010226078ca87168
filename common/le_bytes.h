// Little-endian fields of the database records, written with shifts so the
// layout never depends on the host.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarvo {

inline void PutLe16(char* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<char>(u & 0xff);
  p[1] = static_cast<char>((u >> 8) & 0xff);
}
inline void PutLe32(char* p, int64_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((u >> (8 * i)) & 0xff);
}
// Signed 16-bit.
inline int16_t GetLe16(const char* p) {
  uint32_t u = static_cast<uint8_t>(p[0]) | (static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8);
  return static_cast<int16_t>(u);
}
// Signed 32-bit.
inline int32_t GetLe32(const char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
  return static_cast<int32_t>(u);
}
// A fixed-width text field: blank-padded or cut to width.
inline void PutText(char* p, std::string_view text, size_t width) {
  size_t n = text.size() < width ? text.size() : width;
  if (n > 0) std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', width - n);
}

}  // namespace tarvo
