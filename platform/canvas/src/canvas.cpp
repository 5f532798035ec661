#include "zov/canvas/canvas.h"

#include "zov/canvas/pango_text_measurer.h"

// Interim body: the API compiles and links; drawing arrives next.
namespace zov::canvas {

struct Canvas::Impl {
  int depth = 0;
  PointF translation;
};

Canvas::Canvas(Surface& surface) : surface_(&surface), impl_(std::make_unique<Impl>()) {}
Canvas::~Canvas() = default;
int Canvas::Save() { return impl_->depth++; }
void Canvas::Restore() { if (impl_->depth > 0) --impl_->depth; }
void Canvas::RestoreToCount(int depth) { impl_->depth = std::min(impl_->depth, std::max(0, depth)); }
int Canvas::SaveCount() const { return impl_->depth; }
void Canvas::Translate(float dx, float dy) { impl_->translation.x += dx; impl_->translation.y += dy; }
PointF Canvas::Translation() const { return impl_->translation; }
void Canvas::ClipRect(const RectF&, bool) {}
void Canvas::ClipRoundRect(const RectF&, const CornerRadii&, bool) {}
void Canvas::ClipPath(const Path&, bool) {}
RectF Canvas::ClipBounds() const { return {0, 0, float(surface_->width()), float(surface_->height())}; }
void Canvas::Clear(Color color) { surface_->Erase(color); }
void Canvas::DrawColor(Color) {}
void Canvas::DrawLine(float, float, float, float, const Paint&) {}
void Canvas::DrawPolyline(std::span<const PointF>, const Paint&) {}
void Canvas::DrawPolygon(std::span<const PointF>, const Paint&) {}
void Canvas::DrawRect(const RectF&, const Paint&) {}
void Canvas::DrawRoundRect(const RectF&, float, const Paint&) {}
void Canvas::DrawRoundRect(const RectF&, const CornerRadii&, const Paint&) {}
void Canvas::DrawCircle(float, float, float, const Paint&) {}
void Canvas::DrawEllipse(const RectF&, const Paint&) {}
void Canvas::DrawPath(const Path&, const Paint&) {}
void Canvas::DrawImage(const Surface&, const RectF&, uint8_t) {}
void Canvas::DrawImage(const Surface&, const RectF&, const RectF&, uint8_t) {}
float Canvas::DrawText(std::string_view utf8, float, float, const FontSpec& font, Color) {
  return MeasureAdvance(utf8, font);
}
float Canvas::DrawHaloText(std::string_view utf8, float, float, const FontSpec& font, Color, Color, float) {
  return MeasureAdvance(utf8, font);
}
RectF Canvas::DrawTextInRect(std::string_view, const RectF& rect, const FontSpec&, Color, uint32_t) { return rect; }
float Canvas::MeasureAdvance(std::string_view utf8, const FontSpec& font) {
  return PangoTextMeasurer::Instance().Advance(font, utf8);
}
RectF Canvas::MeasureInk(std::string_view utf8, const FontSpec& font) {
  return PangoTextMeasurer::Instance().InkBounds(font, utf8);
}
FontMetrics Canvas::Metrics(const FontSpec& font) { return PangoTextMeasurer::Instance().Metrics(font); }

}  // namespace zov::canvas
