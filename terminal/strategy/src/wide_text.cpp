/*
 * Decodes UTF-8 into wide characters and encodes them back, one code point to one wchar_t. A byte
 * that does not decode, such as 0xFF, becomes one wide character and comes back as two bytes, so
 * malformed text does not survive a round trip.
 */
#include "wide_text.h"

namespace quorvel::strategy::detail {

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0 marks a byte that cannot start a sequence.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    // The lead keeps its payload bits and each following byte adds six: E4 B8 AD gives 0x4, 0x138,
    // then 0x4E2D.
    char32_t code = length == 1   ? lead
                    : length == 2 ? (lead & 0x1F)
                    : length == 3 ? (lead & 0x0F)
                                  : (lead & 0x07);
    bool valid = length != 0 && at + length <= text.size();
    for (size_t idx = 1; valid && idx < length; ++idx) {
      const auto next = static_cast<unsigned char>(text[at + idx]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(static_cast<wchar_t>(lead));  // byte by byte
      // Moving on by one byte lets the next valid sequence be found even after a truncated one.
      ++at;
      continue;
    }
    out.push_back(static_cast<wchar_t>(code));
    at += length;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  for (wchar_t ch : text) {
    const auto code = static_cast<char32_t>(ch);
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace quorvel::strategy::detail
