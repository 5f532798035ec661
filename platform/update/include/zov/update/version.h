#pragma once
// Dotted version numbers as the update feed writes them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::update {

// "0.59.1rc" -> {0, 59, 1}: each piece's leading digits, 0 when it has none;
// a trailing '.' adds no piece.
std::vector<long long> SplitVersionNumbers(std::string_view text);
// True when `a` is newer than `b`; the shorter list is padded with zeros.
bool CompareVersionStrings(std::string_view a, std::string_view b);
// First value of the attribute `name` anywhere in the text, matched without
// regard to case: name, optional space, '=', optional space, quoted value.
std::optional<std::string> FindXmlAttribute(std::string_view text, std::string_view name);

}  // namespace zov::update
