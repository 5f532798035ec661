/*
 * Folds case by explicit byte ranges, so the locale plays no part; the comparisons share SameAt,
 * which leaves length checks to its callers.
 */
#include "zov/ascii_text.h"

namespace zov {

std::string_view Trim(std::string_view text, std::string_view set) {
  const size_t first = text.find_first_not_of(set);
  // Empty text, or text made only of set bytes, ends here, so the backward search below is sure to
  // find a byte.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::string_view FirstLineTrimmed(std::string_view text, std::string_view set) {
  return Trim(text.substr(0, text.find('\n')), set);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

namespace {

char LowerByte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Precondition: at + part.size() must not pass text.size(); nothing here checks it.
bool SameAt(std::string_view text, size_t at, std::string_view part) {
  for (size_t idx = 0; idx < part.size(); ++idx) {
    if (LowerByte(text[at + idx]) != LowerByte(part[idx])) return false;
  }
  return true;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameAt(a, 0, b);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameAt(text, 0, prefix);
}

size_t FindIgnoreCase(std::string_view text, std::string_view needle, size_t from) {
  // Testing at first keeps the unsigned subtraction from wrapping when from is past the end; an
  // empty needle matches at from, even at text.size().
  for (size_t at = from; at <= text.size() && text.size() - at >= needle.size(); ++at) {
    if (SameAt(text, at, needle)) return at;
  }
  return std::string_view::npos;
}

}  // namespace zov
