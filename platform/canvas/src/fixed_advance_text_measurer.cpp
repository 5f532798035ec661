/*
 * Estimates text size without consulting a real font: a code point advances by the font size times
 * one of two factors, and the vertical metrics are fixed fractions of that size. Advance decodes
 * the UTF-8 text and lets IsWide choose the factor; InkBounds combines Advance with Metrics.
 */
#include "zov/canvas/fixed_advance_text_measurer.h"

#include "utf8.h"

namespace zov::canvas {

bool FixedAdvanceTextMeasurer::IsWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) ||                                      // hangul jamo
         (cp >= 0x2E80 && cp <= 0x303E) ||                                      // CJK radicals, punctuation
         (cp >= 0x3041 && cp <= 0x33FF) ||                                      // kana, CJK symbols
         (cp >= 0x3400 && cp <= 0x4DBF) ||                                      // CJK extension A
         (cp >= 0x4E00 && cp <= 0x9FFF) ||                                      // CJK unified
         (cp >= 0xA000 && cp <= 0xA4CF) ||                                      // Yi
         (cp >= 0xAC00 && cp <= 0xD7A3) ||                                      // hangul syllables
         (cp >= 0xF900 && cp <= 0xFAFF) ||                                      // CJK compatibility
         (cp >= 0xFE30 && cp <= 0xFE4F) ||                                      // CJK compatibility forms
         (cp >= 0xFF00 && cp <= 0xFF60) ||                                      // full-width forms
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||  // emoji
         (cp >= 0x20000 && cp <= 0x3FFFD);                                      // CJK extensions B..
}

float FixedAdvanceTextMeasurer::Advance(const FontSpec& font, std::string_view text) {
  float total = 0;
  // The loop moves on only by the byte count DecodeUtf8 returns, so that count must be above zero.
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp;
    pos += detail::DecodeUtf8(text, pos, &cp);
    // Line breaks add no width, so "a\nb" measures the same as "ab".
    if (cp == '\n' || cp == '\r') continue;
    total += font.size_px * (IsWide(cp) ? wide_factor_ : narrow_factor_);
  }
  return total;
}

RectF FixedAdvanceTextMeasurer::InkBounds(const FontSpec& font, std::string_view text) {
  float advance = Advance(font, text);
  // Empty text, or text of line breaks alone, gets an empty rectangle instead of a zero-width one
  // with height.
  if (advance <= 0) return {};
  FontMetrics m = Metrics(font);
  return {0, -m.ascent, advance, m.descent};
}

FontMetrics FixedAdvanceTextMeasurer::Metrics(const FontSpec& font) {
  // At 10 px this gives 8, 2 and 12.
  return {font.size_px * 0.8f, font.size_px * 0.2f, font.size_px * 1.2f};
}

}  // namespace zov::canvas
