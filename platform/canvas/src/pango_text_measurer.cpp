#include "zov/canvas/pango_text_measurer.h"

#include <mutex>
#include <unordered_map>

#include "pango_text.h"

namespace zov::canvas {

namespace {
// Wrapping measures every prefix of a line; remembering recent runs keeps
// layout passes linear in practice. Cleared whole when full.
constexpr size_t kMaxCachedRuns = 16384;

struct RunMeasure {
  float advance = 0;
  RectF ink;
};
}  // namespace

struct PangoTextMeasurer::Impl {
  // A font map of our own: the default one belongs to the thread that first
  // asked, and this measurer may be used from another (one at a time).
  PangoFontMap* font_map = pango_cairo_font_map_new();
  detail::PangoText text{font_map};
  std::mutex mutex;
  std::unordered_map<std::string, RunMeasure> runs;

  ~Impl() { g_object_unref(font_map); }

  const RunMeasure& Measure(const FontSpec& font, std::string_view utf8) {
    std::string key = detail::FontKey(font);
    key += '\x1e';
    key.append(utf8);
    auto it = runs.find(key);
    if (it != runs.end()) return it->second;
    if (runs.size() >= kMaxCachedRuns) runs.clear();
    RunMeasure m;
    text.MeasureRun(font, utf8, &m.advance, &m.ink);
    return runs.emplace(std::move(key), m).first->second;
  }
};

PangoTextMeasurer::PangoTextMeasurer() : impl_(std::make_unique<Impl>()) {}
PangoTextMeasurer::~PangoTextMeasurer() = default;

float PangoTextMeasurer::Advance(const FontSpec& font, std::string_view text) {
  if (text.empty()) return 0;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->Measure(font, text).advance;
}

RectF PangoTextMeasurer::InkBounds(const FontSpec& font, std::string_view text) {
  if (text.empty()) return {};
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->Measure(font, text).ink;
}

FontMetrics PangoTextMeasurer::Metrics(const FontSpec& font) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->text.Metrics(font);
}

SizeF PangoTextMeasurer::MeasureBlock(const FontSpec& font, std::string_view text, float max_width, uint32_t flags) {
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
