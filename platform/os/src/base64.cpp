/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time, through a
 * 24-bit value. Both directions use one alphabet, the decoder through a reverse table built from
 * it at compile time. Empty input gives empty output either way, not a decoding failure.
 */
#include <zov/os/base64.h>

#include <array>
#include <cstdint>

namespace zov::os {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries outside the alphabet stay -1, '=' among them, which is how the decoder rejects misplaced
// padding.
constexpr std::array<int8_t, 256> MakeReverse() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int idx = 0; idx < 64; ++idx)
    table[static_cast<unsigned char>(kAlphabet[idx])] = static_cast<int8_t>(idx);
  return table;
}
constexpr auto kReverse = MakeReverse();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t idx = 0;
  for (; idx + 3 <= bytes.size(); idx += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[idx]) << 16) | (static_cast<uint8_t>(bytes[idx + 1]) << 8) |
                 static_cast<uint8_t>(bytes[idx + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - idx;
  if (rest) {
    // The missing bytes count as zero bits: "M" (0x4D) becomes 0x4D0000, giving indexes 19 and 16
    // and the text "TQ==".
    uint32_t v = static_cast<uint8_t>(bytes[idx]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[idx + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t idx = 0; idx < text.size(); idx += 4) {
    bool last = idx + 4 == text.size();
    int pad = 0;
    // Padding is recognised only at the end of the last group; elsewhere '=' goes through the
    // table and fails.
    if (last && text[idx + 3] == '=') pad = (text[idx + 2] == '=') ? 2 : 1;
    uint32_t v = 0;
    for (int part = 0; part < 4; ++part) {
      int8_t digit = 0;
      // Padded places add a zero digit, so the shifts below work the same for each group.
      if (part < 4 - pad) {
        digit = kReverse[static_cast<unsigned char>(text[idx + part])];
        if (digit < 0) return std::nullopt;
      }
      v = (v << 6) | static_cast<uint32_t>(digit);
    }
    // Bits below the last character's used part must be zero (canonical form).
    if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) return std::nullopt;
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace zov::os
