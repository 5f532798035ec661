#pragma once
// UTF-8 and wide (UTF-32 on Linux) text, for the few wide paths the engine
// keeps. Invalid UTF-8 is taken byte by byte.

#include <string>
#include <string_view>

namespace quorvel::strategy::detail {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace quorvel::strategy::detail
