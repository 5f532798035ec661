/*
 * Shapes a label by looking up what Pango did for its characters and summing the results. Shape
 * picks a table by font key, and every character or ordered pair not yet seen goes once through
 * LearnChar or LearnPair, which lay it out in the caller's PangoText and record yes or no for
 * good. One refusal makes the whole label fail, and the outputs are written only after every check
 * has passed. Learning overwrites the shared layout of that PangoText, so a caller falling back to
 * Pango must set its text again.
 */
#include "numeric_shaper.h"

#include <algorithm>

namespace zov::canvas::detail {

namespace {

// Counted in bytes, which equals characters here because every character in kChars is ASCII.
constexpr size_t kMaxLabelChars = 64;

// The one glyph item of a one-line layout, or null when there are several.
PangoGlyphItem* OnlyRun(PangoLayout* layout) {
  // The returned item belongs to the layout, so it must be read before the layout gets another
  // text.
  if (pango_layout_get_line_count(layout) != 1) return nullptr;
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  if (line == nullptr || line->runs == nullptr || line->runs->next != nullptr) return nullptr;
  return static_cast<PangoGlyphItem*>(line->runs->data);
}

bool SameGeometry(const PangoGlyphInfo& a, const PangoGlyph glyph, const PangoGlyphGeometry& geometry) {
  return a.glyph == glyph && a.geometry.width == geometry.width && a.geometry.x_offset == geometry.x_offset &&
         a.geometry.y_offset == geometry.y_offset;
}

}  // namespace

// A table whose characters were all refused never took a font, hence the null check.
NumericShaper::~NumericShaper() {
  for (auto& [key, table] : tables_) {
    if (table.font) g_object_unref(table.font);
  }
}

// Marks the entry kNo before trying, so that each early return leaves a lasting refusal and Pango
// is not asked again. Only the last step turns it to kYes, when glyph, geometry and ink are all
// filled in.
bool NumericShaper::LearnChar(const FontSpec& font, FontTable& table, int char_idx, PangoText& text) {
  CharGlyph& entry = table.chars[static_cast<size_t>(char_idx)];
  entry.usable = Known::kNo;
  PangoLayout* layout = text.SetRun(font, kChars.substr(static_cast<size_t>(char_idx), 1));
  PangoGlyphItem* run = OnlyRun(layout);
  if (run == nullptr || run->glyphs->num_glyphs != 1) return false;
  const PangoGlyphInfo& info = run->glyphs->glyphs[0];
  if (info.glyph == PANGO_GLYPH_EMPTY || (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) return false;
  PangoFont* run_font = run->item->analysis.font;
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const int baseline = pango_layout_get_baseline(layout);
  // Shape rebuilds the logical box as starting at 0 and as wide as the summed glyph widths, so a
  // character whose own box breaks that rule cannot be used.
  if (logical.x != 0 || logical.y != 0 || logical.width != info.geometry.width) return false;
  // The first accepted character fixes font, baseline and height for the table. Later ones must
  // match, because a label is handed on with a single font and baseline; a character taken from a
  // fallback font is refused. The run only lends its font, so the table takes its own reference.
  if (table.font == nullptr) {
    table.font = PANGO_FONT(g_object_ref(run_font));
    table.baseline = baseline;
    table.logical_height = logical.height;
  } else if (run_font != table.font || baseline != table.baseline || logical.height != table.logical_height) {
    return false;
  }
  entry.glyph = info.glyph;
  entry.geometry = info.geometry;
  pango_font_get_glyph_extents(run_font, info.glyph, &entry.ink, nullptr);
  entry.usable = Known::kYes;
  return true;
}

// Both characters must already be usable, since their stored glyphs and the table's font are what
// the pair is compared with. Order matters: "1." is entry 1 * 15 + 10 = 25, while ".1" is entry 10
// * 15 + 1 = 151.
bool NumericShaper::LearnPair(const FontSpec& font, FontTable& table, int first_idx, int second_idx,
                              PangoText& text) {
  Known& known = table.pairs[static_cast<size_t>(first_idx) * kCharCount + static_cast<size_t>(second_idx)];
  known = Known::kNo;
  const char pair[2] = {kChars[static_cast<size_t>(first_idx)], kChars[static_cast<size_t>(second_idx)]};
  PangoLayout* layout = text.SetRun(font, std::string_view(pair, 2));
  PangoGlyphItem* run = OnlyRun(layout);
  if (run == nullptr || run->glyphs->num_glyphs != 2 || run->item->analysis.font != table.font) return false;
  const CharGlyph& first = table.chars[static_cast<size_t>(first_idx)];
  const CharGlyph& second = table.chars[static_cast<size_t>(second_idx)];
  if (!SameGeometry(run->glyphs->glyphs[0], first.glyph, first.geometry) ||
      !SameGeometry(run->glyphs->glyphs[1], second.glyph, second.geometry)) {
    return false;
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  if (logical.width != first.geometry.width + second.geometry.width ||
      pango_layout_get_baseline(layout) != table.baseline || logical.height != table.logical_height) {
    return false;
  }
  known = Known::kYes;
  return true;
}

// The table is chosen by font_key alone while learning uses font, so the two must describe the
// same font.
bool NumericShaper::Shape(const FontSpec& font, const std::string& font_key, std::string_view utf8,
                          PangoText& text, LayoutExtents* extents, GlyphRuns* glyphs) {
  if (utf8.empty() || utf8.size() > kMaxLabelChars || font.underline) return false;
  for (const char c : utf8) {
    if (CharIndex(c) < 0) return false;
  }
  // The null check is needed besides the key comparison: last_key_ starts empty and would equal an
  // empty font_key.
  if (last_table_ == nullptr || font_key != last_key_) {
    last_table_ = &tables_[font_key];  // node-based: the table stays where it is
    last_key_ = font_key;
  }
  FontTable& table = *last_table_;
  // Each character is learned before the pair it ends, as LearnPair requires; a single character
  // needs no pair at all.
  int previous_idx = -1;
  for (const char c : utf8) {
    const int char_idx = CharIndex(c);
    const CharGlyph& entry = table.chars[static_cast<size_t>(char_idx)];
    if (entry.usable == Known::kNo) return false;
    if (entry.usable == Known::kUnknown && !LearnChar(font, table, char_idx, text)) return false;
    if (previous_idx >= 0) {
      const Known pair =
          table.pairs[static_cast<size_t>(previous_idx) * kCharCount + static_cast<size_t>(char_idx)];
      if (pair == Known::kNo) return false;
      if (pair == Known::kUnknown && !LearnPair(font, table, previous_idx, char_idx, text)) return false;
    }
    previous_idx = char_idx;
  }

  // Positions and boxes as Pango sums them for one glyph string.
  scratch_.clear();
  PangoRectangle ink{};
  int x_position = 0;
  for (const char c : utf8) {
    const CharGlyph& entry = table.chars[static_cast<size_t>(CharIndex(c))];
    const PangoGlyphGeometry& geometry = entry.geometry;
    scratch_.push_back({entry.glyph, x_position + geometry.x_offset, geometry.y_offset});
    const PangoRectangle& glyph_ink = entry.ink;
    // A glyph without ink moves the position on but must not stretch the ink box.
    if (glyph_ink.width != 0 && glyph_ink.height != 0) {
      if (ink.width == 0 || ink.height == 0) {
        ink.x = x_position + glyph_ink.x + geometry.x_offset;
        ink.width = glyph_ink.width;
        ink.y = glyph_ink.y + geometry.y_offset;
        ink.height = glyph_ink.height;
      } else {
        // The new left edge is kept aside because the width still needs the old one. With two
        // glyphs 600 wide, each with ink at 50 and 500 wide, new_x is min(50, 650) = 50 and the
        // width is max(550, 1150) - 50 = 1100.
        const int new_x = std::min(ink.x, x_position + glyph_ink.x + geometry.x_offset);
        ink.width =
            std::max(ink.x + ink.width, x_position + glyph_ink.x + glyph_ink.width + geometry.x_offset) -
            new_x;
        ink.x = new_x;
        const int new_y = std::min(ink.y, glyph_ink.y + geometry.y_offset);
        ink.height = std::max(ink.y + ink.height, glyph_ink.y + glyph_ink.height + geometry.y_offset) - new_y;
        ink.y = new_y;
      }
    }
    x_position += geometry.width;
  }
  constexpr float kScale = float(PANGO_SCALE);
  const auto to_rect = [](int x, int y, int width, int height) {
    return RectF{x / kScale, y / kScale, (x + width) / kScale, (y + height) / kScale};
  };
  // Glyph ink is measured from the baseline, so adding the baseline moves it to the layout's top,
  // where LayoutExtents counts from.
  extents->ink = to_rect(ink.x, ink.y + table.baseline, ink.width, ink.height);
  extents->logical = to_rect(0, 0, x_position, table.logical_height);
  extents->baseline = table.baseline / kScale;
  glyphs->Assign(table.font, 0, table.baseline, scratch_);
  return true;
}

}  // namespace zov::canvas::detail
