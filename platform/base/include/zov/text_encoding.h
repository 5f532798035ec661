#pragma once
// Text conversion at the edges: everything inside is UTF-8; brokers, old
// services and Windows-made files speak GBK (code page 936).

#include <string>
#include <string_view>

namespace zov {

// GBK (CP936) bytes to UTF-8. Invalid sequences are dropped, never thrown on.
std::string GbkToUtf8(std::string_view gbk);
// UTF-8 to GBK; characters GBK cannot hold are dropped.
std::string Utf8ToGbk(std::string_view utf8);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);
// The text less its invalid UTF-8 sequences.
std::string DropInvalidUtf8(std::string_view bytes);
// At most `max_bytes` of the text, never ending inside a character (the head
// of a long payload in a log line).
std::string_view Utf8Head(std::string_view text, size_t max_bytes);

// Wide texts at the edges (wchar_t holds one code point here), and UTF-16 for
// files written by Windows tools. Malformed input never fails: each maximal
// bad subsequence becomes one U+FFFD, as the Unicode standard recommends.
std::wstring Utf8ToWide(std::string_view utf8);
// Surrogate code points and values past U+10FFFF become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace zov
