#pragma once
// Internal: walking UTF-8 by code point. Malformed bytes count as one
// character each (U+FFFD) so measuring never stalls on bad input.

#include <cstddef>
#include <string_view>

namespace zov::canvas::detail {

// Decodes the code point at text[pos] and returns its byte length (>= 1).
inline size_t DecodeUtf8(std::string_view text, size_t pos, char32_t* out) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos + len > text.size()) {
    *out = 0xFFFD;
    return 1;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t i = 1; i < len; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      *out = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  *out = cp;
  return len;
}

}  // namespace zov::canvas::detail
