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

  std::vector<Item> items_;
  std::vector<Glyph> glyphs_;
  bool recorded_ = false;
  bool drawable_ = false;
};

}  // namespace zov::canvas::detail
