#include "zov/update/version.h"

#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>

namespace zov::update {

std::vector<long long> SplitVersionNumbers(std::string_view text) {
  std::vector<long long> numbers;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    long long value = 0;
    for (size_t idx = start; idx < end && std::isdigit(static_cast<unsigned char>(text[idx])); ++idx) {
      if (value < 100'000'000'000LL) value = value * 10 + (text[idx] - '0');  // clamp absurd pieces
    }
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

bool CompareVersionStrings(std::string_view a, std::string_view b) {
  auto lhs = SplitVersionNumbers(a);
  auto rhs = SplitVersionNumbers(b);
  const size_t length = std::max(lhs.size(), rhs.size());
  lhs.resize(length, 0);
  rhs.resize(length, 0);
  for (size_t idx = 0; idx < length; ++idx) {
    if (lhs[idx] != rhs[idx]) return lhs[idx] > rhs[idx];
  }
  return false;
}

std::optional<std::string> FindXmlAttribute(std::string_view text, std::string_view name) {
  for (size_t pos = FindIgnoreCase(text, name); pos != std::string_view::npos;
       pos = FindIgnoreCase(text, name, pos + 1)) {
    size_t cursor = pos + name.size();
    while (cursor < text.size() && std::isspace(static_cast<unsigned char>(text[cursor]))) ++cursor;
    if (cursor >= text.size() || text[cursor] != '=') continue;
    ++cursor;
    while (cursor < text.size() && std::isspace(static_cast<unsigned char>(text[cursor]))) ++cursor;
    if (cursor >= text.size() || (text[cursor] != '"' && text[cursor] != '\'')) continue;
    const size_t value_start = ++cursor;
    while (cursor < text.size() && text[cursor] != '"' && text[cursor] != '\'') ++cursor;
    if (cursor >= text.size() || cursor == value_start) continue;
    return std::string(text.substr(value_start, cursor - value_start));
  }
  return std::nullopt;
}

}  // namespace zov::update
