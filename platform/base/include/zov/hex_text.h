#pragma once
// Bytes as lowercase hexadecimal text and back.

#include <optional>
#include <string>
#include <string_view>

namespace zov {

// The value of one hex digit (either case), -1 for any other character.
int HexDigitValue(char c);
// Two lowercase digits a byte.
std::string HexOf(std::string_view bytes);
// The bytes of an even run of hex digits (either case); nullopt for anything else.
std::optional<std::string> BytesOfHex(std::string_view hex);

}  // namespace zov
