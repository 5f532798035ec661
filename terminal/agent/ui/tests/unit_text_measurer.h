/*
 * Replaces real font measuring in tests with counting: CodePoints cuts the text, and both width
 * methods work from that cut, so the font affects heights only.
 */
#pragma once
// One unit per code point; ink from the first to the last non-blank code
// point, so trailing blanks take no room.

#include <string_view>

#include "zov/canvas/text_measurer.h"

namespace quorvel::agent::testing {

class UnitTextMeasurer final : public zov::canvas::ITextMeasurer {
 public:
  // Counts blanks too: "ab " advances 3 units, though its ink ends at 2.
  float Advance(const zov::canvas::FontSpec&, std::string_view text) override {
    return static_cast<float>(CodePoints(text).size());
  }
  zov::canvas::RectF InkBounds(const zov::canvas::FontSpec& font, std::string_view text) override {
    int first = -1;
    int last = -1;
    int idx = 0;
    for (std::string_view cp : CodePoints(text)) {
      if (cp != " " && cp != "\t" && cp != "\r") {
        if (first < 0) first = idx;
        last = idx;
      }
      ++idx;
    }
    // Text of blanks alone has no ink, so it gets an empty rectangle.
    if (first < 0) return {};
    return {static_cast<float>(first), -0.8f * font.size_px, static_cast<float>(last + 1),
            0.2f * font.size_px};
  }
  zov::canvas::FontMetrics Metrics(const zov::canvas::FontSpec& font) override {
    return {0.8f * font.size_px, 0.2f * font.size_px, 1.2f * font.size_px};
  }

 private:
  // The returned views point into `s`, so they are valid only while its bytes live.
  static std::vector<std::string_view> CodePoints(std::string_view s) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < s.size();) {
      const auto lead = static_cast<unsigned char>(s[i]);
      size_t n = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
      // A sequence cut short at the end is taken as single bytes, keeping substr and the index in
      // range.
      if (i + n > s.size()) n = 1;
      out.push_back(s.substr(i, n));
      i += n;
    }
    return out;
  }
};

}  // namespace quorvel::agent::testing
