#pragma once
// Measuring with the fonts the canvas draws with (Pango over fontconfig), so
// measured and drawn text agree. Safe to use from one thread at a time.

#include <memory>

#include "zov/canvas/text_measurer.h"

namespace zov::canvas {

class PangoTextMeasurer final : public ITextMeasurer {
 public:
  PangoTextMeasurer();
  ~PangoTextMeasurer() override;

  float Advance(const FontSpec& font, std::string_view text) override;
  RectF InkBounds(const FontSpec& font, std::string_view text) override;
  FontMetrics Metrics(const FontSpec& font) override;
  SizeF MeasureBlock(const FontSpec& font, std::string_view text, float max_width, uint32_t flags) override;

  // Characters no installed font could draw (shown as boxes); 0 when every
  // character of the text has a glyph.
  int MissingGlyphs(const FontSpec& font, std::string_view text);

  // The process-wide instance behind TextMeasurer().
  static PangoTextMeasurer& Instance();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zov::canvas
