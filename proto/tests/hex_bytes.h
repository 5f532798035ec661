#pragma once
// Bytes as spaced upper-case hex ("08 07 98 06") and back, for golden frames.

#include <string>

namespace quorvel::proto::testing {

inline std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t at = 0; at + 1 < hex.size();) {
    if (hex[at] == ' ') {
      ++at;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    at += 2;
  }
  return out;
}

}  // namespace quorvel::proto::testing
