#pragma once
// Internal: one Pango context and reusable layout with the settings every
// text path shares (grey anti-aliasing, no hinting, fractional positions), so
// that measured and drawn text agree to the fraction of a pixel.

#include <pango/pangocairo.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "zov/canvas/font_spec.h"
#include "zov/canvas/geometry.h"

namespace zov::canvas::detail {

// What one laid-out text occupies, in pixels. Ink and logical boxes are
// relative to the layout's top-left; baseline is the first line's.
struct LayoutExtents {
  RectF ink;
  RectF logical;
  float baseline = 0;
};

class PangoText {
 public:
  // Uses font_map, or the calling thread's default map when null.
  explicit PangoText(PangoFontMap* font_map = nullptr);
  ~PangoText();
  PangoText(const PangoText&) = delete;
  PangoText& operator=(const PangoText&) = delete;

  // Binds the context to a Cairo context's target (font options, transform).
  void UpdateFrom(cairo_t* cr);

  // One line: line feeds become spaces; no width, no wrapping.
  PangoLayout* SetRun(const FontSpec& font, std::string_view utf8);
  // A block laid out by kTextXxx flags within max_width (<= 0: unbounded);
  // max_height bounds the lines of a wrapped, ellipsised block.
  PangoLayout* SetBlock(const FontSpec& font, std::string_view utf8, float max_width, uint32_t flags,
                        float max_height = 0);
  LayoutExtents Extents() const;
  static LayoutExtents Extents(PangoLayout* layout);
  // A new layout (the caller's reference) holding one run, as SetRun lays it out.
  PangoLayout* NewRun(const FontSpec& font, std::string_view utf8);
  // Lays one run out again in a layout NewRun made (reuse instead of a new object).
  void ResetRun(PangoLayout* layout, const FontSpec& font, std::string_view utf8) {
    ApplyRun(layout, font, utf8);
  }

  float Advance(const FontSpec& font, std::string_view utf8);
  // Advance and ink bounds from one layout pass.
  void MeasureRun(const FontSpec& font, std::string_view utf8, float* advance, RectF* ink);
  RectF InkBounds(const FontSpec& font, std::string_view utf8);  // relative to the baseline origin
  FontMetrics Metrics(const FontSpec& font);

  PangoLayout* layout() const { return layout_; }

 private:
  const PangoFontDescription* Describe(const FontSpec& font);
  void ApplyCommon(PangoLayout* layout, const FontSpec& font);
  void ApplyRun(PangoLayout* layout, const FontSpec& font, std::string_view utf8);

  PangoContext* context_ = nullptr;
  PangoLayout* layout_ = nullptr;
  std::unordered_map<std::string, PangoFontDescription*> descriptions_;
  std::unordered_map<std::string, FontMetrics> metrics_;
  std::string scratch_;
};

// Key of a font spec for caches.
std::string FontKey(const FontSpec& font);

}  // namespace zov::canvas::detail
