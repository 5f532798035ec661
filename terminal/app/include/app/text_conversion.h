#pragma once
// Conversions between the terminal's UTF-8 texts and wide texts at the
// edges (wchar_t holds one code point here), plus UTF-16 for files written
// by Windows tools. Malformed input never fails: each bad sequence becomes
// U+FFFD.

#include <string>
#include <string_view>

namespace quorvel::app {

std::wstring Utf8ToWide(std::string_view utf8);
// Surrogate code points and values past U+10FFFF become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace quorvel::app
