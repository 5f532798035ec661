#include "chart_raster.h"

#include <algorithm>
#include <cmath>

namespace quorvel::chart {

ChartRaster::ChartRaster(zov::canvas::Canvas& canvas) : surface_(&canvas.surface()) {
  pixels_ = surface_->data();  // flushes pending drawing first
  stride_ = surface_->stride_bytes();
  const auto t = canvas.Translation();
  tx_ = t.x;
  ty_ = t.y;
  const auto clip = canvas.ClipBounds();
  clip_left_ = std::max(0, static_cast<int>(std::floor(clip.left + tx_)));
  clip_top_ = std::max(0, static_cast<int>(std::floor(clip.top + ty_)));
  clip_right_ = std::min(surface_->width(), static_cast<int>(std::ceil(clip.right + tx_)));
  clip_bottom_ = std::min(surface_->height(), static_cast<int>(std::ceil(clip.bottom + ty_)));
}

ChartRaster::~ChartRaster() {
  if (pixels_ != nullptr) surface_->MarkDirty();
}

void ChartRaster::SetColor(uint32_t color) {
  color_ = color;
  alpha_ = static_cast<float>(color >> 24);
}

namespace {
inline uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }
}  // namespace

inline void ChartRaster::Blend(int x, int y, float coverage) {
  if (coverage <= 0) return;
  BlendAlpha(x, y, static_cast<uint32_t>(alpha_ * std::min(coverage, 1.0f) + 0.5f));
}

inline void ChartRaster::BlendAlpha(int x, int y, uint32_t a) {
  if (a == 0 || static_cast<unsigned>(x - clip_left_) >= static_cast<unsigned>(clip_right_ - clip_left_) ||
      static_cast<unsigned>(y - clip_top_) >= static_cast<unsigned>(clip_bottom_ - clip_top_)) {
    return;
  }
  auto* p = reinterpret_cast<uint32_t*>(pixels_ + y * stride_) + x;
  const uint32_t d = *p, keep = 255 - a;
  const uint32_t out_a = a + Div255(((d >> 24) & 0xFF) * keep);
  const uint32_t out_r = Div255(((color_ >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * keep);
  const uint32_t out_g = Div255(((color_ >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * keep);
  const uint32_t out_b = Div255((color_ & 0xFF) * a + (d & 0xFF) * keep);
  *p = (out_a << 24) | (out_r << 16) | (out_g << 8) | out_b;
}

// One segment by the classic two-pixel coverage walk along its major axis;
// pixel centres sit at +0.5 as in the general rasteriser.
void ChartRaster::Segment(float x0, float y0, float x1, float y1, float weight, bool last) {
  x0 += tx_ - 0.5f, x1 += tx_ - 0.5f, y0 += ty_ - 0.5f, y1 += ty_ - 0.5f;
  const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
  if (steep) std::swap(x0, y0), std::swap(x1, y1);
  if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
  const float dx = x1 - x0;
  const float gradient = dx < 1e-6f ? 0 : (y1 - y0) / dx;
  // A slanted line crosses more rows per column: keep its visible weight.
  const float w = weight * std::sqrt(1 + gradient * gradient);
  const int start = static_cast<int>(std::floor(x0 + 0.5f));
  const int end = static_cast<int>(std::floor(x1 + 0.5f)) - (last ? 0 : 1);
  const float a = alpha_ * w;
  const float step = std::sqrt(1 + gradient * gradient);
  for (int x = start; x <= end; ++x) {
    if (!DashOn(step)) continue;
    const float y = y0 + gradient * (static_cast<float>(x) - x0);
    const float fy = std::floor(y);
    const float frac = y - fy;
    const int iy = static_cast<int>(fy);
    if (w <= 1.0f) {
      const auto a1 = static_cast<uint32_t>(a * frac + 0.5f), a0 = static_cast<uint32_t>(a + 0.5f) - a1;
      if (steep) {
        BlendAlpha(iy, x, a0);
        BlendAlpha(iy + 1, x, a1);
      } else {
        BlendAlpha(x, iy, a0);
        BlendAlpha(x, iy + 1, a1);
      }
    } else {
      // Wider than a pixel: a solid core with soft edges.
      const float top = y + 0.5f - w / 2, bottom = y + 0.5f + w / 2;
      for (int row = static_cast<int>(std::floor(top)); row < static_cast<int>(std::ceil(bottom)); ++row) {
        const float cover = std::min<float>(bottom, row + 1) - std::max<float>(top, row);
        steep ? Blend(row, x, cover) : Blend(x, row, cover);
      }
    }
  }
}

// Walks the dash pattern by one pixel step; true while the pattern is on.
bool ChartRaster::DashOn(float step) {
  if (dash_.size() < 2) return true;
  const bool on = dash_index_ % 2 == 0;
  dash_left_ -= step;
  while (dash_left_ <= 0) {
    dash_index_ = (dash_index_ + 1) % dash_.size();
    dash_left_ += std::max(dash_[dash_index_], 0.5f);
  }
  return on;
}

void ChartRaster::Polyline(std::span<const zov::canvas::PointF> points, uint32_t color, float width,
                           std::span<const float> dash) {
  if (pixels_ == nullptr || points.size() < 2) return;
  SetColor(color);
  dash_ = dash;
  dash_index_ = 0;
  dash_left_ = dash.size() >= 2 ? std::max(dash[0], 0.5f) : 0;
  for (size_t i = 1; i < points.size(); ++i) {
    Segment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, width, i + 1 == points.size());
  }
}

void ChartRaster::FillDisc(float cx, float cy, float radius, uint32_t color) {
  if (pixels_ == nullptr) return;
  SetColor(color);
  cx += tx_, cy += ty_;
  const float inner = std::max(0.0f, radius - 0.5f), outer2 = (radius + 0.5f) * (radius + 0.5f), inner2 = inner * inner;
  for (int y = static_cast<int>(std::floor(cy - radius - 1)); y <= static_cast<int>(std::ceil(cy + radius)); ++y) {
    for (int x = static_cast<int>(std::floor(cx - radius - 1)); x <= static_cast<int>(std::ceil(cx + radius)); ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d2 = dx * dx + dy * dy;
      if (d2 >= outer2) continue;
      Blend(x, y, d2 <= inner2 ? 1.0f : std::clamp(radius + 0.5f - std::sqrt(d2), 0.0f, 1.0f));
    }
  }
}

void ChartRaster::StrokeRing(float cx, float cy, float radius, uint32_t color) {
  if (pixels_ == nullptr) return;
  SetColor(color);
  cx += tx_, cy += ty_;
  const float ring_out2 = (radius + 1) * (radius + 1), ring_in = std::max(0.0f, radius - 1), ring_in2 = ring_in * ring_in;
  for (int y = static_cast<int>(std::floor(cy - radius - 2)); y <= static_cast<int>(std::ceil(cy + radius + 1)); ++y) {
    for (int x = static_cast<int>(std::floor(cx - radius - 2)); x <= static_cast<int>(std::ceil(cx + radius + 1)); ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d2 = dx * dx + dy * dy;
      if (d2 >= ring_out2 || d2 <= ring_in2) continue;
      Blend(x, y, std::clamp(1.0f - std::fabs(std::sqrt(d2) - radius), 0.0f, 1.0f));
    }
  }
}

void ChartRaster::FillStrip(float x0, float upper0, float lower0, float x1, float upper1, float lower1, uint32_t color) {
  if (pixels_ == nullptr || !(x1 > x0)) return;
  SetColor(color);
  x0 += tx_, x1 += tx_;
  upper0 += ty_, upper1 += ty_, lower0 += ty_, lower1 += ty_;
  for (int x = static_cast<int>(std::lround(x0)); x < static_cast<int>(std::lround(x1)); ++x) {
    const float t = (x + 0.5f - x0) / (x1 - x0);
    float top = upper0 + (upper1 - upper0) * t, bottom = lower0 + (lower1 - lower0) * t;
    if (top > bottom) std::swap(top, bottom);
    const int first = static_cast<int>(std::floor(top)), past = static_cast<int>(std::ceil(bottom));
    for (int y = first; y < past; ++y) {
      Blend(x, y, std::min<float>(bottom, y + 1) - std::max<float>(top, y));
    }
  }
}

}  // namespace quorvel::chart
