/*
 * Runs a Pango layout through a PangoRenderer subclass that stores glyphs instead of painting,
 * then replays them with cairo_show_glyphs. Record points a short-lived recorder at the GlyphRuns,
 * and Pango calls back into hooks that either append an item or clear drawable_. Items share one
 * glyph vector, each naming its own index range, and each owns a reference to its font. Draw does
 * not look at drawable_, and a refused layout may keep items stored before the refusal, so callers
 * check drawable() first.
 */
#include "glyph_runs.h"

#include <utility>

namespace zov::canvas::detail {

// A Pango renderer that keeps the glyph items a layout hands it instead of
// drawing them; anything else it is asked to draw makes the record unusable.
struct GlyphRecorderAccess {
  static void AddItem(GlyphRuns& runs, PangoFont* font, PangoGlyphString* glyphs, int x, int y) {
    // A refusal is final for the current recording: later items are dropped, and only a fresh
    // Record or Assign can make the runs drawable again.
    if (!runs.drawable_) return;
    auto* cairo_font = PANGO_IS_CAIRO_FONT(font) ? PANGO_CAIRO_FONT(font) : nullptr;
    cairo_scaled_font_t* scaled = cairo_font ? pango_cairo_font_get_scaled_font(cairo_font) : nullptr;
    if (scaled == nullptr || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
      runs.drawable_ = false;  // Pango draws boxes for a font it cannot install
      return;
    }
    GlyphRuns::Item item{
        PANGO_FONT(g_object_ref(font)), scaled, x, y, static_cast<uint32_t>(runs.glyphs_.size()), 0};
    int x_position = 0;
    for (int glyph_idx = 0; glyph_idx < glyphs->num_glyphs; ++glyph_idx) {
      const PangoGlyphInfo& info = glyphs->glyphs[glyph_idx];
      if (info.glyph != PANGO_GLYPH_EMPTY) {
        if (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
          // Pango draws a hex box for a missing glyph, nothing for a missing space.
          if (info.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) runs.drawable_ = false;
        } else {
          runs.glyphs_.push_back({info.glyph, x_position + info.geometry.x_offset, info.geometry.y_offset});
        }
      }
      // Skipped glyphs advance the pen too, so those after them keep their place. With widths of
      // 10240 and an x_offset of 512 on the second glyph, dx is 0, then 10752 (10.5 pixels).
      x_position += info.geometry.width;
    }
    // Counted from the vector's growth, not num_glyphs, because empty and unknown glyphs are not
    // stored; it can be 0.
    item.glyph_count = static_cast<uint32_t>(runs.glyphs_.size()) - item.first_glyph;
    runs.items_.push_back(item);
  }
  static void Refuse(GlyphRuns& runs) { runs.drawable_ = false; }
};

namespace {

// parent must stay the first member: GObject hands out a PangoRenderer pointer, which RunsOf casts
// back to this struct. runs is borrowed.
struct GlyphRecorder {
  PangoRenderer parent;
  GlyphRuns* runs;
};
struct GlyphRecorderClass {
  PangoRendererClass parent_class;
};

GType GlyphRecorderType();

GlyphRuns& RunsOf(PangoRenderer* renderer) {
  return *reinterpret_cast<GlyphRecorder*>(renderer)->runs;
}

void RecordGlyphs(PangoRenderer* renderer, PangoFont* font, PangoGlyphString* glyphs, int x, int y) {
  GlyphRecorderAccess::AddItem(RunsOf(renderer), font, glyphs, x, y);
}

void RefuseRectangle(PangoRenderer* renderer, PangoRenderPart, int, int, int, int) {
  GlyphRecorderAccess::Refuse(RunsOf(renderer));
}

void RefuseErrorUnderline(PangoRenderer* renderer, int, int, int, int) {
  GlyphRecorderAccess::Refuse(RunsOf(renderer));
}

void RefuseShape(PangoRenderer* renderer, PangoAttrShape*, int, int) {
  GlyphRecorderAccess::Refuse(RunsOf(renderer));
}

void RefuseTrapezoid(PangoRenderer* renderer, PangoRenderPart, double, double, double, double, double,
                     double) {
  GlyphRecorderAccess::Refuse(RunsOf(renderer));
}

void GlyphRecorderClassInit(gpointer klass, gpointer) {
  auto* renderer_class = static_cast<PangoRendererClass*>(klass);
  renderer_class->draw_glyphs = RecordGlyphs;
  renderer_class->draw_rectangle = RefuseRectangle;
  renderer_class->draw_error_underline = RefuseErrorUnderline;
  renderer_class->draw_shape = RefuseShape;
  renderer_class->draw_trapezoid = RefuseTrapezoid;
}

GType GlyphRecorderType() {
  // A GType name can be registered only once per process; the local static ensures that, even with
  // several threads.
  static const GType type =
      g_type_register_static_simple(PANGO_TYPE_RENDERER, "ZovCanvasGlyphRecorder", sizeof(GlyphRecorderClass),
                                    GlyphRecorderClassInit, sizeof(GlyphRecorder), nullptr, GTypeFlags(0));
  return type;
}

}  // namespace

// Font references travel with the items, without a ref or unref. The source is emptied so its
// destructor cannot release them again, and the self-check keeps Clear from wiping the very runs
// being moved.
GlyphRuns& GlyphRuns::operator=(GlyphRuns&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  items_ = std::move(other.items_);
  glyphs_ = std::move(other.glyphs_);
  recorded_ = std::exchange(other.recorded_, false);
  drawable_ = std::exchange(other.drawable_, false);
  other.items_.clear();
  other.glyphs_.clear();
  return *this;
}

void GlyphRuns::Clear() {
  for (const Item& item : items_) g_object_unref(item.font);
  items_.clear();
  glyphs_.clear();
  recorded_ = false;
  drawable_ = false;
}

// The caller must hold its own reference to font, since Clear may drop the one these runs held.
// With an unusable font the runs end up recorded but not drawable, without items.
void GlyphRuns::Assign(PangoFont* font, int32_t x, int32_t y, const std::vector<Glyph>& glyphs) {
  Clear();
  recorded_ = true;
  cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
  drawable_ = scaled != nullptr && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS;
  if (!drawable_) return;
  glyphs_ = glyphs;
  items_.push_back({PANGO_FONT(g_object_ref(font)), scaled, x, y, 0, static_cast<uint32_t>(glyphs_.size())});
}

void GlyphRuns::Record(PangoLayout* layout) {
  Clear();
  recorded_ = true;
  // Starts true because the hooks only ever lower it; a layout with no glyphs therefore stays
  // drawable.
  drawable_ = true;
  auto* recorder = static_cast<GlyphRecorder*>(g_object_new(GlyphRecorderType(), nullptr));
  recorder->runs = this;
  // Drawn at 0, 0 so stored positions are relative to the layout and can be replayed at any
  // origin.
  pango_renderer_draw_layout(&recorder->parent, layout, 0, 0);
  g_object_unref(recorder);
}

void GlyphRuns::Draw(cairo_t* cr) const {
  double origin_x = 0;
  double origin_y = 0;
  // What Pango's renderer takes as the origin: the current point as Cairo stores it.
  cairo_get_current_point(cr, &origin_x, &origin_y);
  constexpr size_t kStackGlyphs = 64;
  cairo_glyph_t stack[kStackGlyphs];
  std::vector<cairo_glyph_t> heap;
  for (const Item& item : items_) {
    if (item.glyph_count == 0) continue;
    cairo_glyph_t* out = stack;
    if (item.glyph_count > kStackGlyphs) {
      heap.resize(item.glyph_count);
      // Taken after the resize, which may move the buffer.
      out = heap.data();
    }
    const double base_x = BaseOf(origin_x, item.x);
    const double base_y = BaseOf(origin_y, item.y);
    for (uint32_t glyph_idx = 0; glyph_idx < item.glyph_count; ++glyph_idx) {
      const Glyph& glyph = glyphs_[item.first_glyph + glyph_idx];
      out[glyph_idx].index = glyph.index;
      // For example, origin 10, item.x 2048 and dx 512 give a base of 12 and a glyph at 12.5.
      out[glyph_idx].x = XOf(base_x, glyph);
      out[glyph_idx].y = YOf(base_y, glyph);
    }
    cairo_set_scaled_font(cr, item.scaled_font);
    cairo_show_glyphs(cr, out, static_cast<int>(item.glyph_count));
  }
}

}  // namespace zov::canvas::detail
