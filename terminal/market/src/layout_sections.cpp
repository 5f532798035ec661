/*
 * Stores per-layout values in one string of "number:value" sections joined by ";", such as
 * "4:1,2;9:0". Reading and writing both locate a section through FindSection, so they agree on
 * where a value ends. The period functions sit on top of this and treat a value as six
 * comma-separated numbers, with -1 for a slot that holds no usable period.
 */
#include "market/layout_sections.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

namespace quorvel::market {

namespace {

// True when a section prefix ("digits:") starts at `pos`.
bool PrefixAt(const std::string& text, size_t pos, int* layout, size_t* value_pos) {
  size_t end = pos;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == pos || end >= text.size() || text[end] != ':') return false;
  int value = 0;
  // A digit run too large for int is not a prefix; the outputs are written only on success.
  if (std::from_chars(text.data() + pos, text.data() + end, value).ec != std::errc()) return false;
  *layout = value;
  *value_pos = end + 1;
  return true;
}

// [begin, end) of the layout's whole section, or npos.
std::pair<size_t, size_t> FindSection(const std::string& text, int layout, size_t* value_pos) {
  size_t pos = 0;
  while (pos <= text.size()) {
    int found = -1;
    size_t vpos = 0;
    const bool prefix = PrefixAt(text, pos, &found, &vpos);
    // The value runs to the ";" that precedes the next section prefix.
    size_t end = prefix ? vpos : pos;
    size_t next = std::string::npos;
    // A ";" ends the value only when digits and a colon follow it. In "4:a;b;9:c" section 4 holds
    // "a;b", since "b" starts no prefix.
    for (size_t semi = text.find(';', end); semi != std::string::npos; semi = text.find(';', semi + 1)) {
      int ignored = 0;
      size_t ignored_pos = 0;
      if (PrefixAt(text, semi + 1, &ignored, &ignored_pos)) {
        next = semi;
        break;
      }
    }
    const size_t section_end = next == std::string::npos ? text.size() : next;
    if (prefix && found == layout) {
      *value_pos = vpos;
      // The range starts at the layout number and leaves out the closing ";", so replacing it
      // keeps the separator to the next section.
      return {pos, section_end};
    }
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return {std::string::npos, std::string::npos};
}

}  // namespace

std::string GetLayoutSection(const std::string& text, int layout) {
  size_t value_pos = 0;
  const auto [begin, end] = FindSection(text, layout, &value_pos);
  if (begin == std::string::npos) return {};
  return text.substr(value_pos, end - value_pos);
}

void SetLayoutSection(std::string& text, int layout, const std::string& value) {
  const std::string section = fmt::format("{}:{}", layout, value);
  size_t value_pos = 0;
  const auto [begin, end] = FindSection(text, layout, &value_pos);
  if (begin != std::string::npos) {
    // Replaced in place, so the other sections keep their order and text. A new layout goes at the
    // end.
    text.replace(begin, end - begin, section);
    return;
  }
  if (!text.empty()) text += ";";
  text += section;
}

std::array<int, 6> ParseLayoutPeriods(const std::string& value) {
  std::array<int, 6> periods{-1, -1, -1, -1, -1, -1};
  size_t pos = 0;
  for (size_t field = 0; field < periods.size() && pos <= value.size(); ++field) {
    size_t comma = value.find(',', pos);
    if (comma == std::string::npos) comma = value.size();
    int parsed = -1;
    const char* first = value.data() + pos;
    const char* last = value.data() + comma;
    // std::from_chars rejects a leading plus sign, so it is stepped over here.
    if (first != last && *first == '+') ++first;
    auto result = std::from_chars(first, last, parsed);
    // The whole field must be a number from 0 to 20; otherwise the slot stays -1. "3,,25,+7" gives
    // 3, -1, -1, 7, -1, -1.
    if (result.ec == std::errc() && result.ptr == last && parsed >= 0 && parsed <= 20)
      periods[field] = parsed;
    if (comma == value.size()) break;
    pos = comma + 1;
  }
  return periods;
}

void SetLayoutPeriodsSection(std::string& text, int layout, const std::array<int, 6>& p) {
  SetLayoutSection(text, layout, fmt::format("{},{},{},{},{},{}", p[0], p[1], p[2], p[3], p[4], p[5]));
}

}  // namespace quorvel::market
