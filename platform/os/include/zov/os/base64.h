#pragma once
// Base64 (RFC 4648 alphabet, '=' padding).

#include <optional>
#include <string>
#include <string_view>

namespace zov::os {

std::string EncodeBase64(std::string_view bytes);
// Strict: nullopt on any character outside the alphabet, wrong padding or a
// length that is not a multiple of four.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace zov::os
