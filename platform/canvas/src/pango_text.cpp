/*
 * Turns a FontSpec and UTF-8 text into Pango layouts and measures them in pixels. SetRun and
 * SetBlock fill the one reusable layout, and Advance, MeasureRun and InkBounds go through SetRun,
 * so each of these calls replaces what the layout held before. Since settings stay on a layout
 * between uses, both ways of filling it set every property the other may have left behind. Font
 * descriptions and metrics are cached under FontKey for the life of the object.
 */
#include "pango_text.h"

#include <algorithm>
#include <cmath>

#include "zov/canvas/font_resolver.h"
#include "zov/canvas/text_flags.h"

namespace zov::canvas::detail {

namespace {

// Pango counts 1024 units to the pixel here, so 1536 units are 1.5 pixels.
constexpr float kScale = float(PANGO_SCALE);

// Goes from position and size to edges: x 512 with width 2048 gives left 0.5 and right 2.5.
RectF FromPango(const PangoRectangle& r) {
  return {r.x / kScale, r.y / kScale, (r.x + r.width) / kScale, (r.y + r.height) / kScale};
}

// The caller owns the result and must destroy it; Pango keeps a copy of its own.
cairo_font_options_t* TextFontOptions() {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  return options;
}

// Pango refuses invalid UTF-8 whole (with a warning); keep what is valid.
void MakeValidUtf8(std::string* text) {
  // The length is passed explicitly, so a zero byte inside the text also counts as invalid.
  if (g_utf8_validate(text->data(), gssize(text->size()), nullptr)) return;
  // Invalid bytes become U+FFFD, which takes three bytes, so the text can grow; callers read its
  // size only afterwards.
  gchar* fixed = g_utf8_make_valid(text->data(), gssize(text->size()));
  *text = fixed;
  g_free(fixed);
}

}  // namespace

// The size is rounded to 1/64 pixel: bold "Sans" at 12.5 gives "Sans", the separator, then
// "800b--". Sizes that round alike, such as 12.5 and 12.505, share a cache entry made from
// whichever came first. The separator keeps digits ending a family name apart from the size.
std::string FontKey(const FontSpec& font) {
  std::string key = font.family;
  key += '\x1f';
  key += std::to_string(std::lround(font.size_px * 64));
  key += font.bold ? 'b' : '-';
  key += font.italic ? 'i' : '-';
  key += font.underline ? 'u' : '-';
  return key;
}

PangoText::PangoText(PangoFontMap* font_map) {
  if (!font_map) font_map = pango_cairo_font_map_get_default();
  context_ = pango_font_map_create_context(font_map);
  cairo_font_options_t* options = TextFontOptions();
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  // Pango rounds glyph positions to whole pixels unless told otherwise, which would lose the
  // fractional advances.
  pango_context_set_round_glyph_positions(context_, FALSE);
  layout_ = pango_layout_new(context_);
}

// Layouts handed out by NewRun are not tracked here; their callers release them.
PangoText::~PangoText() {
  for (auto& [key, desc] : descriptions_) pango_font_description_free(desc);
  if (layout_) g_object_unref(layout_);
  if (context_) g_object_unref(context_);
}

void PangoText::UpdateFrom(cairo_t* cr) {
  pango_cairo_update_context(cr, context_);
  // Our options win over the surface's defaults.
  cairo_font_options_t* options = TextFontOptions();
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  // The layout keeps its computed lines until told that its context changed. Only the shared
  // layout is told; those made by NewRun are not.
  pango_layout_context_changed(layout_);
}

// The description stays owned by the cache, so callers must not free it. The key includes
// underline, which the description does not hold, so an underlined font gets an entry of its own.
const PangoFontDescription* PangoText::Describe(const FontSpec& font) {
  std::string key = FontKey(font);
  auto it = descriptions_.find(key);
  if (it != descriptions_.end()) return it->second;
  PangoFontDescription* desc = pango_font_description_new();
  std::string family = ResolveFontFamily(font.family);
  pango_font_description_set_family(desc, family.c_str());
  // An absolute size is in pixels, not points, so no resolution scaling applies. Sizes below half
  // a pixel, zero and negative ones included, are laid out at 0.5, which is 512 units.
  pango_font_description_set_absolute_size(desc, std::max(0.5f, font.size_px) * kScale);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  descriptions_.emplace(std::move(key), desc);
  return desc;
}

void PangoText::ApplyCommon(PangoLayout* layout, const FontSpec& font) {
  pango_layout_set_font_description(layout, Describe(font));
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  } else {
    // Clears the underline that an earlier text may have left on a reused layout.
    pango_layout_set_attributes(layout, nullptr);
  }
}

// Undoes the width, height, ellipsis and alignment a previous SetBlock may have set. The wrap mode
// can stay, as it has no effect without a width.
void PangoText::ApplyRun(PangoLayout* layout, const FontSpec& font, std::string_view utf8) {
  ApplyCommon(layout, font);
  pango_layout_set_width(layout, -1);
  pango_layout_set_height(layout, -1);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  scratch_.assign(utf8);
  // Replacement is one for one, so a carriage return and line feed together become two spaces.
  std::replace(scratch_.begin(), scratch_.end(), '\n', ' ');
  std::replace(scratch_.begin(), scratch_.end(), '\r', ' ');
  MakeValidUtf8(&scratch_);
  pango_layout_set_text(layout, scratch_.data(), int(scratch_.size()));
}

// The layout is lent, not given: it holds this text only until the next call that sets one.
PangoLayout* PangoText::SetRun(const FontSpec& font, std::string_view utf8) {
  ApplyRun(layout_, font, utf8);
  return layout_;
}

// Shares the context but not the layout, so later SetRun or SetBlock calls leave its text alone.
PangoLayout* PangoText::NewRun(const FontSpec& font, std::string_view utf8) {
  PangoLayout* layout = pango_layout_new(context_);
  ApplyRun(layout, font, utf8);
  return layout;
}

PangoLayout* PangoText::SetBlock(const FontSpec& font, std::string_view utf8, float max_width, uint32_t flags,
                                 float max_height) {
  ApplyCommon(layout_, font);
  scratch_.assign(utf8);
  const bool single = flags & kTextSingleLine;
  if (single) {
    std::replace(scratch_.begin(), scratch_.end(), '\n', ' ');
    std::replace(scratch_.begin(), scratch_.end(), '\r', ' ');
  }
  MakeValidUtf8(&scratch_);
  // A single line wins over word breaking when both flags are given.
  const bool wrap = (flags & kTextWordBreak) && !single;
  const bool ellipsis = flags & (kTextEndEllipsis | kTextPathEllipsis);
  // The width matters only for wrapping or cutting. Text with neither flag is laid out unbounded
  // even when max_width is given, and alignment then works only within its own widest line.
  const bool bounded = max_width > 0 && (wrap || ellipsis);
  // For example, 120.5 pixels become 123392 units.
  pango_layout_set_width(layout_, bounded ? int(max_width * kScale) : -1);
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(layout_, ellipsis && bounded ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  // Wrapped and ellipsised: as many lines as fit, the last one cut. Otherwise
  // an ellipsised paragraph stays on one line.
  pango_layout_set_height(layout_, (ellipsis && wrap && max_height > 0) ? int(max_height * kScale) : -1);
  // Centre wins when both alignment flags are set.
  PangoAlignment align = (flags & kTextCenter)  ? PANGO_ALIGN_CENTER
                         : (flags & kTextRight) ? PANGO_ALIGN_RIGHT
                                                : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout_, align);
  pango_layout_set_text(layout_, scratch_.data(), int(scratch_.size()));
  return layout_;
}

LayoutExtents PangoText::Extents() const {
  return Extents(layout_);
}

LayoutExtents PangoText::Extents(PangoLayout* layout) {
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_extents(layout, &ink, &logical);
  return {FromPango(ink), FromPango(logical), pango_layout_get_baseline(layout) / kScale};
}

float PangoText::Advance(const FontSpec& font, std::string_view utf8) {
  // Returns before SetRun, so an empty text leaves the shared layout as it was.
  if (utf8.empty()) return 0;
  SetRun(font, utf8);
  return Extents().logical.width();
}

void PangoText::MeasureRun(const FontSpec& font, std::string_view utf8, float* advance, RectF* ink) {
  if (utf8.empty()) {
    *advance = 0;
    *ink = {};
    return;
  }
  // The ink box is moved from the layout's top to the baseline: ink starting at 3 with the
  // baseline at 12 gets top -9. Text of spaces only has an advance but no ink, and yields an empty
  // box.
  SetRun(font, utf8);
  LayoutExtents e = Extents();
  *advance = e.logical.width();
  *ink = e.ink.IsEmpty() ? RectF{} : e.ink.Offset(0, -e.baseline);
}

RectF PangoText::InkBounds(const FontSpec& font, std::string_view utf8) {
  if (utf8.empty()) return {};
  SetRun(font, utf8);
  LayoutExtents e = Extents();
  if (e.ink.IsEmpty()) return {};
  return e.ink.Offset(0, -e.baseline);
}

FontMetrics PangoText::Metrics(const FontSpec& font) {
  std::string key = FontKey(font);
  auto it = metrics_.find(key);
  if (it != metrics_.end()) return it->second;
  PangoFontMetrics* m = pango_context_get_metrics(context_, Describe(font), nullptr);
  FontMetrics out;
  out.ascent = pango_font_metrics_get_ascent(m) / kScale;
  out.descent = pango_font_metrics_get_descent(m) / kScale;
  out.line_height = pango_font_metrics_get_height(m) / kScale;
  // Pango gives a height of 0 when the font supplies none; ascent 11 and descent 3 then make a
  // line of 14.
  if (out.line_height <= 0) out.line_height = out.ascent + out.descent;
  pango_font_metrics_unref(m);
  metrics_.emplace(std::move(key), out);
  return out;
}

}  // namespace zov::canvas::detail

// Pango and fontconfig keep font caches for the life of the process and never
// free them; the leak sanitizer would blame every program that draws text.
// The sanitizer calls this hook when present; it is inert in normal builds.
// Programs linking the canvas must not define the hook themselves.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // One pattern per line, each ending in a line feed; adjacent literals join into one string, so
  // an entry without it would merge with the next.
  return "leak:libfontconfig.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libcairo.so\n";
}
