#pragma once
// Trimming and case for ASCII: the one helper each area uses for names,
// codes, hosts and typed fields. Bytes past 0x7F pass untouched, so UTF-8
// (a Chinese name) and GBK texts keep every byte.

#include <string>
#include <string_view>

namespace zov {

// What std::isspace takes in the "C" locale.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\v\f\r";
// Blanks and line ends, as a typed or pasted field carries them.
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";
// Spaces and tabs only: line breaks inside the field are kept.
inline constexpr std::string_view kBlanks = " \t";

// The text less any of `set` at either end (a view into `text`).
std::string_view Trim(std::string_view text, std::string_view set = kAsciiWhitespace);
// The text's first line (up to its first '\n') less `set` at either end: the
// answer line of a program's output.
std::string_view FirstLineTrimmed(std::string_view text, std::string_view set = kBlanksAndLineEnds);
// A-Z to a-z (and back); every other byte as it is.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// Comparisons that take A-Z and a-z as one; every other byte must match as it is.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
// Where `needle` first appears in `text` from `from` on; npos when nowhere.
size_t FindIgnoreCase(std::string_view text, std::string_view needle, size_t from = 0);

}  // namespace zov
