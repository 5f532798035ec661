#pragma once
// Deterministic measuring for tests: every narrow character advances
// size × narrow_factor, every wide (CJK, full-width) one size × wide_factor.
// Ink spans the advance from -ascent to +descent, so results need no fonts.

#include "zov/canvas/text_measurer.h"

namespace zov::canvas {

class FixedAdvanceTextMeasurer final : public ITextMeasurer {
 public:
  explicit FixedAdvanceTextMeasurer(float narrow_factor = 0.6f, float wide_factor = 1.0f)
      : narrow_factor_(narrow_factor), wide_factor_(wide_factor) {}

  float Advance(const FontSpec& font, std::string_view text) override;
  RectF InkBounds(const FontSpec& font, std::string_view text) override;
  // ascent 0.8 × size, descent 0.2 × size, line height 1.2 × size.
  FontMetrics Metrics(const FontSpec& font) override;

  // True for code points drawn two columns wide (CJK, kana, hangul, full-width forms).
  static bool IsWide(char32_t cp);

 private:
  float narrow_factor_;
  float wide_factor_;
};

}  // namespace zov::canvas
