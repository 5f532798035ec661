#pragma once
// Internal: shapes short numeric labels (prices, percentages: digits and
// ". , + - %") without Pango's itemizing and shaping, from each character's
// glyph as Pango shaped it alone. A font and pair of characters is used only
// after Pango was seen to shape the pair as its two characters side by side
// (no kerning, no ligature), so the glyphs, positions and extents are Pango's.

#include <pango/pangocairo.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "glyph_runs.h"
#include "pango_text.h"

namespace zov::canvas::detail {

class NumericShaper {
 public:
  NumericShaper() = default;
  ~NumericShaper();
  NumericShaper(const NumericShaper&) = delete;
  NumericShaper& operator=(const NumericShaper&) = delete;

  // Extents and glyphs of utf8 as a one-line run in font, or false when the
  // text is not such a label (or the font shapes it otherwise): then Pango must.
  bool Shape(const FontSpec& font, const std::string& font_key, std::string_view utf8, PangoText& text,
             LayoutExtents* extents, GlyphRuns* glyphs);

 private:
  static constexpr std::string_view kChars = "0123456789.,+-%";
  static constexpr size_t kCharCount = kChars.size();
  enum class Known : uint8_t { kUnknown, kYes, kNo };
  struct CharGlyph {
    Known usable = Known::kUnknown;
    PangoGlyph glyph = 0;
    PangoGlyphGeometry geometry{};
    PangoRectangle ink{};  // the glyph's own ink box, Pango units from its origin
  };
  struct FontTable {
    PangoFont* font = nullptr;  // a reference; every usable character is shaped in it
    int baseline = 0;           // Pango units from the layout's top
    int logical_height = 0;
    std::array<CharGlyph, kCharCount> chars{};
    std::array<Known, kCharCount * kCharCount> pairs{};
  };

  static int CharIndex(char c) { return kCharIndex[static_cast<unsigned char>(c)]; }
  static constexpr std::array<int8_t, 256> kCharIndex = [] {
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (size_t idx = 0; idx < kChars.size(); ++idx)
      index[static_cast<unsigned char>(kChars[idx])] = int8_t(idx);
    return index;
  }();
  bool LearnChar(const FontSpec& font, FontTable& table, int char_idx, PangoText& text);
  bool LearnPair(const FontSpec& font, FontTable& table, int first_idx, int second_idx, PangoText& text);

  std::unordered_map<std::string, FontTable> tables_;  // by font key
  // The last table asked for: labels come in runs of one font.
  std::string last_key_;
  FontTable* last_table_ = nullptr;
  std::vector<GlyphRuns::Glyph> scratch_;
};

}  // namespace zov::canvas::detail
