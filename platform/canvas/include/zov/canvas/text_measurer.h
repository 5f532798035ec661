#pragma once
// Text measuring behind an interface so that layout code gives the same
// numbers on every machine in tests (FixedAdvanceTextMeasurer) and real font
// numbers in the product (PangoTextMeasurer). Layout code measures through
// TextMeasurer(); tests swap it with ScopedTextMeasurer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zov/canvas/font_spec.h"
#include "zov/canvas/geometry.h"

namespace zov::canvas {

class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;

  // Pen advance of a UTF-8 run in pixels; 0 for an empty text.
  virtual float Advance(const FontSpec& font, std::string_view text) = 0;
  // Ink box relative to the run's origin (left end of the baseline; y grows
  // down, so top is negative). Empty rectangle for empty or blank text.
  virtual RectF InkBounds(const FontSpec& font, std::string_view text) = 0;
  virtual FontMetrics Metrics(const FontSpec& font) = 0;

  // Size of the text as Canvas::DrawTextInRect lays it out with these
  // kTextXxx flags, wrapping at max_width when kTextWordBreak is set (and
  // kTextSingleLine is not). The default lays lines out greedily from Advance.
  virtual SizeF MeasureBlock(const FontSpec& font, std::string_view text, float max_width, uint32_t flags);

  // Width of the ink box; 0 for empty text.
  float InkWidth(const FontSpec& font, std::string_view text) {
    RectF r = InkBounds(font, text);
    return r.IsEmpty() ? 0 : r.width();
  }
  // Lines of the text wrapped at max_width by Advance: line feeds always
  // break; words break at spaces, CJK characters anywhere; a word wider than
  // the line is cut by characters.
  std::vector<std::string> WrapLines(const FontSpec& font, std::string_view text, float max_width);
};

// The measurer layout code uses: the injected one, else the process-wide
// Pango measurer.
ITextMeasurer& TextMeasurer();
// Installs a measurer for the whole process (nullptr restores Pango). The
// caller keeps it alive while installed. Not for use while other threads lay out.
void SetTextMeasurer(ITextMeasurer* measurer);

// Installs a measurer for a scope and puts the previous one back.
class ScopedTextMeasurer {
 public:
  explicit ScopedTextMeasurer(ITextMeasurer& measurer);
  ~ScopedTextMeasurer();
  ScopedTextMeasurer(const ScopedTextMeasurer&) = delete;
  ScopedTextMeasurer& operator=(const ScopedTextMeasurer&) = delete;

 private:
  ITextMeasurer* previous_;
};

}  // namespace zov::canvas
