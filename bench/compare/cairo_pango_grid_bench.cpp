// The peer of uikit_bench's BM_Render: the same 1600x900 grid (50 rows of a
// row title and 39 cells: right-aligned numbers on white, blue rounded
// buttons, bordered options and edits) drawn by a plain Cairo + Pango program,
// one layout reused for every text, as a program written directly on them
// would.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>

namespace {

// Paints the same grid into an in-memory ARGB image on every iteration, then reads one pixel back
// to prove that drawing took place. DrawGrid walks rows and columns and hands each cell to the
// small helpers, which share one Cairo context and one Pango layout. A source colour stays set in
// the context until it is replaced, so each fill or stroke is preceded by its own colour. Text
// undoes its state changes with save and restore.
constexpr int kWidth = 1600, kHeight = 900, kRows = 50, kColumns = 39;
constexpr double kInset = 4, kRowHeight = 16, kRowGap = 2, kTitleWidth = 60, kCellGap = 1;

// The colour is packed as 0xAARRGGBB, and each byte is scaled to 0..1: 0xFF409EFF gives red
// 64/255, green 158/255, blue 1, alpha 1.
void Rgb(cairo_t* cr, unsigned argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// align: 0 left, 1 centre, 2 right; vertically centred.
void Text(cairo_t* cr, PangoLayout* layout, const std::string& text, double x, double y, double w, double h,
          int align, unsigned colour) {
  // The length is in bytes, not characters: "买入" is 6 bytes of UTF-8.
  pango_layout_set_text(layout, text.data(), int(text.size()));
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  // Text wider than the box starts left of x when centred or right-aligned; the clip below cuts
  // off what sticks out.
  const double tx = align == 0 ? x : align == 1 ? x + (w - tw) / 2 : x + w - tw;
  // A Cairo clip can only shrink, so without save and restore the next cell would be clipped to
  // nothing.
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  Rgb(cr, colour);
  cairo_move_to(cr, tx, y + (h - th) / 2);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Without a new sub-path the first arc would be joined by a line to any current point. The path
  // is left for the caller to fill.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Border(cairo_t* cr, double x, double y, double w, double h) {
  Rgb(cr, 0xFFDCDFE6);
  cairo_set_line_width(cr, 1);
  // A one-unit stroke is centred on its path, so the half-unit inset keeps it inside the box.
  cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_stroke(cr);
}

void DrawGrid(cairo_t* cr, PangoLayout* layout) {
  Rgb(cr, 0xFFF5F7FA);
  cairo_paint(cr);
  // (1600 - 8 - 60 - 39) / 39 is about 38.28, so the last cell ends at 1596, one inset from the
  // right edge.
  const double cell = (kWidth - 2 * kInset - kTitleWidth - kColumns * kCellGap) / kColumns;
  for (int r = 0; r < kRows; ++r) {
    const double y = kInset + r * (kRowHeight + kRowGap);
    // Row 49 starts at 4 + 49 * 18 = 886, so all 50 rows are drawn, the last one cut by two
    // pixels.
    if (y >= kHeight) break;
    Text(cr, layout, "行 " + std::to_string(r), kInset, y, kTitleWidth, kRowHeight, 0, 0xFF303133);
    double x = kInset + kTitleWidth + kCellGap;
    for (int c = 0; c < kColumns; ++c, x += cell + kCellGap) {
      switch (c % 4) {
        case 0:
          Rgb(cr, 0xFFFFFFFF);
          cairo_rectangle(cr, x, y, cell, kRowHeight);
          cairo_fill(cr);
          Text(cr, layout, std::to_string(r * 100 + c) + ".25", x, y, cell, kRowHeight, 2, 0xFF000000);
          break;
        case 1:
          Rgb(cr, 0xFF409EFF);
          RoundedRect(cr, x, y, cell, kRowHeight, 2);
          cairo_fill(cr);
          Text(cr, layout, "买入", x, y, cell, kRowHeight, 1, 0xFFFFFFFF);
          break;
        case 2:
          Border(cr, x, y, cell, kRowHeight);
          Text(cr, layout, "K", x + 14, y, cell - 14, kRowHeight, 0, 0xFF000000);
          break;
        default:
          Rgb(cr, 0xFFFFFFFF);
          cairo_rectangle(cr, x, y, cell, kRowHeight);
          cairo_fill(cr);
          Border(cr, x, y, cell, kRowHeight);
          Text(cr, layout, "1000", x + 3, y, cell - 6, kRowHeight, 0, 0xFF000000);
          break;
      }
    }
  }
}

void BM_CairoPangoGrid(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("微软雅黑");
  pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  for (auto _ : state) {
    DrawGrid(cr, layout);
    // Cairo may hold drawing back; the flush completes it before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  // Check once: the first button's blue shows.
  const double cell = (kWidth - 2 * kInset - kTitleWidth - kColumns * kCellGap) / kColumns;
  // 4 + 60 + 1 + 38.28 + 1 truncates to 104, and 3 more gives 107, past the button's corner radius
  // of 2.
  const int bx = int(kInset + kTitleWidth + kCellGap + cell + kCellGap) + 3;
  const auto* row = reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(surface) + int(kInset + 2) * cairo_image_surface_get_stride(surface));
  if (row[bx] != 0xFF409EFF) state.SkipWithError("button not painted");
  state.SetItemsProcessed(state.iterations() * (kRows * (kColumns + 1) + kRows + 1));
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoPangoGrid)->Unit(benchmark::kMillisecond);

}  // namespace
