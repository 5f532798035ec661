#pragma once
// Internal: shaped one-line text runs kept across frames, shared by drawing and
// measuring. A run is shaped once (a Pango layout, keyed by font and text) and
// then drawn or measured again without shaping. Bounded: the least recently
// used runs go first.

#include <pango/pangocairo.h>

#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "glyph_runs.h"
#include "numeric_shaper.h"
#include "pango_text.h"
#include "run_mask.h"

namespace zov::canvas::detail {

class RunCache {
 public:
  struct Run {
    PangoLayout* layout = nullptr;  // null for a numeric label until a layout is asked for
    LayoutExtents extents;
    GlyphRuns glyphs;  // recorded the first time the run is drawn
    RunMasks masks;    // made from the second time it is drawn
    uint32_t draws = 0;
  };

  explicit RunCache(size_t capacity);
  ~RunCache();
  RunCache(const RunCache&) = delete;
  RunCache& operator=(const RunCache&) = delete;

  // The process's cache. Its font map is its own, so any thread may use it
  // while holding mutex().
  static RunCache& Shared();

  std::mutex& mutex() { return mutex_; }
  // The shaped run of utf8 in font; valid until the next call. Caller holds mutex().
  const Run& Get(const FontSpec& font, std::string_view utf8) { return Find(font, utf8); }
  // Get, with the glyphs recorded for drawing.
  Run& GetDrawable(const FontSpec& font, std::string_view utf8);
  // The coverage mask of a drawable run drawn with the current point at
  // origin_x, origin_y under a translation by tx, ty; *first_x, *first_y: the
  // first glyph's pixel. Null where Cairo must draw it (glyphs overlap, or the
  // masks' memory is spent, or a glyph lies outside the width x height
  // target, where Cairo leaves far-off glyphs out). Caller holds mutex().
  // may_build: a missing mask may be made now (else Cairo draws this time).
  const RunMasks::Mask* MaskOf(Run& run, double origin_x, double origin_y, double tx, double ty, int width,
                               int height, bool may_build, int32_t* first_x, int32_t* first_y);
  // Get, with the Pango layout made (paths, halos).
  const Run& GetWithLayout(const FontSpec& font, std::string_view utf8);
  // Layouts for blocks and metrics, on the same font map.
  PangoText& text() { return text_; }

 private:
  using Order = std::list<std::string>;
  struct Entry {
    Run run;
    Order::iterator age;
  };

  Run& Find(const FontSpec& font, std::string_view utf8);

  size_t capacity_;
  std::mutex mutex_;
  PangoFontMap* font_map_;
  PangoText text_;
  NumericShaper numeric_;
  Order order_;                                          // most recent first
  std::unordered_map<std::string_view, Entry> entries_;  // keys view order_'s strings
  std::string key_;
  size_t mask_bytes_ = 0;
  std::vector<double> positions_;
  std::vector<int32_t> pixels_;
  // The key of the last font asked for: labels come in runs of one font.
  FontSpec last_font_;
  std::string last_font_key_;
};

}  // namespace zov::canvas::detail
