#pragma once
// Internal: shaped one-line text runs kept across frames, shared by drawing and
// measuring. A run is shaped once (a Pango layout, keyed by font and text) and
// then drawn or measured again without shaping. Bounded: the least recently
// used runs go first.

#include <pango/pangocairo.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "glyph_masks.h"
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
    // The last placement MaskOf answered, so a label drawn where it was
    // last time skips working out its glyphs' pixels.
    struct Placement {
      double origin_x = 0, origin_y = 0, tx = 0, ty = 0;
      int width = 0, height = 0;
      int builds = -1;  // masks.builds() when answered: a build may move the masks
      const RunMasks::Mask* mask = nullptr;
      int32_t first_x = 0, first_y = 0;
    } last;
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
  // A numeric label not cached is shaped without being kept (shaping it is
  // cheaper than keeping it).
  const Run& Get(const FontSpec& font, std::string_view utf8) { return Find(font, utf8, Keep::kNever); }
  // Get, with the glyphs recorded for drawing. A numeric label is kept from
  // its second draw: a price that changes every frame is never stored.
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
  // Glyph coverage for runs drawn before they have masks. Caller holds mutex().
  GlyphMasks& glyph_masks() { return glyph_masks_; }
  // Whether utf8 in font is stored (for tests). Caller holds mutex().
  bool Holds(const FontSpec& font, std::string_view utf8);
  size_t size() const { return entries_.size(); }
  // Layouts for blocks and metrics, on the same font map.
  PangoText& text() { return text_; }

 private:
  using Order = std::list<std::string>;
  struct Entry {
    Run run;
    Order::iterator age;
  };

  // When a numeric label missing from the cache is stored.
  enum class Keep : uint8_t { kNever, kSecondDraw, kAlways };
  Run& Find(const FontSpec& font, std::string_view utf8, Keep keep);
  // Sets key_ to the key of utf8 in font, key_hash_ to its hash.
  void MakeKey(const FontSpec& font, std::string_view utf8);
  // Whether key_ may be stored: false for most keys that are not, without
  // looking into entries_ (whose nodes are rarely in the processor's caches).
  bool MayHold() const { return present_[key_hash_ % kPresentSlots] != 0; }
  // Whether the key was drawn before (as far as a small table remembers).
  bool DrawnBefore();

  size_t capacity_;
  std::mutex mutex_;
  PangoFontMap* font_map_;
  PangoText text_;
  NumericShaper numeric_;
  Order order_;  // most recent first
  // A key with its hash, worked out once per lookup.
  struct Key {
    std::string_view text;  // views a string of order_
    size_t hash;
    bool operator==(const Key& other) const { return hash == other.hash && text == other.text; }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept { return key.hash; }
  };
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::string key_;
  size_t mask_bytes_ = 0;
  GlyphMasks glyph_masks_;
  Run transient_;              // a numeric label shaped but not kept
  std::string transient_key_;  // its key (empty: none)
  // Hashes of keys drawn once and not kept, by their low bits.
  static constexpr size_t kDrawnSlots = 4096;
  std::vector<size_t> drawn_ = std::vector<size_t>(kDrawnSlots, 0);
  // How many stored keys have each hash's low bits.
  static constexpr size_t kPresentSlots = 65536;
  std::vector<uint16_t> present_ = std::vector<uint16_t>(kPresentSlots, 0);
  size_t key_hash_ = 0;
  std::vector<double> positions_;
  std::vector<int32_t> pixels_;
  // The key of the last font asked for: labels come in runs of one font.
  FontSpec last_font_;
  std::string last_font_key_;
};

}  // namespace zov::canvas::detail
