/*
 * Looks up, shapes and evicts text runs, and picks the coverage mask a run is drawn with. A lookup
 * starts in MakeKey, which sets key_ and key_hash_ for the steps after it; Find then answers from
 * entries_, from transient_, or by storing a new run. order_ owns the key strings that entries_
 * views, so the two must change together, along with the counts in present_. MaskOf works on a run
 * from GetDrawable and adds what it builds to mask_bytes_, which eviction lowers again.
 */
#include "run_cache.h"

#include <utility>

namespace zov::canvas::detail {

namespace {
// A chart frame draws a few hundred distinct labels; layout code measures every
// prefix of a wrapped line. This many recent runs covers both.
constexpr size_t kSharedRuns = 8192;
// Coverage masks of runs drawn again: a few kilobytes each.
constexpr size_t kMaskBytes = size_t(8) << 20;
}  // namespace

// capacity must be at least 1: Find reads order_.back() as soon as size() reaches it.
RunCache::RunCache(size_t capacity)
    : capacity_(capacity), font_map_(pango_cairo_font_map_new()), text_(font_map_) {
  // Bind the context as a canvas binds its own: an image surface, no transform.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  text_.UpdateFrom(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

RunCache::~RunCache() {
  for (auto& [key, entry] : entries_) {
    if (entry.run.layout) g_object_unref(entry.run.layout);
  }
  g_object_unref(font_map_);
}

RunCache& RunCache::Shared() {
  static RunCache* cache = new RunCache(kSharedRuns);  // never destroyed: used until exit
  return *cache;
}

RunCache::Run& RunCache::GetDrawable(const FontSpec& font, std::string_view utf8) {
  Run& run = Find(font, utf8, Keep::kSecondDraw);
  if (!run.glyphs.recorded()) run.glyphs.Record(run.layout);
  return run;
}

const RunMasks::Mask* RunCache::MaskOf(Run& run, double origin_x, double origin_y, double tx, double ty,
                                       int width, int height, bool may_build, int32_t* first_x,
                                       int32_t* first_y) {
  // pixels_[0] and pixels_[1] are read below, so there must be a glyph.
  if (run.glyphs.glyph_count() == 0) return nullptr;
  Run::Placement& last = run.last;
  // A fresh run has last.builds at -1 and masks.builds() at 0, so it cannot match before a
  // placement has been answered.
  if (last.builds == run.masks.builds() && last.origin_x == origin_x && last.origin_y == origin_y &&
      last.tx == tx && last.ty == ty && last.width == width && last.height == height) {
    *first_x = last.first_x;
    *first_y = last.first_y;
    return last.mask->usable ? last.mask : nullptr;
  }
  positions_.clear();
  pixels_.clear();
  // Where Cairo puts each glyph: user position plus the translation, rounded.
  run.glyphs.ForEachGlyph(origin_x, origin_y,
                          [&](size_t, cairo_scaled_font_t*, unsigned long, double x, double y) {
                            positions_.push_back(x + tx);
                            positions_.push_back(y + ty);
                            pixels_.push_back(GlyphPixel(x + tx));
                            pixels_.push_back(GlyphPixel(y + ty));
                          });
  // GlyphPixel gives INT32_MIN for a position far off or not a number, so the test against zero
  // rejects those too.
  for (size_t idx = 0; idx < pixels_.size(); idx += 2) {
    if (pixels_[idx] < 0 || pixels_[idx] >= width || pixels_[idx + 1] < 0 || pixels_[idx + 1] >= height)
      return nullptr;
  }
  *first_x = pixels_[0];
  *first_y = pixels_[1];
  const RunMasks::Mask* mask = run.masks.Find(positions_, pixels_);
  if (!mask) {
    if (!may_build || mask_bytes_ > kMaskBytes) return nullptr;
    const size_t before = run.masks.bytes();
    mask = run.masks.Build(run.glyphs, positions_, pixels_);
    // Build may drop an older placement, so the run's bytes can shrink. Adding before subtracting
    // keeps the unsigned sum right: 10000 + 2000 - 3000 gives 9000.
    mask_bytes_ = mask_bytes_ + run.masks.bytes() - before;
    if (!mask) return nullptr;
  }
  // An unusable mask is remembered too, so the next draw at this place returns null without
  // working out the glyphs.
  last = {origin_x, origin_y, tx, ty, width, height, run.masks.builds(), mask, *first_x, *first_y};
  return mask->usable ? mask : nullptr;
}

const RunCache::Run& RunCache::GetWithLayout(const FontSpec& font, std::string_view utf8) {
  // kAlways puts the run in entries_, which owns the layout made here; transient_ never holds one.
  Run& run = Find(font, utf8, Keep::kAlways);
  if (!run.layout) run.layout = text_.NewRun(font, utf8);
  return run;
}

// Each slot remembers one full hash, so keys that share a slot push each other out: hashes 5 and
// 4101 both use slot 5, and drawn in turn neither is seen as drawn before.
bool RunCache::DrawnBefore() {
  size_t& slot = drawn_[key_hash_ % kDrawnSlots];
  if (slot == key_hash_) return true;
  slot = key_hash_;
  return false;
}

// Inlined: it is most of the cost of finding a stored run.
[[gnu::always_inline]] inline void RunCache::MakeKey(const FontSpec& font, std::string_view utf8) {
  // The empty test makes the first call build a key even when font equals the default last_font_.
  if (last_font_key_.empty() || !(font == last_font_)) {
    last_font_ = font;
    last_font_key_ = FontKey(font);
  }
  key_ = last_font_key_;
  key_ += '\x1e';
  key_.append(utf8);
  key_hash_ = std::hash<std::string_view>{}(key_);
}

bool RunCache::Holds(const FontSpec& font, std::string_view utf8) {
  MakeKey(font, utf8);
  return MayHold() && entries_.count({key_, key_hash_}) != 0;
}

RunCache::Run& RunCache::Find(const FontSpec& font, std::string_view utf8, Keep keep) {
  MakeKey(font, utf8);
  if (MayHold()) {
    if (auto found = entries_.find({key_, key_hash_}); found != entries_.end()) {
      // Splicing relinks the node without moving its string, so the entry's key view and its age
      // iterator stay valid.
      order_.splice(order_.begin(), order_, found->second.age);
      return found->second.run;
    }
  }
  bool shaped = false;
  if (keep != Keep::kAlways) {
    // A label measured and then drawn is shaped once.
    shaped = transient_key_ == key_ ||
             numeric_.Shape(font, last_font_key_, utf8, text_, &transient_.extents, &transient_.glyphs);
    if (shaped)
      transient_key_ = key_;
    else
      transient_key_.clear();
    // DrawnBefore records the key, so it must not run for kNever: measuring a label would then
    // count as a draw.
    if (shaped && (keep == Keep::kNever || !DrawnBefore())) {
      transient_.draws = 0;
      return transient_;
    }
  }
  Run run;
  if (entries_.size() >= capacity_) {
    // The oldest run's layout takes the new text.
    const size_t oldest_hash = std::hash<std::string_view>{}(order_.back());
    auto oldest = entries_.find({order_.back(), oldest_hash});
    run.layout = std::exchange(oldest->second.run.layout, nullptr);
    mask_bytes_ -= oldest->second.run.masks.bytes();
    // The map entry goes before its string in order_, because its key views that string.
    entries_.erase(oldest);
    --present_[oldest_hash % kPresentSlots];
    order_.pop_back();
  }
  if (shaped) {
    // Kept at its second draw.
    run.extents = transient_.extents;
    run.glyphs = std::move(transient_.glyphs);
    // The glyphs were moved out, so a later lookup must not match transient_ by this key.
    transient_key_.clear();
    run.draws = 1;
    if (run.layout) g_object_unref(std::exchange(run.layout, nullptr));
  } else if (keep == Keep::kAlways &&
             numeric_.Shape(font, last_font_key_, utf8, text_, &run.extents, &run.glyphs)) {
    if (run.layout) g_object_unref(std::exchange(run.layout, nullptr));
  } else {
    if (run.layout)
      text_.ResetRun(run.layout, font, utf8);
    else
      run.layout = text_.NewRun(font, utf8);
    run.extents = PangoText::Extents(run.layout);
  }
  // The string goes into order_ first, since the map's key has to view the stored copy and not
  // key_, which the next lookup overwrites.
  order_.push_front(key_);
  ++present_[key_hash_ % kPresentSlots];
  return entries_.emplace(Key{order_.front(), key_hash_}, Entry{std::move(run), order_.begin()})
      .first->second.run;
}

}  // namespace zov::canvas::detail
