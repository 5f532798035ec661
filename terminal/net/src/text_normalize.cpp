/*
 * Turns text into valid UTF-8. It first tries to undo UTF-8 that was once read as GBK, accepting
 * the result only if several checks agree, and otherwise just drops the invalid bytes.
 */
#include "net/text_normalize.h"

#include <zov/text_encoding.h>

#include <cstdint>

namespace {

bool HasHighByte(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) >= 0x80) return true;
  }
  return false;
}

// True when valid UTF-8 `text` holds a character from U+4E00 to U+9FFF.
bool HasCjkIdeograph(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<uint8_t>(text[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    if ((lead & 0xF0) == 0xE0 && pos + 2 < text.size()) {
      // Bytes E4 B8 AD give 0x4000 + 0xE00 + 0x2D = U+4E2D, which is in range.
      const uint32_t cp = ((lead & 0x0Fu) << 12) | ((static_cast<uint8_t>(text[pos + 1]) & 0x3Fu) << 6) |
                          (static_cast<uint8_t>(text[pos + 2]) & 0x3Fu);
      if (cp >= 0x4E00 && cp <= 0x9FFF) return true;
      pos += 3;
    } else if ((lead & 0xE0) == 0xC0) {
      pos += 2;
    } else if ((lead & 0xF8) == 0xF0) {
      pos += 4;
    } else {
      ++pos;
    }
  }
  return false;
}

}  // namespace

bool RepairMisdecodedUtf8(std::string_view text, std::string* repaired) {
  // Pure ASCII has the same bytes in both encodings, so there is nothing to undo.
  if (text.empty() || !HasHighByte(text)) return false;
  if (!zov::IsValidUtf8(text)) return false;
  // Undo one GBK read: the characters back to GBK bytes are the original UTF-8.
  std::string candidate = zov::Utf8ToGbk(text);
  if (!zov::IsValidUtf8(candidate)) return false;
  // Valid UTF-8 alone could be chance; an ideograph is required as further evidence.
  if (!HasCjkIdeograph(candidate)) return false;
  if (candidate == text) return false;
  // With a null `repaired` the call only tests.
  if (repaired) *repaired = std::move(candidate);
  return true;
}

std::string NormalizeTextToUtf8(std::string_view text) {
  if (text.empty()) return {};
  std::string repaired;
  if (RepairMisdecodedUtf8(text, &repaired)) return repaired;
  return zov::DropInvalidUtf8(text);
}
