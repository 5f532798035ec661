#include "shape_masks.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "cairo_draw.h"
#include "mask_composite.h"
#include "zov/canvas/path.h"

namespace zov::canvas::detail {

namespace {

// A shape larger than this is drawn through Cairo: its mask would cost more
// memory than a frame of buttons is worth.
constexpr int kMaxMaskPixels = 256 * 64;
// Masks kept in all; past it the cache starts again (a UI has a few dozen
// distinct button shapes, far fewer than this holds).
constexpr size_t kMaxBytes = 4u << 20;

template <typename T>
void Mix(size_t& hash, T value) {
  hash ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
}

}  // namespace

size_t ShapeMasks::KeyHash::operator()(const Key& key) const {
  size_t hash = 0;
  for (float v : {key.left, key.top, key.right, key.bottom, key.radii.top_left, key.radii.top_right,
                  key.radii.bottom_right, key.radii.bottom_left, key.stroke_width})
    Mix(hash, v);
  for (float v : {key.clip_rect.left, key.clip_rect.top, key.clip_rect.right, key.clip_rect.bottom,
                  key.clip_radii.top_left, key.clip_radii.top_right, key.clip_radii.bottom_right,
                  key.clip_radii.bottom_left})
    Mix(hash, v);
  Mix(hash, (int(key.clipped) << 12) | (int(key.clip_anti_alias) << 10) | (int(key.style) << 8) |
                (int(key.cap) << 4) | (int(key.join) << 1) | int(key.anti_alias));
  return hash;
}

ShapeMasks& ShapeMasks::Shared() {
  static ShapeMasks* masks = new ShapeMasks();  // never destroyed: used until exit
  return *masks;
}

const ShapeMasks::Mask* ShapeMasks::RoundRect(const RectF& rect, const CornerRadii& radii, const Paint& paint,
                                              const Clip* clip) {
  const Key key{rect.left,
                rect.top,
                rect.right,
                rect.bottom,
                radii,
                paint.stroke_width,
                paint.style,
                paint.cap,
                paint.join,
                paint.anti_alias,
                clip != nullptr,
                clip ? clip->rect : RectF{},
                clip ? clip->radii : CornerRadii{},
                clip && clip->anti_alias};
  if (auto found = masks_.find(key); found != masks_.end()) return &found->second;

  // What the shape can touch: the rectangle, half the stroke (miters of a
  // rectangle reach no further) and a pixel of anti-aliasing.
  const double pad =
      (paint.style == PaintStyle::kFill ? 0.0 : std::max(1.0f, paint.stroke_width) / 2.0) + 1.0;
  Mask mask;
  mask.left = int(std::floor(rect.left - pad));
  mask.top = int(std::floor(rect.top - pad));
  mask.width = int(std::ceil(rect.right + pad)) - mask.left;
  mask.height = int(std::ceil(rect.bottom + pad)) - mask.top;
  if (mask.width <= 0 || mask.height <= 0 || mask.width * mask.height > kMaxMaskPixels) return nullptr;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width, mask.height);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, -mask.left, -mask.top);
  if (clip) {
    Path clip_path;
    clip_path.AddRoundRect(clip->rect, clip->radii);
    cairo_new_path(cr);
    AppendPath(cr, clip_path);
    cairo_set_antialias(cr, clip->anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  Path path;
  path.AddRoundRect(rect, radii);
  FillOrStroke(cr, paint, [&] { AppendPath(cr, path); });
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const bool drawn = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  if (drawn) {
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    mask.bits.resize(size_t(mask.width) * size_t(mask.height) + kMaskSlack);
    for (int y = 0; y < mask.height; ++y)
      std::memcpy(mask.bits.data() + size_t(y) * mask.width, data + ptrdiff_t(y) * stride,
                  size_t(mask.width));
  }
  cairo_surface_destroy(surface);
  if (!drawn) return nullptr;

  if (bytes_ + mask.bits.size() > kMaxBytes) {
    masks_.clear();
    bytes_ = 0;
  }
  bytes_ += mask.bits.size();
  return &masks_.emplace(key, std::move(mask)).first->second;
}

}  // namespace zov::canvas::detail
