#pragma once
// Internal: the glyphs a one-line Pango layout draws, recorded once so that a
// cached run is drawn by Cairo directly, without Pango's renderer. The glyph
// positions are those Pango's Cairo renderer computes, step for step, so the
// pixels are the same.

#include <pango/pangocairo.h>

#include <cstdint>
#include <vector>

namespace zov::canvas::detail {

class GlyphRuns {
 public:
  struct Glyph {
    unsigned long index;
    int32_t dx;  // Pango units from the item's origin: position plus offset
    int32_t dy;  // Pango units, the glyph's vertical offset
  };

  GlyphRuns() = default;
  ~GlyphRuns() { Clear(); }
  GlyphRuns(const GlyphRuns&) = delete;
  GlyphRuns& operator=(const GlyphRuns&) = delete;
  GlyphRuns(GlyphRuns&& other) noexcept { *this = std::move(other); }
  GlyphRuns& operator=(GlyphRuns&& other) noexcept;

  // Records what pango_cairo_show_layout would draw. Leaves the runs not
  // drawable when the layout draws anything but plain glyphs (underlines,
  // boxes for missing glyphs, shapes).
  void Record(PangoLayout* layout);
  void Clear();
  // One item of glyphs in font, shaped elsewhere as Pango would; x, y: the
  // item's origin in Pango units from the layout's top-left.
  void Assign(PangoFont* font, int32_t x, int32_t y, const std::vector<Glyph>& glyphs);

  bool recorded() const { return recorded_; }
  // Plain glyphs only: Draw gives what pango_cairo_show_layout gives.
  bool drawable() const { return recorded_ && drawable_; }
  // Shows the glyphs with the current point (already set) as the layout's top-left.
  void Draw(cairo_t* cr) const;
  size_t glyph_count() const { return glyphs_.size(); }
  // Calls fn(item, scaled_font, glyph_index, x, y) for every glyph, at the
  // positions Draw gives Cairo for origin_x, origin_y (the current point);
  // Draw shows each item's glyphs in one call.
  template <typename Fn>
  void ForEachGlyph(double origin_x, double origin_y, Fn&& fn) const {
    for (size_t item_idx = 0; item_idx < items_.size(); ++item_idx) {
      const Item& item = items_[item_idx];
      const double base_x = BaseOf(origin_x, item.x);
      const double base_y = BaseOf(origin_y, item.y);
      for (uint32_t glyph_idx = 0; glyph_idx < item.glyph_count; ++glyph_idx) {
        const Glyph& glyph = glyphs_[item.first_glyph + glyph_idx];
        fn(item_idx, item.scaled_font, glyph.index, XOf(base_x, glyph), YOf(base_y, glyph));
      }
    }
  }

 private:
  struct Item {
    PangoFont* font;  // a reference: keeps the scaled font alive
    cairo_scaled_font_t* scaled_font;
    int32_t x;  // Pango units from the layout's top-left
    int32_t y;
    uint32_t first_glyph;
    uint32_t glyph_count;
  };
  friend struct GlyphRecorderAccess;

  // The same steps as Pango's Cairo renderer, so the doubles match to the bit.
  static double BaseOf(double origin, int32_t item_offset) {
    return origin + static_cast<double>(item_offset) / PANGO_SCALE;
  }
  static double XOf(double base_x, const Glyph& glyph) {
    return base_x + static_cast<double>(glyph.dx) / PANGO_SCALE;
  }
  static double YOf(double base_y, const Glyph& glyph) {
    return glyph.dy == 0 ? base_y : base_y + static_cast<double>(glyph.dy) / PANGO_SCALE;
  }

  std::vector<Item> items_;
  std::vector<Glyph> glyphs_;
  bool recorded_ = false;
  bool drawable_ = false;
};

}  // namespace zov::canvas::detail
