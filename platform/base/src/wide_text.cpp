/*
 * Converts between UTF-8 and wide or UTF-16 strings through single code points, with U+FFFD in
 * place of what cannot be decoded or encoded. The wide conversions map one wchar_t to one code
 * point, which relies on a 32-bit wchar_t as on Linux; only the UTF-16 ones handle surrogate
 * pairs.
 */
#include <cstdint>

#include "zov/text_encoding.h"

namespace zov {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos` and advances past it. A malformed
// sequence yields U+FFFD and advances over its longest valid prefix (at
// least one byte), as the Unicode standard recommends.
char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  auto byte = [&](size_t idx) { return static_cast<uint8_t>(s[idx]); };
  uint8_t lead = byte(pos++);
  if (lead < 0x80) return lead;
  int need;
  char32_t cp;
  // Narrowing the second byte alone rules out overlong forms (E0, F0), surrogates (ED) and values
  // above U+10FFFF (F4), so the finished code point needs no check.
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (int idx = 0; idx < need; ++idx) {
    if (pos >= s.size()) return kReplacement;
    uint8_t next = byte(pos);
    uint8_t lo = idx == 0 ? low : 0x80, hi = idx == 0 ? high : 0xBF;
    // The offending byte is not consumed, as it may start the next character: E2 82 41 gives
    // U+FFFD and then "A".
    if (next < lo || next > hi) return kReplacement;
    cp = (cp << 6) | (next & 0x3F);
    ++pos;
  }
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9, for example, becomes C3 A9: the top bits give 3, the low six 29.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) out += static_cast<wchar_t>(DecodeUtf8(utf8, pos));
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (wchar_t unit : wide) AppendUtf8(out, static_cast<char32_t>(static_cast<uint32_t>(unit)));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its low ten DE00.
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Three bytes a unit is the most needed: a pair takes four for its two units.
  out.reserve(utf16.size() * 3);
  for (size_t pos = 0; pos < utf16.size(); ++pos) {
    char32_t unit = utf16[pos];
    if (unit >= 0xD800 && unit <= 0xDBFF && pos + 1 < utf16.size() && utf16[pos + 1] >= 0xDC00 &&
        utf16[pos + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[pos + 1] - 0xDC00);
      // Steps over the low half, which would otherwise be read again as a lone surrogate.
      ++pos;
    }
    AppendUtf8(out, unit);  // a lone surrogate turns into U+FFFD here
  }
  return out;
}

}  // namespace zov
