#include "zov/canvas/pango_text_measurer.h"

namespace zov::canvas {

struct PangoTextMeasurer::Impl {};

PangoTextMeasurer::PangoTextMeasurer() : impl_(std::make_unique<Impl>()) {}
PangoTextMeasurer::~PangoTextMeasurer() = default;

float PangoTextMeasurer::Advance(const FontSpec& font, std::string_view text) {
  return text.empty() ? 0 : font.size_px * 0.6f * float(text.size());
}
RectF PangoTextMeasurer::InkBounds(const FontSpec& font, std::string_view text) {
  return {0, -font.size_px * 0.8f, Advance(font, text), font.size_px * 0.2f};
}
FontMetrics PangoTextMeasurer::Metrics(const FontSpec& font) {
  return {font.size_px * 0.8f, font.size_px * 0.2f, font.size_px * 1.2f};
}
SizeF PangoTextMeasurer::MeasureBlock(const FontSpec& font, std::string_view text, float max_width, uint32_t flags) {
  return ITextMeasurer::MeasureBlock(font, text, max_width, flags);
}
PangoTextMeasurer& PangoTextMeasurer::Instance() {
  static PangoTextMeasurer instance;
  return instance;
}

}  // namespace zov::canvas
