#include "run_mask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mask_composite.h"

namespace zov::canvas::detail {

namespace {

// Pixels rendered to build one placement: bigger runs are left to Cairo.
constexpr size_t kMaxArea = 256 * 1024;
constexpr int kMaxLayers = 4;

bool SamePlacement(const std::vector<int32_t>& offsets, const std::vector<int32_t>& pixels) {
  if (offsets.size() != pixels.size() || pixels.empty()) return false;
  for (size_t idx = 0; idx < pixels.size(); idx += 2) {
    if (offsets[idx] != pixels[idx] - pixels[0] || offsets[idx + 1] != pixels[idx + 1] - pixels[1])
      return false;
  }
  return true;
}

// Cairo's fixed-point form of a position (1/256 pixel, halves to even),
// from the first glyph's pixel.
int32_t FixedOffset(double position, int32_t first_pixel) {
  constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to a whole number
  return int32_t(((position - first_pixel) * 256.0 + kMagic) - kMagic);
}

bool SameFixed(const std::vector<int32_t>& fixed, const std::vector<double>& positions,
               const std::vector<int32_t>& pixels) {
  if (fixed.empty()) return true;
  for (size_t idx = 0; idx < positions.size(); ++idx) {
    if (fixed[idx] != FixedOffset(positions[idx], pixels[idx % 2])) return false;
  }
  return true;
}

// One glyph's coverage on the scratch grid.
// Pixels of the scratch grid, right and bottom exclusive.
struct Box {
  int left = INT32_MAX;
  int top = INT32_MAX;
  int right = INT32_MIN;
  int bottom = INT32_MIN;
  void Add(const Box& o) {
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
  }
  template <typename Fn>
  void ForEachPixel(int width, Fn&& fn) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) fn(size_t(y) * width + x);
    }
  }
};

// One glyph's coverage, or an item's glyphs added, on the scratch grid.
struct Coverage {
  size_t item;
  std::vector<uint8_t> pixels;  // the whole scratch grid
  Box box;                      // where it inks
};

// White at an alpha onto grey (0: cleared). Which way Cairo composited an
// item shows in the pixels its glyphs share; different probes tell apart
// different coverages.
struct Probe {
  uint32_t grey;
  uint32_t alpha;  // Cairo's byte for alpha / 255.0
};
constexpr Probe kProbes[] = {{0, 128}, {128, 255}, {128, 128}};

// The channel a probe leaves: alpha onto a cleared surface, red onto grey.
uint32_t ProbeChannel(const Probe& probe, uint32_t pixel) {
  return probe.grey == 0 ? pixel >> 24 : (pixel >> 16) & 0xFF;
}

// The rendered area: every glyph's ink box around its pixel, with a margin.
struct Area {
  int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_y = INT32_MAX, max_y = INT32_MIN;
  size_t items = 0;
  int width = 0;
  int height = 0;
  size_t pixels = 0;
};

Area MeasureArea(const GlyphRuns& glyphs, const std::vector<int32_t>& pixels) {
  constexpr int kMargin = 3;
  Area area;
  size_t glyph_idx = 0;
  glyphs.ForEachGlyph(0, 0, [&](size_t item, cairo_scaled_font_t* font, unsigned long index, double, double) {
    cairo_glyph_t glyph{index, 0, 0};
    cairo_text_extents_t ink;
    cairo_scaled_font_glyph_extents(font, &glyph, 1, &ink);
    const double limit = 4096;  // a glyph this big is left to Cairo
    const double lo_x = std::clamp(ink.x_bearing, -limit, limit);
    const double lo_y = std::clamp(ink.y_bearing, -limit, limit);
    const double hi_x = std::clamp(ink.x_bearing + ink.width, -limit, limit);
    const double hi_y = std::clamp(ink.y_bearing + ink.height, -limit, limit);
    const int32_t px = pixels[2 * glyph_idx], py = pixels[2 * glyph_idx + 1];
    ++glyph_idx;
    area.min_x = std::min(area.min_x, px + int32_t(std::floor(lo_x)) - kMargin);
    area.max_x = std::max(area.max_x, px + int32_t(std::ceil(hi_x)) + kMargin);
    area.min_y = std::min(area.min_y, py + int32_t(std::floor(lo_y)) - kMargin);
    area.max_y = std::max(area.max_y, py + int32_t(std::ceil(hi_y)) + kMargin);
    area.items = item + 1;
  });
  area.width = area.max_x - area.min_x;
  area.height = area.max_y - area.min_y;
  area.pixels = size_t(area.width) * size_t(area.height);
  return area;
}

// Each glyph alone onto a cleared a8 surface, as Cairo composites it; its
// scratch position has the real one's fraction, so Cairo rounds it alike.
// Fills the scratch positions in Draw's order whatever happens; false when a
// coverage cannot be trusted.
bool RenderCoverages(const GlyphRuns& glyphs, const std::vector<double>& positions, const Area& area,
                     std::vector<Coverage>& coverages, std::vector<cairo_glyph_t>& shown) {
  const int width = area.width, height = area.height;
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(scratch);
  cairo_set_source_rgb(cr, 0, 0, 0);
  uint8_t* data = cairo_image_surface_get_data(scratch);
  const int stride = cairo_image_surface_get_stride(scratch);
  bool usable = cairo_status(cr) == CAIRO_STATUS_SUCCESS && data != nullptr;
  size_t glyph_idx = 0;
  glyphs.ForEachGlyph(0, 0, [&](size_t item, cairo_scaled_font_t* font, unsigned long index, double, double) {
    const size_t at = 2 * glyph_idx++;
    shown.push_back({index, positions[at] - area.min_x, positions[at + 1] - area.min_y});
    if (!usable) return;
    cairo_surface_flush(scratch);
    std::memset(data, 0, size_t(stride) * height);
    cairo_surface_mark_dirty(scratch);
    cairo_set_scaled_font(cr, font);
    cairo_show_glyphs(cr, &shown.back(), 1);
    cairo_surface_flush(scratch);
    Coverage coverage{item, std::vector<uint8_t>(area.pixels), {}};
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = data + size_t(y) * stride;
      std::memcpy(coverage.pixels.data() + size_t(y) * width, row, width);
      uint8_t any = 0;
      for (int x = 0; x < width; ++x) any |= row[x];
      if (any != 0) {
        int first = 0, last = width - 1;
        while (row[first] == 0) ++first;
        while (row[last] == 0) --last;
        coverage.box.Add({first, y, last + 1, y + 1});
      }
      const bool edge = y == 0 || y == height - 1;
      // Ink at the edge of what was rendered may have been cut.
      if ((edge && std::any_of(row, row + width, [](uint8_t v) { return v != 0; })) || row[0] != 0 ||
          row[width - 1] != 0)
        usable = false;
    }
    coverages.push_back(std::move(coverage));
  });
  usable = usable && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return usable;
}

// One item's glyphs with the sum of their coverages and how many ink each pixel (up to 2).
struct ItemInk {
  std::vector<const Coverage*> own;
  std::vector<uint8_t> sum;
  std::vector<uint8_t> inks;
  Box box;
  std::vector<size_t> shared_pixels;
};

ItemInk InkOfItem(const std::vector<Coverage>& coverages, size_t item, const Area& area) {
  ItemInk ink;
  for (const Coverage& coverage : coverages) {
    if (coverage.item == item) ink.own.push_back(&coverage);
  }
  ink.sum.assign(area.pixels, 0);
  ink.inks.assign(area.pixels, 0);
  for (const Coverage* coverage : ink.own) {
    ink.box.Add(coverage->box);
    coverage->box.ForEachPixel(area.width, [&](size_t p) {
      const uint32_t m = coverage->pixels[p];
      if (m == 0) return;
      ink.inks[p] = uint8_t(std::min(2, ink.inks[p] + 1));
      ink.sum[p] = uint8_t(std::min<uint32_t>(255, ink.sum[p] + m));
    });
  }
  ink.box.ForEachPixel(area.width, [&](size_t p) {
    if (ink.inks[p] > 1) ink.shared_pixels.push_back(p);
  });
  return ink;
}

// How Cairo composites an item whose glyphs share pixels.
struct ItemWay {
  bool usable = true;
  bool added = false;  // as one mask of the glyphs added, else glyph after glyph
};

// Draws the item as Cairo does under each probe and sees which way matches.
// Where one glyph inks a pixel both ways give the same; where two do they
// may differ.
ItemWay ProbeItem(const GlyphRuns& glyphs, const std::vector<cairo_glyph_t>& shown, size_t item,
                  const Area& area, const ItemInk& ink) {
  const int width = area.width, height = area.height;
  bool usable = true;
  bool single_match = true, matches_added = true, matches_one_by_one = true, told_apart = false;
  std::vector<cairo_glyph_t> item_glyphs;
  cairo_scaled_font_t* item_font = nullptr;
  size_t glyph_idx = 0;
  glyphs.ForEachGlyph(0, 0, [&](size_t of, cairo_scaled_font_t* font, unsigned long, double, double) {
    if (of == item) {
      item_font = font;
      item_glyphs.push_back(shown[glyph_idx]);
    }
    ++glyph_idx;
  });
  for (const Probe& probe : kProbes) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    if (probe.grey != 0) {
      cairo_set_source_rgb(cr, probe.grey / 255.0, probe.grey / 255.0, probe.grey / 255.0);
      cairo_paint(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, probe.alpha / 255.0);
    cairo_set_scaled_font(cr, item_font);
    cairo_show_glyphs(cr, item_glyphs.data(), int(item_glyphs.size()));
    cairo_surface_flush(target);
    usable = usable && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    const uint8_t* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    auto drawn_at = [&](size_t p) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + (p / width) * stride);
      return ProbeChannel(probe, row[p % width]);
    };
    auto added_at = [&](size_t p) {
      const uint32_t in = MulUn8(probe.alpha, ink.sum[p]);
      return in + MulUn8(probe.grey, 255 - in);
    };
    for (size_t p = 0; p < area.pixels && usable; ++p) {
      if (ink.inks[p] < 2) single_match = single_match && drawn_at(p) == added_at(p);
    }
    for (size_t p : ink.shared_pixels) {
      uint32_t one_by_one = probe.grey;
      for (const Coverage* coverage : ink.own) {
        const uint32_t glyph_in = MulUn8(probe.alpha, coverage->pixels[p]);
        one_by_one = glyph_in + MulUn8(one_by_one, 255 - glyph_in);
      }
      const uint32_t drawn = drawn_at(p), as_added = added_at(p);
      matches_added = matches_added && drawn == as_added;
      matches_one_by_one = matches_one_by_one && drawn == one_by_one;
      told_apart = told_apart || as_added != one_by_one;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
  }
  return {usable && single_match && told_apart && (matches_added != matches_one_by_one), matches_added};
}

// Each unit goes to the layer after the last one already inked where it
// inks; units of one layer never share a pixel, so a layer is their sum.
// Empty when a unit would need more layers than are kept.
std::vector<std::vector<uint8_t>> StackLayers(const std::vector<Coverage>& units, const Area& area,
                                              bool& usable) {
  std::vector<std::vector<uint8_t>> layers;
  std::vector<int8_t> top_layer(area.pixels, -1);
  for (const Coverage& unit : units) {
    int layer = 0;
    unit.box.ForEachPixel(area.width, [&](size_t p) {
      if (unit.pixels[p] != 0) layer = std::max(layer, top_layer[p] + 1);
    });
    if (layer >= kMaxLayers) {
      usable = false;
      break;
    }
    if (size_t(layer) >= layers.size()) layers.emplace_back(area.pixels, 0);
    unit.box.ForEachPixel(area.width, [&](size_t p) {
      if (unit.pixels[p] == 0) return;
      layers[layer][p] = unit.pixels[p];
      top_layer[p] = int8_t(layer);
    });
  }
  return layers;
}

// A layer cut to where it inks, its rows padded to whole words, placed from the first glyph's pixel.
void AddCroppedLayer(const std::vector<uint8_t>& sum, const Area& area, const std::vector<int32_t>& pixels,
                     RunMasks::Mask& mask) {
  const int width = area.width, height = area.height;
  int left = width, top = height, right = 0, bottom = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (sum[size_t(y) * width + x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right <= left) return;
  RunMasks::Layer layer;
  layer.width = right - left;
  layer.height = bottom - top;
  layer.left = left + area.min_x - pixels[0];
  layer.top = top + area.min_y - pixels[1];
  const int words = (layer.width + 3) / 4;
  layer.bits.assign(size_t(words) * layer.height + kMaskSlack / 4, 0);
  auto* bytes = reinterpret_cast<uint8_t*>(layer.bits.data());
  for (int y = 0; y < layer.height; ++y) {
    std::memcpy(bytes + size_t(y) * words * 4, sum.data() + size_t(top + y) * width + left, layer.width);
  }
  layer.stride = words * 4;
  mask.layers.push_back(std::move(layer));
}

size_t MaskBytes(const RunMasks::Mask& m) {
  size_t bytes = (m.offsets.size() + m.fixed.size()) * sizeof(int32_t);
  for (const RunMasks::Layer& layer : m.layers) bytes += layer.bits.size() * sizeof(uint32_t);
  return bytes;
}

}  // namespace

const RunMasks::Mask* RunMasks::Find(const std::vector<double>& positions,
                                     const std::vector<int32_t>& pixels) const {
  for (const Mask& mask : masks_) {
    if (SamePlacement(mask.offsets, pixels) && SameFixed(mask.fixed, positions, pixels)) return &mask;
  }
  return nullptr;
}

const RunMasks::Mask* RunMasks::Build(const GlyphRuns& glyphs, const std::vector<double>& positions,
                                      const std::vector<int32_t>& pixels) {
  if (builds_ >= kBuilds || pixels.empty()) return nullptr;
  ++builds_;
  Mask mask;
  mask.offsets.resize(pixels.size());
  for (size_t idx = 0; idx < pixels.size(); idx += 2) {
    mask.offsets[idx] = pixels[idx] - pixels[0];
    mask.offsets[idx + 1] = pixels[idx + 1] - pixels[1];
  }
  const Area area = MeasureArea(glyphs, pixels);
  bool usable = area.width > 0 && area.height > 0 && area.pixels <= kMaxArea && glyphs.glyph_count() <= 256;

  std::vector<Coverage> coverages;
  std::vector<cairo_glyph_t> shown;  // scratch positions, in Draw's order
  if (usable) usable = RenderCoverages(glyphs, positions, area, coverages, shown);

  // The units Cairo composites one after another: a glyph, or an item's
  // glyphs added into one mask where Cairo is seen to do that.
  std::vector<Coverage> units;
  for (size_t item = 0; usable && item < area.items; ++item) {
    ItemInk ink = InkOfItem(coverages, item, area);
    bool added = false;
    if (!ink.shared_pixels.empty()) {
      if (mask.fixed.empty()) {
        for (size_t idx = 0; idx < positions.size(); ++idx)
          mask.fixed.push_back(FixedOffset(positions[idx], pixels[idx % 2]));
      }
      const ItemWay way = ProbeItem(glyphs, shown, item, area, ink);
      usable = way.usable;
      added = way.added;
    }
    if (added) {
      units.push_back({item, std::move(ink.sum), ink.box});
    } else {
      for (const Coverage* coverage : ink.own) units.push_back(*coverage);
    }
  }

  std::vector<std::vector<uint8_t>> layers;
  if (usable) layers = StackLayers(units, area, usable);
  if (usable) {
    mask.usable = true;
    for (const std::vector<uint8_t>& sum : layers) AddCroppedLayer(sum, area, pixels, mask);
  }
  if (masks_.size() >= kPlacements) {
    bytes_ -= MaskBytes(masks_.front());
    masks_.erase(masks_.begin());
  }
  bytes_ += MaskBytes(mask);
  masks_.push_back(std::move(mask));
  return &masks_.back();
}

}  // namespace zov::canvas::detail
