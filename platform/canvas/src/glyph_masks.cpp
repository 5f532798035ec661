#include "glyph_masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mask_composite.h"
#include "run_mask.h"

namespace zov::canvas::detail {

namespace {

// A glyph bigger than this is left to Cairo.
constexpr double kMaxExtent = 256;
constexpr int kMargin = 3;

// One glyph drawn alone in an opaque colour onto a cleared 32-bit surface.
struct Probe {
  double fraction;  // added to the glyph's whole-pixel position on both axes
  double red, green;
};
// Green at the whole pixel gives the coverage; red a quarter pixel on must
// give the same coverage at the same pixel, and green three quarters on the
// same one pixel further right and down, or Cairo does not place this glyph
// by whole pixels alone.
constexpr Probe kProbes[] = {{0, 0, 1}, {0.25, 1, 0}, {0.75, 0, 1}};

}  // namespace

GlyphMasks::~GlyphMasks() {
  for (cairo_scaled_font_t* font : fonts_) cairo_scaled_font_destroy(font);
}

void GlyphMasks::Trim() {
  if (bytes_ <= max_bytes_ && masks_.size() < max_glyphs_) return;
  masks_.clear();
  for (cairo_scaled_font_t* font : fonts_) cairo_scaled_font_destroy(font);
  fonts_.clear();
  bytes_ = 0;
}

const GlyphMasks::Mask* GlyphMasks::Find(cairo_scaled_font_t* font, unsigned long index, bool may_build) {
  const Key key{font, index};
  if (auto found = masks_.find(key); found != masks_.end())
    return found->second.usable ? &found->second : nullptr;
  if (!may_build || bytes_ > max_bytes_ || masks_.size() >= max_glyphs_) return nullptr;
  if (std::find(fonts_.begin(), fonts_.end(), font) == fonts_.end())
    fonts_.push_back(cairo_scaled_font_reference(font));
  Mask& mask = masks_.emplace(key, Build(font, index)).first->second;
  bytes_ += mask.bits.size() + sizeof(Mask);
  return mask.usable ? &mask : nullptr;
}

GlyphMasks::Way GlyphMasks::WayOf(const Placed* glyphs, size_t count) {
  if (count <= 1) return Way::kOneByOne;
  // Cairo tests each glyph's ink box against the bounding box of those before
  // it, in 1/256 pixel, at the rounded or the exact positions; an empty glyph
  // may or may not widen that box. Each reading must give one clear answer.
  constexpr double kNear = 1.0 / 64;
  // 1: a >= b clearly above, 0: clearly not above, -1: too close.
  auto above = [](double a, double b) { return a >= b + kNear ? 1 : a <= b - kNear ? 0 : -1; };
  auto overlap = [&](bool rounded, bool points) {
    double box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;
    bool any = false;
    for (size_t idx = 0; idx < count; ++idx) {
      const Placed& glyph = glyphs[idx];
      const double x = rounded ? glyph.x : glyph.exact_x;
      const double y = rounded ? glyph.y : glyph.exact_y;
      double left = x, top = y, right = x, bottom = y;
      if (glyph.mask->inks_box) {
        left += glyph.mask->ink_left;
        top += glyph.mask->ink_top;
        right += glyph.mask->ink_right;
        bottom += glyph.mask->ink_bottom;
        if (any) {
          const int tests[] = {above(right, box_left), above(box_right, left), above(bottom, box_top),
                               above(box_bottom, top)};
          if (std::all_of(std::begin(tests), std::end(tests), [](int t) { return t == 1; })) return 1;
          if (std::none_of(std::begin(tests), std::end(tests), [](int t) { return t == 0; })) return -1;
        }
      } else if (!points) {
        continue;
      }
      if (!any) {
        box_left = left, box_top = top, box_right = right, box_bottom = bottom;
        any = true;
      } else {
        box_left = std::min(box_left, left), box_top = std::min(box_top, top);
        box_right = std::max(box_right, right), box_bottom = std::max(box_bottom, bottom);
      }
    }
    return 0;
  };
  const bool empties =
      std::any_of(glyphs, glyphs + count, [](const Placed& glyph) { return !glyph.mask->inks_box; });
  const int first = overlap(true, true);
  if (overlap(false, true) != first) return Way::kUnknown;
  if (empties && (overlap(true, false) != first || overlap(false, false) != first)) return Way::kUnknown;
  return first == 1 ? Way::kAdded : first == 0 ? Way::kOneByOne : Way::kUnknown;
}

GlyphMasks::Mask GlyphMasks::Build(cairo_scaled_font_t* font, unsigned long index) {
  Mask mask;
  cairo_glyph_t glyph{index, 0, 0};
  cairo_text_extents_t ink;
  cairo_scaled_font_glyph_extents(font, &glyph, 1, &ink);
  if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return mask;
  mask.ink_left = ink.x_bearing;
  mask.ink_top = ink.y_bearing;
  mask.ink_right = ink.x_bearing + ink.width;
  mask.ink_bottom = ink.y_bearing + ink.height;
  mask.inks_box = ink.width > 0 && ink.height > 0;
  if (!(std::fabs(ink.x_bearing) < kMaxExtent && std::fabs(ink.y_bearing) < kMaxExtent &&
        ink.width < kMaxExtent && ink.height < kMaxExtent))
    return mask;
  // The rendered area around the glyph's pixel (origin_x, origin_y), with room
  // for the probe one pixel on.
  const int left = int(std::floor(ink.x_bearing)) - kMargin;
  const int top = int(std::floor(ink.y_bearing)) - kMargin;
  const int width = int(std::ceil(ink.x_bearing + ink.width)) + kMargin + 1 - left;
  const int height = int(std::ceil(ink.y_bearing + ink.height)) + kMargin + 1 - top;
  const int origin_x = -left;
  const int origin_y = -top;

  std::vector<uint8_t> coverage(size_t(width) * size_t(height), 0);
  bool usable = true;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_scaled_font(cr, font);
  for (const Probe& probe : kProbes) {
    if (!usable) break;
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, probe.red, probe.green, 0);
    glyph.x = origin_x + probe.fraction;
    glyph.y = origin_y + probe.fraction;
    cairo_show_glyphs(cr, &glyph, 1);
    cairo_surface_flush(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      usable = false;
      break;
    }
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int shift = GlyphPixel(origin_x + probe.fraction) - origin_x;  // the same on both axes
    for (int y = 0; y < height && usable; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
      for (int x = 0; x < width; ++x) {
        const uint32_t pixel = row[x];
        const uint32_t alpha = pixel >> 24;
        const uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
        // Nothing but the probe's colour at the glyph's coverage.
        const bool plain =
            blue == 0 && (probe.red != 0 ? red == alpha && green == 0 : green == alpha && red == 0);
        const int from_x = x - shift, from_y = y - shift;
        const bool inside = from_x >= 0 && from_x < width && from_y >= 0 && from_y < height;
        if (!plain || (alpha != 0 && !inside)) {
          usable = false;
          break;
        }
        if (!inside) continue;
        uint8_t& kept = coverage[size_t(from_y) * width + from_x];
        if (probe.fraction == 0)
          kept = uint8_t(alpha);
        else if (kept != alpha)
          usable = false;
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!usable) return mask;

  // Ink at the edge of what was rendered may have been cut.
  int ink_left = width, ink_top = height, ink_right = 0, ink_bottom = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (coverage[size_t(y) * width + x] == 0) continue;
      if (x == 0 || y == 0 || x >= width - 2 || y >= height - 2) return mask;
      ink_left = std::min(ink_left, x);
      ink_right = std::max(ink_right, x + 1);
      ink_top = std::min(ink_top, y);
      ink_bottom = std::max(ink_bottom, y + 1);
    }
  }
  mask.usable = true;
  if (ink_right <= ink_left) return mask;  // inks nothing
  mask.left = ink_left - origin_x;
  mask.top = ink_top - origin_y;
  mask.width = ink_right - ink_left;
  mask.height = ink_bottom - ink_top;
  mask.bits.resize(size_t(mask.width) * size_t(mask.height) + kMaskSlack);
  for (int y = 0; y < mask.height; ++y) {
    std::memcpy(mask.bits.data() + size_t(y) * mask.width,
                coverage.data() + size_t(ink_top + y) * width + ink_left, size_t(mask.width));
  }
  return mask;
}

}  // namespace zov::canvas::detail
