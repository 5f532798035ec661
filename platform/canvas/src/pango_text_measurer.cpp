#include "zov/canvas/pango_text_measurer.h"

#include <mutex>
#include <unordered_map>

#include "pango_text.h"
#include "run_cache.h"

namespace zov::canvas {

namespace {

struct RunMeasure {
  float advance = 0;
  RectF ink;
};

// Runs are measured from the drawing's cache of shaped runs: a label measured
// for layout is drawn without shaping it again, and the other way round.
RunMeasure MeasureRun(const FontSpec& font, std::string_view utf8) {
  if (utf8.empty()) return {};
  detail::RunCache& cache = detail::RunCache::Shared();
  std::lock_guard lock(cache.mutex());
  const detail::LayoutExtents& e = cache.Get(font, utf8).extents;
  return {e.logical.width(), e.ink.IsEmpty() ? RectF{} : e.ink.Offset(0, -e.baseline)};
}

}  // namespace

struct PangoTextMeasurer::Impl {
  // A font map of our own: the default one belongs to the thread that first
  // asked, and this measurer may be used from another (one at a time).
  PangoFontMap* font_map = pango_cairo_font_map_new();
  detail::PangoText text{font_map};
  std::mutex mutex;

  ~Impl() { g_object_unref(font_map); }
};

PangoTextMeasurer::PangoTextMeasurer() : impl_(std::make_unique<Impl>()) {}
PangoTextMeasurer::~PangoTextMeasurer() = default;

float PangoTextMeasurer::Advance(const FontSpec& font, std::string_view text) {
  if (text.empty()) return 0;
  return MeasureRun(font, text).advance;
}

RectF PangoTextMeasurer::InkBounds(const FontSpec& font, std::string_view text) {
  if (text.empty()) return {};
  return MeasureRun(font, text).ink;
}

FontMetrics PangoTextMeasurer::Metrics(const FontSpec& font) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->text.Metrics(font);
}

SizeF PangoTextMeasurer::MeasureBlock(const FontSpec& font, std::string_view text, float max_width,
                                      uint32_t flags) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (text.empty()) return {0, impl_->text.Metrics(font).line_height};
  impl_->text.SetBlock(font, text, max_width, flags);
  detail::LayoutExtents e = impl_->text.Extents();
  return {e.logical.width(), e.logical.height()};
}

int PangoTextMeasurer::MissingGlyphs(const FontSpec& font, std::string_view text) {
  if (text.empty()) return 0;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return pango_layout_get_unknown_glyphs_count(impl_->text.SetRun(font, text));
}

PangoTextMeasurer& PangoTextMeasurer::Instance() {
  static PangoTextMeasurer instance;
  return instance;
}

}  // namespace zov::canvas
