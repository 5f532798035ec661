#pragma once
// Family names as the skins and painters write them mapped to installed
// fonts: a fixed substitution table first, then fontconfig matching.

#include <string>
#include <string_view>

namespace zov::canvas {

// The family the table puts in place of a name ("微软雅黑" -> "Noto Sans CJK SC",
// "Consolas" -> "monospace", ...); the name itself when the table has no row.
// Case-insensitive for Latin names.
std::string SubstituteFontFamily(std::string_view family);

// The installed family that text in this family is drawn with, as fontconfig
// reports it after substitution (e.g. "Noto Sans CJK SC"). Never empty while
// any font is installed. Results are cached.
std::string ResolveFontFamily(std::string_view family);

// True when the resolved family covers Chinese (fontconfig language "zh-cn").
bool FamilyCoversChinese(std::string_view family);

}  // namespace zov::canvas
