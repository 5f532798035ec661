#pragma once
// Internal: each glyph's coverage as Cairo composites it (grey anti-aliasing,
// the glyph's position rounded to a whole pixel), so that a run not yet worth
// a mask of its own is composited glyph by glyph without going through Cairo.
// Composited one after another, glyphs that share no pixel give exactly the
// pixels Cairo gives, whichever way Cairo composites them.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace zov::canvas::detail {

class GlyphMasks {
 public:
  struct Mask {
    std::vector<uint8_t> bits;  // rows of width bytes, then kMaskSlack bytes
    int left = 0;               // the top-left of the inked box, pixels from the glyph's pixel
    int top = 0;
    int width = 0;  // 0: the glyph inks nothing
    int height = 0;
    bool usable = false;  // false: Cairo draws this glyph
    // The glyph's ink extents from its origin, as Cairo measures them (what
    // it tests for overlap); inks_box false: an empty box.
    double ink_left = 0, ink_top = 0, ink_right = 0, ink_bottom = 0;
    bool inks_box = false;
  };
  // One glyph of a run placed as Cairo places it.
  struct Placed {
    const Mask* mask;
    int32_t x, y;             // the glyph's pixel: its device position rounded
    double exact_x, exact_y;  // its device position
  };
  // How Cairo composites the glyphs of one show call: one by one, or added
  // into one mask first because their ink boxes overlap.
  enum class Way : uint8_t { kOneByOne, kAdded, kUnknown };
  // kUnknown where the boxes come too close to tell from the outside.
  static Way WayOf(const Placed* glyphs, size_t count);

  // At most max_bytes of coverage and max_glyphs glyphs.
  explicit GlyphMasks(size_t max_bytes = size_t(4) << 20, size_t max_glyphs = 16384)
      : max_bytes_(max_bytes), max_glyphs_(max_glyphs) {}
  ~GlyphMasks();
  GlyphMasks(const GlyphMasks&) = delete;
  GlyphMasks& operator=(const GlyphMasks&) = delete;

  // The glyph's mask, or null where Cairo must draw it (a colour glyph, one
  // too big, masks' memory spent, or not made yet and may_build false).
  // Pointers it returns stay valid until Trim.
  const Mask* Find(cairo_scaled_font_t* font, unsigned long index, bool may_build);
  // Once full, starts again empty (fonts come and go over a long session).
  void Trim();
  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return masks_.size(); }

 private:
  struct Key {
    cairo_scaled_font_t* font;
    unsigned long index;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>{}(key.font) * 31 + std::hash<unsigned long>{}(key.index);
    }
  };
  static Mask Build(cairo_scaled_font_t* font, unsigned long index);

  std::unordered_map<Key, Mask, KeyHash> masks_;
  std::vector<cairo_scaled_font_t*> fonts_;  // references: a key's font stays alive
  std::size_t max_bytes_;
  std::size_t max_glyphs_;
  std::size_t bytes_ = 0;
};

}  // namespace zov::canvas::detail
