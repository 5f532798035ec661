#include "zov/canvas/canvas.h"

#include <cairo.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cairo_draw.h"
#include "mask_composite.h"
#include "pango_text.h"
#include "pixel_ops.h"
#include "run_cache.h"
#include "shape_masks.h"
#include "surface_impl.h"
#include "zov/canvas/pango_text_measurer.h"
#include "zov/canvas/text_observer.h"

namespace zov::canvas {

namespace {

// The tool that watches what this thread draws, if any.
thread_local TextRunObserver* g_text_observer = nullptr;

void SetSourceColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0, AlphaOf(c) / 255.0);
}

}  // namespace

struct Canvas::Impl {
  // What the fast box path needs to know without asking Cairo: the device
  // translation and, while every clip so far was a whole-pixel rectangle, the
  // clip as a pixel box.
  struct State {
    double tx = 0;
    double ty = 0;
    detail::PixelBox clip;
    bool clip_is_box = true;
    // A rounded clip on whole pixels leaves the clip a box everywhere but in
    // the squares its corners cut: draws that keep off them may still write
    // the pixels directly.
    struct RoundClip {
      RectF device;  // the rectangle in pixels
      CornerRadii radii;
      bool anti_alias = true;
      detail::PixelBox corners[4];
    };
    std::optional<RoundClip> round;
  };

  cairo_t* cr = nullptr;
  cairo_surface_t* target = nullptr;
  int depth = 0;
  bool said_unbalanced = false;  // an unbalanced Restore() was logged
  State state;
  std::vector<State> saved;
  std::unique_ptr<detail::PangoText> text;  // made on first text use
  // The target's pixels, for composites Cairo need not set up (null: not yet
  // looked at, or not a plain 32-bit image).
  uint8_t* pixels = nullptr;
  int pixels_stride = 0;
  int pixels_width = 0;
  int pixels_height = 0;
  bool pixels_checked = false;
  Color solid_color = 0;
  uint32_t solid_pixel = 0;    // solid_color as Cairo's source pixel (none yet: solid_color 0)
  int mask_builds = 0;         // run masks made through this canvas (a frame, usually)
  int glyph_builds = 0;        // glyph masks made through this canvas
  std::vector<uint8_t> added;  // an item's glyph coverage added up

  // Whether text may be composited straight into the pixels: a whole-pixel
  // clip, a translation only (*m), a plain 32-bit image.
  bool CanComposite(cairo_matrix_t* m) {
    if (!state.clip_is_box) return false;
    cairo_get_matrix(cr, m);
    if (m->xx != 1 || m->yy != 1 || m->xy != 0 || m->yx != 0) return false;
    if (!pixels_checked) {
      pixels_checked = true;
      double dx = 0, dy = 0;
      cairo_surface_get_device_offset(target, &dx, &dy);
      if (cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 && dx == 0 && dy == 0) {
        pixels = cairo_image_surface_get_data(target);
        pixels_stride = cairo_image_surface_get_stride(target);
        pixels_width = cairo_image_surface_get_width(target);
        pixels_height = cairo_image_surface_get_height(target);
      }
    }
    return pixels != nullptr;
  }

  // Whether pixels in box may be written directly under a rounded clip.
  bool OffCorners(const detail::PixelBox& box) const {
    if (!state.round) return true;
    for (const detail::PixelBox& corner : state.round->corners)
      if (!corner.Intersect(box).IsEmpty()) return false;
    return true;
  }

  void SetSolid(Color color) {
    if (solid_color == color) return;
    // Cairo's source colour: 16-bit premultiplied channels, of which pixman keeps the high byte.
    const double alpha = AlphaOf(color) / 255.0;
    auto channel = [alpha](uint32_t v) { return uint32_t(v / 255.0 * alpha * 65535.0 + 0.5) >> 8; };
    solid_pixel = uint32_t(alpha * 65535.0 + 0.5) >> 8 << 24 | channel(RedOf(color)) << 16 |
                  channel(GreenOf(color)) << 8 | channel(BlueOf(color));
    solid_color = color;
  }

  // The solid colour through an 8-bit mask whose top-left pixel goes to at,
  // within the clip; widens *drawn by what changed.
  void Composite(const uint8_t* bits, int stride, const detail::PixelBox& at, detail::PixelBox* drawn) {
    const detail::PixelBox box = at.Intersect(state.clip);
    if (box.IsEmpty()) return;
    if (drawn->IsEmpty()) cairo_surface_flush(target);
    *drawn = drawn->Union(box);
    const uint8_t* mask_at = bits + ptrdiff_t(box.top - at.top) * stride + (box.left - at.left);
    auto* dst_at = reinterpret_cast<uint32_t*>(pixels + ptrdiff_t(box.top) * pixels_stride) + box.left;
    detail::CompositeOverA8(solid_pixel, mask_at, stride, dst_at, pixels_stride, box.right - box.left,
                            box.bottom - box.top);
  }

  void MarkDrawn(const detail::PixelBox& drawn) {
    if (!drawn.IsEmpty())
      cairo_surface_mark_dirty_rectangle(target, drawn.left, drawn.top, drawn.right - drawn.left,
                                         drawn.bottom - drawn.top);
  }

  // Draws a cached run from its coverage masks, one composite each, where that
  // gives Cairo's pixels. False: the caller draws it another way. The current
  // point is the run's origin.
  bool DrawMasked(detail::RunCache& cache, detail::RunCache::Run& run, Color color) {
    // A label drawn once or twice (a changing price) is not worth a mask.
    constexpr uint32_t kDrawsBeforeMask = 2;
    // Making a mask costs tens of microseconds: a few per frame, so that a
    // frame of labels all seen before does not stall.
    constexpr int kMaskBuildsPerCanvas = 4;
    cairo_matrix_t m;
    if (AlphaOf(color) == 0 || !state.clip_is_box || run.draws++ < kDrawsBeforeMask || !CanComposite(&m))
      return false;
    double origin_x = 0, origin_y = 0;
    cairo_get_current_point(cr, &origin_x, &origin_y);
    int32_t first_x = 0, first_y = 0;
    const int builds_before = run.masks.builds();
    const detail::RunMasks::Mask* mask =
        cache.MaskOf(run, origin_x, origin_y, m.x0, m.y0, pixels_width, pixels_height,
                     mask_builds < kMaskBuildsPerCanvas, &first_x, &first_y);
    if (run.masks.builds() != builds_before) ++mask_builds;
    if (!mask) return false;
    auto box_of = [&](const detail::RunMasks::Layer& layer) {
      return detail::PixelBox{first_x + layer.left, first_y + layer.top, first_x + layer.left + layer.width,
                              first_y + layer.top + layer.height};
    };
    if (state.round) {
      detail::PixelBox all{};
      for (const detail::RunMasks::Layer& layer : mask->layers) all = all.Union(box_of(layer));
      if (!OffCorners(all)) return false;
    }
    SetSolid(color);
    detail::PixelBox drawn{};
    for (const detail::RunMasks::Layer& layer : mask->layers)
      Composite(reinterpret_cast<const uint8_t*>(layer.bits.data()), layer.stride, box_of(layer), &drawn);
    MarkDrawn(drawn);
    return true;
  }

  // Draws a run glyph by glyph from each glyph's coverage, one by one or
  // added per item as Cairo would. False: the caller draws it through Cairo.
  bool DrawGlyphMasks(detail::RunCache& cache, const detail::GlyphRuns& glyphs, Color color) {
    // A glyph's coverage costs a few Cairo draws to make: a few per frame.
    constexpr int kGlyphBuildsPerCanvas = 32;
    constexpr size_t kMaxGlyphs = 64;
    cairo_matrix_t m;
    if (AlphaOf(color) == 0 || glyphs.glyph_count() > kMaxGlyphs || !CanComposite(&m)) return false;
    double origin_x = 0, origin_y = 0;
    cairo_get_current_point(cr, &origin_x, &origin_y);
    detail::GlyphMasks::Placed placed[kMaxGlyphs];
    uint32_t item_of[kMaxGlyphs];
    size_t count = 0;
    bool drawable = true;
    detail::GlyphMasks& masks = cache.glyph_masks();
    masks.Trim();  // before any mask of this run is looked up
    glyphs.ForEachGlyph(origin_x, origin_y,
                        [&](size_t item, cairo_scaled_font_t* font, unsigned long index, double x, double y) {
                          if (!drawable) return;
                          const double exact_x = x + m.x0, exact_y = y + m.y0;
                          const int32_t px = detail::GlyphPixel(exact_x);
                          const int32_t py = detail::GlyphPixel(exact_y);
                          // Cairo leaves out glyphs far off the surface.
                          if (px < 0 || px >= pixels_width || py < 0 || py >= pixels_height) {
                            drawable = false;
                            return;
                          }
                          const size_t before = masks.bytes();
                          const detail::GlyphMasks::Mask* mask =
                              masks.Find(font, index, glyph_builds < kGlyphBuildsPerCanvas);
                          if (masks.bytes() != before) ++glyph_builds;
                          if (!mask) {
                            drawable = false;
                            return;
                          }
                          item_of[count] = uint32_t(item);
                          placed[count++] = {mask, px, py, exact_x, exact_y};
                        });
    if (!drawable) return false;
    // Each item is one show call to Cairo: how it composites them.
    detail::GlyphMasks::Way ways[kMaxGlyphs];
    for (size_t first = 0, end = 0; first < count; first = end) {
      end = first + 1;
      while (end < count && item_of[end] == item_of[first]) ++end;
      ways[first] = detail::GlyphMasks::WayOf(placed + first, end - first);
      if (ways[first] == detail::GlyphMasks::Way::kUnknown) return false;
    }
    SetSolid(color);
    detail::PixelBox drawn{};
    auto box_of = [](const detail::GlyphMasks::Placed& glyph) {
      const detail::GlyphMasks::Mask& mask = *glyph.mask;
      return detail::PixelBox{glyph.x + mask.left, glyph.y + mask.top, glyph.x + mask.left + mask.width,
                              glyph.y + mask.top + mask.height};
    };
    // A new label lands on pixels not touched for a while (a frame was just
    // erased): ask for all its rows at once rather than stall on each in turn.
    detail::PixelBox span{};
    for (size_t idx = 0; idx < count; ++idx) {
      if (placed[idx].mask->width == 0) continue;
      span = span.Union(box_of(placed[idx]));
    }
    if (!OffCorners(span)) return false;
    span = span.Intersect(state.clip);
    for (int y = span.top; y < span.bottom; ++y) {
      const uint8_t* row = pixels + ptrdiff_t(y) * pixels_stride;
      for (int x = span.left & ~15; x < span.right; x += 16) __builtin_prefetch(row + ptrdiff_t(x) * 4, 1);
    }
    for (size_t first = 0, end = 0; first < count; first = end) {
      end = first + 1;
      while (end < count && item_of[end] == item_of[first]) ++end;
      if (ways[first] == detail::GlyphMasks::Way::kOneByOne) {
        for (size_t idx = first; idx < end; ++idx) {
          if (placed[idx].mask->width != 0)
            Composite(placed[idx].mask->bits.data(), placed[idx].mask->width, box_of(placed[idx]), &drawn);
        }
        continue;
      }
      // Added first: coverage summed (saturating) over the item's box.
      detail::PixelBox item_box{};
      for (size_t idx = first; idx < end; ++idx) {
        if (placed[idx].mask->width != 0) item_box = item_box.Union(box_of(placed[idx]));
      }
      if (item_box.IsEmpty()) continue;
      const int width = item_box.right - item_box.left;
      added.assign(size_t(width) * size_t(item_box.bottom - item_box.top) + detail::kMaskSlack, 0);
      for (size_t idx = first; idx < end; ++idx) {
        const detail::GlyphMasks::Mask& mask = *placed[idx].mask;
        const detail::PixelBox box = box_of(placed[idx]);
        for (int y = 0; y < mask.height; ++y) {
          uint8_t* row =
              added.data() + size_t(box.top - item_box.top + y) * width + (box.left - item_box.left);
          const uint8_t* from = mask.bits.data() + size_t(y) * mask.width;
          for (int x = 0; x < mask.width; ++x) row[x] = uint8_t(std::min(255, row[x] + from[x]));
        }
      }
      Composite(added.data(), width, item_box, &drawn);
    }
    MarkDrawn(drawn);
    return true;
  }

  detail::PangoText& Text() {
    if (!text) {
      text = std::make_unique<detail::PangoText>();
      text->UpdateFrom(cr);
    }
    return *text;
  }

  // Hard-edged solid strokes of axis-aligned lines and rectangles (candle
  // outlines and wicks, grids, borders) become box fills: same pixels as the
  // stroker, a fraction of the cost.
  static bool StrokesAsBoxes(const Paint& paint) {
    return !paint.anti_alias && paint.style == PaintStyle::kStroke && !detail::HasDash(paint) &&
           paint.stroke_width > 0;
  }
  static bool DashedAsBoxes(const Paint& paint) {
    return !paint.anti_alias && paint.style == PaintStyle::kStroke && detail::HasDash(paint) &&
           paint.stroke_width > 0;
  }

  detail::PixelBox DeviceBox(const RectF& r, double nudge) const {
    detail::PixelBox box;
    detail::PixelSpan(r.left + state.tx + nudge, r.right + state.tx + nudge, &box.left, &box.right);
    detail::PixelSpan(r.top + state.ty + nudge, r.bottom + state.ty + nudge, &box.top, &box.bottom);
    return box;
  }

  // Writes hard-edged boxes straight into the pixels (clip is a box here).
  void BlendBoxes(std::initializer_list<detail::PixelBox> boxes, Color color) {
    BlendBoxes(std::span<const detail::PixelBox>(boxes.begin(), boxes.size()), color);
  }
  void BlendBoxes(std::span<const detail::PixelBox> boxes, Color color) {
    const uint32_t src = detail::Premultiply(color);
    if ((src >> 24) == 0) return;
    cairo_surface_flush(target);
    uint8_t* base = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    detail::PixelBox dirty{};
    for (const detail::PixelBox& b : boxes) {
      detail::PixelBox box = b.Intersect(state.clip);
      if (box.IsEmpty()) continue;
      detail::BlendBox(base, stride, box, src);
      dirty = dirty.Union(box);
    }
    if (!dirty.IsEmpty()) {
      cairo_surface_mark_dirty_rectangle(target, dirty.left, dirty.top, dirty.right - dirty.left,
                                         dirty.bottom - dirty.top);
    }
  }

  // A hard-edged dashed line along one axis as one box per dash, the way the
  // stroker lays the pattern out from the start point. False where the
  // pattern is one the stroker treats otherwise (dashes whose caps meet,
  // empty dashes with caps); the caller strokes those.
  bool DashedAxisLine(float x0, float y0, float x1, float y1, const Paint& paint) {
    const int count = int(std::min<size_t>(paint.dash.size(), 16)) & ~1;  // on/off pairs, as Draw() sets them
    const float half = paint.stroke_width * 0.5f;
    const bool square = paint.cap == StrokeCap::kSquare;
    double total = 0;
    for (int idx = 0; idx < count; ++idx) {
      total += paint.dash[idx];
      if (square && (paint.dash[idx] <= 0 || (idx % 2 == 1 && paint.dash[idx] < paint.stroke_width)))
        return false;
    }
    if (!(total > 0)) return false;
    const bool vertical = x0 == x1;
    const float from = vertical ? y0 : x0, to = vertical ? y1 : x1, across = vertical ? x0 : y0;
    const double length = std::fabs(double(to) - from);
    if (!(length > 0)) return false;
    const double sign = to >= from ? 1 : -1;
    double phase = std::fmod(double(paint.dash_phase), total);
    if (phase < 0) phase += total;
    int idx = 0;
    while (phase >= paint.dash[idx]) {
      phase -= paint.dash[idx];
      idx = (idx + 1) % count;
    }
    if (length / total * count > 100000) return false;  // absurdly many dashes: leave it to the stroker
    std::vector<detail::PixelBox>& boxes = scratch_boxes;
    boxes.clear();
    const float cap = square ? half : 0;
    for (double pos = 0, left = paint.dash[idx] - phase; pos < length;) {
      const double end = std::min(pos + left, length);
      if (idx % 2 == 0 && (end > pos || square)) {
        const float a = float(from + sign * pos), b = float(from + sign * end);
        const float lo = std::min(a, b) - cap, hi = std::max(a, b) + cap;
        const RectF r = vertical ? RectF{across - half, lo, across + half, hi}
                                 : RectF{lo, across - half, hi, across + half};
        if (!r.IsEmpty()) boxes.push_back(DeviceBox(r, 1.0 / 64));  // the stroke's nudge, see Draw()
      }
      pos += left;
      idx = (idx + 1) % count;
      left = paint.dash[idx];
    }
    if (state.round) {
      detail::PixelBox all{};
      for (const detail::PixelBox& box : boxes) all = all.Union(box);
      if (!OffCorners(all)) return false;
    }
    BlendBoxes(boxes, paint.color);
    return true;
  }
  std::vector<detail::PixelBox> scratch_boxes;

  void FillBoxes(const Paint& paint, const RectF& outer, const RectF* inner) {
    constexpr double kNudge = 1.0 / 64;  // see Draw()
    if (state.clip_is_box && OffCorners(DeviceBox(outer, kNudge))) {
      detail::PixelBox o = DeviceBox(outer, kNudge);
      detail::PixelBox i = inner ? DeviceBox(*inner, kNudge) : detail::PixelBox{};
      if (i.IsEmpty()) {
        BlendBoxes({o}, paint.color);
      } else {
        // The ring as four boxes that do not overlap, so alpha blends once.
        BlendBoxes({{o.left, o.top, o.right, i.top},
                    {o.left, i.bottom, o.right, o.bottom},
                    {o.left, i.top, i.left, i.bottom},
                    {i.right, i.top, o.right, i.bottom}},
                   paint.color);
      }
      return;
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetSourceColor(cr, paint.color);
    cairo_new_path(cr);
    cairo_rectangle(cr, outer.left + kNudge, outer.top + kNudge, outer.width(), outer.height());
    if (inner && !inner->IsEmpty()) {
      // Wound the other way so that the inside is left out.
      cairo_move_to(cr, inner->left + kNudge, inner->top + kNudge);
      cairo_rel_line_to(cr, 0, inner->height());
      cairo_rel_line_to(cr, inner->width(), 0);
      cairo_rel_line_to(cr, 0, -inner->height());
      cairo_close_path(cr);
    }
    cairo_fill(cr);
  }

  // A rounded rectangle composited from its kept coverage: a solid fill or a
  // plain stroke, a translation only, a whole-pixel clip. False: the caller
  // draws the path.
  bool DrawRoundRectMasked(const RectF& rect, const CornerRadii& radii, const Paint& paint) {
    if (AlphaOf(paint.color) == 0 || detail::HasDash(paint)) return false;
    if (paint.style != PaintStyle::kFill && paint.style != PaintStyle::kStroke) return false;
    cairo_matrix_t m;
    if (!CanComposite(&m)) return false;
    // The shape within a pixel of a whole-pixel origin, so one mask serves it
    // wherever it is drawn.
    const double left = rect.left + m.x0, top = rect.top + m.y0;
    const double origin_x = std::floor(left), origin_y = std::floor(top);
    if (std::fabs(origin_x) > 1e6 || std::fabs(origin_y) > 1e6) return false;
    const RectF local{float(left - origin_x), float(top - origin_y), float(rect.right + m.x0 - origin_x),
                      float(rect.bottom + m.y0 - origin_y)};
    // Under a rounded clip a shape that reaches its corners keeps the clip in its mask.
    std::optional<detail::ShapeMasks::Clip> clip;
    const double reach =
        paint.style == PaintStyle::kFill ? 1.0 : std::max(1.0f, paint.stroke_width) / 2.0 + 1.0;
    const detail::PixelBox near{int(std::floor(left - reach)), int(std::floor(top - reach)),
                                int(std::ceil(rect.right + m.x0 + reach)),
                                int(std::ceil(rect.bottom + m.y0 + reach))};
    if (!OffCorners(near)) {
      const RectF& at = state.round->device;
      clip = detail::ShapeMasks::Clip{{float(at.left - origin_x), float(at.top - origin_y),
                                       float(at.right - origin_x), float(at.bottom - origin_y)},
                                      state.round->radii,
                                      state.round->anti_alias};
    }
    detail::ShapeMasks& masks = detail::ShapeMasks::Shared();
    std::lock_guard lock(masks.mutex());
    const detail::ShapeMasks::Mask* mask = masks.RoundRect(local, radii, paint, clip ? &*clip : nullptr);
    if (!mask) return false;
    SetSolid(paint.color);
    const int x = int(origin_x) + mask->left, y = int(origin_y) + mask->top;
    detail::PixelBox drawn{};
    Composite(mask->bits.data(), mask->width, {x, y, x + mask->width, y + mask->height}, &drawn);
    MarkDrawn(drawn);
    return true;
  }

  // Draws the path that build() appends with the paint.
  template <typename Build>
  void Draw(const Paint& paint, Build&& build) {
    SetSourceColor(cr, paint.color);
    detail::FillOrStroke(cr, paint, build);
  }
};

Canvas::Canvas(Surface& surface) : surface_(&surface), impl_(std::make_unique<Impl>()) {
  if (cairo_surface_t* s = CairoSurfaceOf(surface)) {
    impl_->cr = cairo_create(s);
    impl_->target = s;
    impl_->state.clip = {0, 0, surface.width(), surface.height()};
  }
}

Canvas::~Canvas() {
  impl_->text.reset();
  if (impl_->cr) {
    cairo_destroy(impl_->cr);
    if (cairo_surface_t* s = CairoSurfaceOf(*surface_)) cairo_surface_flush(s);
  }
}

int Canvas::Save() {
  if (impl_->cr) cairo_save(impl_->cr);
  impl_->saved.push_back(impl_->state);
  return impl_->depth++;
}

void Canvas::Restore() {
  // Unbalanced restores are a caller slip; ignoring them keeps the canvas
  // usable, and saying so once points at the slip without flooding the log.
  if (impl_->depth == 0) {
    if (!impl_->said_unbalanced) spdlog::warn("canvas: Restore() without a matching Save() ignored");
    impl_->said_unbalanced = true;
    return;
  }
  --impl_->depth;
  impl_->state = impl_->saved.back();
  impl_->saved.pop_back();
  if (impl_->cr) cairo_restore(impl_->cr);
}

void Canvas::RestoreToCount(int depth) {
  while (impl_->depth > std::max(0, depth)) Restore();
}

int Canvas::SaveCount() const {
  return impl_->depth;
}

void Canvas::Translate(float dx, float dy) {
  if (!impl_->cr) return;
  cairo_translate(impl_->cr, dx, dy);
  impl_->state.tx += dx;
  impl_->state.ty += dy;
}

PointF Canvas::Translation() const {
  return {float(impl_->state.tx), float(impl_->state.ty)};
}

void Canvas::ClipRect(const RectF& rect, bool anti_alias) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.left, rect.top, std::max(0.0f, rect.width()), std::max(0.0f, rect.height()));
  cairo_set_antialias(cr, anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr);
  Impl::State& st = impl_->state;
  const double l = rect.left + st.tx, t = rect.top + st.ty, r = rect.right + st.tx, b = rect.bottom + st.ty;
  auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-4; };
  if (whole(l) && whole(t) && whole(r) && whole(b)) {
    detail::PixelBox box{int(std::round(l)), int(std::round(t)), int(std::round(r)), int(std::round(b))};
    if (box.IsEmpty()) box = {};
    st.clip = st.clip.Intersect(box);
  } else {
    st.clip_is_box = false;  // partial pixels: let Cairo handle it
  }
}

void Canvas::ClipRoundRect(const RectF& rect, const CornerRadii& radii, bool anti_alias) {
  Path path;
  path.AddRoundRect(rect, radii);
  if (path.IsEmpty()) {
    ClipRect({rect.left, rect.top, rect.left, rect.top});  // empty clip
    return;
  }
  Impl::State before = impl_->state;
  ClipPath(path, anti_alias);
  // On whole pixels, and inside no other rounded clip, the clip stays a box
  // off the corners.
  cairo_matrix_t m;
  if (!before.clip_is_box || before.round || !impl_->cr) return;
  cairo_get_matrix(impl_->cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) return;
  const RectF device{float(rect.left + m.x0), float(rect.top + m.y0), float(rect.right + m.x0),
                     float(rect.bottom + m.y0)};
  auto whole = [](float v) { return v == std::round(v) && std::fabs(v) < 1e6f; };
  if (!whole(device.left) || !whole(device.top) || !whole(device.right) || !whole(device.bottom)) return;
  const detail::PixelBox box{int(device.left), int(device.top), int(device.right), int(device.bottom)};
  Impl::State::RoundClip round{device, radii, anti_alias, {}};
  // The corners' squares, as large as the largest radius could make them.
  const int r_tl = int(std::ceil(std::max(0.0f, radii.top_left)));
  const int r_tr = int(std::ceil(std::max(0.0f, radii.top_right)));
  const int r_br = int(std::ceil(std::max(0.0f, radii.bottom_right)));
  const int r_bl = int(std::ceil(std::max(0.0f, radii.bottom_left)));
  round.corners[0] = {box.left, box.top, box.left + r_tl, box.top + r_tl};
  round.corners[1] = {box.right - r_tr, box.top, box.right, box.top + r_tr};
  round.corners[2] = {box.right - r_br, box.bottom - r_br, box.right, box.bottom};
  round.corners[3] = {box.left, box.bottom - r_bl, box.left + r_bl, box.bottom};
  impl_->state = before;
  impl_->state.clip = before.clip.Intersect(box);
  if (impl_->state.clip.IsEmpty()) impl_->state.clip = {};
  impl_->state.round = round;
}

void Canvas::ClipPath(const Path& path, bool anti_alias) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  cairo_new_path(cr);
  detail::AppendPath(cr, path);
  cairo_set_antialias(cr, anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr);
  impl_->state.clip_is_box = false;
}

RectF Canvas::ClipBounds() const {
  if (!impl_->cr) return {};
  double x0, y0, x1, y1;
  cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
  return {float(x0), float(y0), float(x1), float(y1)};
}

void Canvas::Clear(Color color) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(cr, color);
  cairo_paint(cr);
  cairo_restore(cr);
}

namespace {

// The pixel most of the ink's box shows now, sampled on a grid of at most
// 12 by 6 points.
Color DominantPixel(const Surface& surface, const RectF& box) {
  const int l = std::max(0, int(std::floor(box.left))), t = std::max(0, int(std::floor(box.top)));
  const int r = std::min(surface.width(), int(std::ceil(box.right)));
  const int b = std::min(surface.height(), int(std::ceil(box.bottom)));
  if (r <= l || b <= t) return 0;
  std::map<Color, int> seen;
  const int sx = std::max(1, (r - l) / 12), sy = std::max(1, (b - t) / 6);
  for (int y = t; y < b; y += sy)
    for (int x = l; x < r; x += sx) ++seen[surface.PixelAt(x, y)];
  Color best = 0;
  int count = -1;
  for (const auto& [c, n] : seen) {
    if (n > count) best = c, count = n;
  }
  return best;
}

// The pixel most of the one-pixel ring just outside the box shows now,
// sampled at no more than 12 points a side.
Color RingPixel(const Surface& surface, const RectF& box) {
  const int l = int(std::floor(box.left)) - 1, t = int(std::floor(box.top)) - 1;
  const int r = int(std::ceil(box.right)), b = int(std::ceil(box.bottom));
  if (r <= l + 1 || b <= t + 1) return 0;
  std::map<Color, int> seen;
  auto at = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < surface.width() && y < surface.height()) ++seen[surface.PixelAt(x, y)];
  };
  const int sx = std::max(1, (r - l) / 12), sy = std::max(1, (b - t) / 12);
  for (int x = l; x <= r; x += sx) at(x, t), at(x, b);
  for (int y = t + 1; y < b; y += sy) at(l, y), at(r, y);
  Color best = 0;
  int count = -1;
  for (const auto& [c, n] : seen) {
    if (n > count) best = c, count = n;
  }
  return best;
}

// Tells the observer of a line or box about to be drawn (user space).
void ReportMark(Canvas& canvas, const RectF& box, const Paint& paint) {
  TextRunObserver* observer = g_text_observer;
  if (observer == nullptr) return;
  const PointF t = canvas.Translation();
  MarkRun mark;
  mark.box = box.Offset(t.x, t.y);
  mark.clip = canvas.ClipBounds().Offset(t.x, t.y);
  mark.color = paint.color;
  mark.dashed = paint.dash.size() >= 2;
  mark.behind = DominantPixel(canvas.surface(), mark.box.Intersect(mark.clip));
  mark.around = RingPixel(canvas.surface(), mark.box.Intersect(mark.clip));
  observer->OnMark(mark);
}

}  // namespace

void Canvas::DrawColor(Color color) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  SetSourceColor(cr, color);
  cairo_paint(cr);
}

void Canvas::DrawLine(float x0, float y0, float x1, float y1, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  if (paint.style == PaintStyle::kFill) {  // a line has no inside: stroke it
    Paint stroke = paint;
    stroke.style = PaintStyle::kStroke;
    DrawLine(x0, y0, x1, y1, stroke);
    return;
  }
  if (g_text_observer != nullptr) {
    const float half = paint.stroke_width * 0.5f;
    ReportMark(*this,
               RectF{std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
                     std::max(y0, y1) + half},
               paint);
  }
  if ((x0 == x1 || y0 == y1) && paint.cap != StrokeCap::kRound && Impl::DashedAsBoxes(paint) &&
      impl_->state.clip_is_box && impl_->DashedAxisLine(x0, y0, x1, y1, paint)) {
    return;
  }
  if ((x0 == x1 || y0 == y1) && paint.cap != StrokeCap::kRound && Impl::StrokesAsBoxes(paint)) {
    const float half = paint.stroke_width * 0.5f;
    const float cap = paint.cap == StrokeCap::kSquare ? half : 0;
    RectF box = x0 == x1 ? RectF{x0 - half, std::min(y0, y1) - cap, x0 + half, std::max(y0, y1) + cap}
                         : RectF{std::min(x0, x1) - cap, y0 - half, std::max(x0, x1) + cap, y0 + half};
    if (!box.IsEmpty()) impl_->FillBoxes(paint, box, nullptr);
    return;
  }
  impl_->Draw(paint, [&] {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  });
}

void Canvas::DrawPolyline(std::span<const PointF> points, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr || points.empty()) return;
  impl_->Draw(paint, [&] {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t idx = 1; idx < points.size(); ++idx) cairo_line_to(cr, points[idx].x, points[idx].y);
  });
}

void Canvas::DrawPolygon(std::span<const PointF> points, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr || points.empty()) return;
  impl_->Draw(paint, [&] {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t idx = 1; idx < points.size(); ++idx) cairo_line_to(cr, points[idx].x, points[idx].y);
    cairo_close_path(cr);
  });
}

void Canvas::DrawRect(const RectF& unsorted, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr) return;
  const RectF rect{std::min(unsorted.left, unsorted.right), std::min(unsorted.top, unsorted.bottom),
                   std::max(unsorted.left, unsorted.right), std::max(unsorted.top, unsorted.bottom)};
  if (g_text_observer != nullptr) ReportMark(*this, rect, paint);
  if (paint.style == PaintStyle::kFill && impl_->state.clip_is_box) {
    // Hard-edged, or soft edges that fall on pixel borders anyway.
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-4; };
    const Impl::State& st = impl_->state;
    if ((!paint.anti_alias || (whole(rect.left + st.tx) && whole(rect.top + st.ty) &&
                               whole(rect.right + st.tx) && whole(rect.bottom + st.ty))) &&
        impl_->OffCorners(impl_->DeviceBox(rect, 0))) {
      if (!rect.IsEmpty()) impl_->BlendBoxes({impl_->DeviceBox(rect, 0)}, paint.color);
      return;
    }
  }
  if (paint.join == StrokeJoin::kMiter && Impl::StrokesAsBoxes(paint) && rect.width() >= 0 &&
      rect.height() >= 0) {
    const float half = paint.stroke_width * 0.5f;
    RectF outer = rect.Inset(-half, -half);
    RectF inner = rect.Inset(half, half);
    impl_->FillBoxes(paint, outer, &inner);
    return;
  }
  impl_->Draw(paint, [&] { cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height()); });
}

void Canvas::DrawRoundRect(const RectF& rect, float radius, const Paint& paint) {
  DrawRoundRect(rect, CornerRadii::Uniform(radius), paint);
}

void Canvas::DrawRoundRect(const RectF& rect, const CornerRadii& radii, const Paint& paint) {
  if (radii.IsZero()) {
    DrawRect(rect, paint);
    return;
  }
  if (!impl_->cr || rect.IsEmpty() || impl_->DrawRoundRectMasked(rect, radii, paint)) return;
  Path path;
  path.AddRoundRect(rect, radii);
  DrawPath(path, paint);
}

void Canvas::DrawCircle(float cx, float cy, float radius, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr || radius <= 0) return;
  impl_->Draw(paint, [&] {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
  });
}

void Canvas::DrawEllipse(const RectF& bounds, const Paint& paint) {
  Path path;
  path.AddEllipse(bounds);
  DrawPath(path, paint);
}

void Canvas::DrawPath(const Path& path, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  if (!cr || path.IsEmpty()) return;
  impl_->Draw(paint, [&] { detail::AppendPath(cr, path); });
}

void Canvas::DrawGradientRect(const RectF& rect, Color from, Color to, bool vertical,
                              const CornerRadii& radii) {
  cairo_t* cr = impl_->cr;
  if (!cr || rect.IsEmpty()) return;
  cairo_pattern_t* pattern = vertical ? cairo_pattern_create_linear(0, rect.top, 0, rect.bottom)
                                      : cairo_pattern_create_linear(rect.left, 0, rect.right, 0);
  auto stop = [pattern](double offset, Color c) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, RedOf(c) / 255.0, GreenOf(c) / 255.0,
                                      BlueOf(c) / 255.0, AlphaOf(c) / 255.0);
  };
  stop(0, from);
  stop(1, to);
  cairo_new_path(cr);
  if (radii.IsZero()) {
    cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  } else {
    Path path;
    path.AddRoundRect(rect, radii);
    detail::AppendPath(cr, path);
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

void Canvas::DrawImage(const Surface& image, const RectF& dest, uint8_t alpha) {
  DrawImage(image, RectF{0, 0, float(image.width()), float(image.height())}, dest, alpha);
}

void Canvas::DrawImage(const Surface& image, const RectF& src, const RectF& dest, uint8_t alpha) {
  cairo_t* cr = impl_->cr;
  cairo_surface_t* source = CairoSurfaceOf(image);
  if (!cr || !source || src.IsEmpty() || dest.IsEmpty() || alpha == 0) return;
  const double sx = dest.width() / src.width();
  const double sy = dest.height() / src.height();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
  cairo_clip(cr);
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, source, -src.left, -src.top);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Unscaled copies stay sharp; scaled ones are smoothed. Pad keeps the
  // edges of a part from fading into the neighbouring pixels of the image.
  const bool unscaled = std::fabs(sx - 1) < 1e-6 && std::fabs(sy - 1) < 1e-6;
  cairo_pattern_set_filter(pattern, unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  if (alpha == 255) {
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
  cairo_restore(cr);
}

namespace {}  // namespace

void SetTextRunObserver(TextRunObserver* observer) {
  g_text_observer = observer;
}

TextRunObserver* CurrentTextRunObserver() {
  return g_text_observer;
}

// Tells the observer of a run about to be drawn (ink, logical in user space).
void Canvas::ReportTextRun(std::string_view utf8, RectF ink, RectF logical, Color color, bool elided,
                           int lines) {
  TextRunObserver* observer = g_text_observer;
  if (observer == nullptr || !impl_->cr) return;
  const PointF t = Translation();
  TextRun run;
  run.text = std::string(utf8);
  run.ink = ink.Offset(t.x, t.y);
  run.logical = logical.Offset(t.x, t.y);
  run.clip = ClipBounds().Offset(t.x, t.y);
  run.color = color;
  run.behind = DominantPixel(*surface_, run.ink.Intersect(run.clip));
  run.elided = elided;
  run.lines = lines;
  observer->OnTextRun(run);
}

float Canvas::DrawText(std::string_view utf8, float x, float baseline_y, const FontSpec& font, Color color) {
  cairo_t* cr = impl_->cr;
  if (!cr || utf8.empty()) return 0;
  // A run seen before (this frame or an earlier one) is drawn without shaping.
  detail::RunCache& cache = detail::RunCache::Shared();
  std::lock_guard lock(cache.mutex());
  detail::RunCache::Run& run = cache.GetDrawable(font, utf8);
  if (g_text_observer != nullptr) {
    const float top = baseline_y - run.extents.baseline;
    ReportTextRun(utf8, run.extents.ink.Offset(x, top), run.extents.logical.Offset(x, top), color, false, 1);
  }
  cairo_new_path(cr);
  cairo_move_to(cr, x, baseline_y - run.extents.baseline);
  // Plain glyphs go to Cairo directly (or as one mask when drawn again);
  // underlines and missing-glyph boxes through Pango.
  if (run.glyphs.drawable() &&
      (impl_->DrawMasked(cache, run, color) || impl_->DrawGlyphMasks(cache, run.glyphs, color)))
    return run.extents.logical.width();
  SetSourceColor(cr, color);
  if (run.glyphs.drawable())
    run.glyphs.Draw(cr);
  else  // a numeric label shaped without a layout gets one for Pango to draw
    pango_cairo_show_layout(cr, run.layout ? run.layout : cache.GetWithLayout(font, utf8).layout);
  return run.extents.logical.width();
}

float Canvas::DrawHaloText(std::string_view utf8, float x, float baseline_y, const FontSpec& font,
                           Color color, Color halo_color, float halo_width) {
  cairo_t* cr = impl_->cr;
  if (!cr || utf8.empty()) return 0;
  detail::RunCache& cache = detail::RunCache::Shared();
  std::lock_guard lock(cache.mutex());
  const detail::RunCache::Run& run = cache.GetWithLayout(font, utf8);
  PangoLayout* layout = run.layout;
  const detail::LayoutExtents e = run.extents;
  if (g_text_observer != nullptr) {
    const float top = baseline_y - e.baseline;
    ReportTextRun(utf8, e.ink.Offset(x, top), e.logical.Offset(x, top), color, false,
                  pango_layout_get_line_count(layout));
  }
  if (halo_width > 0 && AlphaOf(halo_color) != 0) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x, baseline_y - e.baseline);
    pango_cairo_layout_path(cr, layout);
    SetSourceColor(cr, halo_color);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(cr, halo_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  SetSourceColor(cr, color);
  cairo_new_path(cr);
  cairo_move_to(cr, x, baseline_y - e.baseline);
  pango_cairo_show_layout(cr, layout);
  return e.logical.width();
}

namespace {

// Where a block without a layout width starts: placed by hand by its alignment.
float UnboundedBlockLeft(const RectF& rect, const RectF& logical, uint32_t flags) {
  const float width = std::max(0.0f, rect.width());
  if (flags & kTextCenter) return rect.left + (width - logical.width()) * 0.5f - logical.left;
  if (flags & kTextRight) return rect.right - logical.width() - logical.left;
  return rect.left - logical.left;
}

float BlockTop(const RectF& rect, const RectF& logical, uint32_t flags) {
  if (flags & kTextVCenter) return rect.top + (rect.height() - logical.height()) * 0.5f;
  if (flags & kTextBottom) return rect.bottom - logical.height();
  return rect.top;
}

}  // namespace

RectF Canvas::DrawTextInRect(std::string_view utf8, const RectF& rect, const FontSpec& font, Color color,
                             uint32_t flags) {
  cairo_t* cr = impl_->cr;
  if (!cr || utf8.empty()) return {rect.left, rect.top, rect.left, rect.top};
  if (std::optional<RectF> line = DrawLineInRect(utf8, rect, font, color, flags)) return *line;
  detail::PangoText& text = impl_->Text();
  const float width = std::max(0.0f, rect.width());
  PangoLayout* layout = text.SetBlock(font, utf8, width, flags, rect.height());
  detail::LayoutExtents e = text.Extents();
  const bool draw = !(flags & kTextCalcRect);

  // With a layout width Pango aligns each line inside it; without one the
  // block is placed by hand and Pango aligns lines to the widest.
  const bool bounded = pango_layout_get_width(layout) > 0;
  const float x = bounded ? rect.left : UnboundedBlockLeft(rect, e.logical, flags);
  const float y = BlockTop(rect, e.logical, flags);

  if (!draw) return e.logical.Offset(x, y);
  cairo_save(cr);
  if (!(flags & kTextNoClip)) {
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.left, rect.top, width, std::max(0.0f, rect.height()));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr);
  }
  if (g_text_observer != nullptr) {
    ReportTextRun(utf8, e.ink.Offset(x, y), e.logical.Offset(x, y), color, pango_layout_is_ellipsized(layout),
                  pango_layout_get_line_count(layout));
  }
  SetSourceColor(cr, color);
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  return e.logical.Offset(x, y);
}

// Most labels are one line that needs neither wrapping nor elision: placed as
// the block layout would place it and drawn from the run cache, as DrawText
// draws, without shaping a layout per call (clipped as the block would be
// where its ink reaches out of the rectangle). Nothing (the caller lays the
// block out) for several lines or a line wider than a bounded width.
std::optional<RectF> Canvas::DrawLineInRect(std::string_view utf8, const RectF& rect, const FontSpec& font,
                                            Color color, uint32_t flags) {
  if (utf8.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  detail::LayoutExtents e;
  {
    detail::RunCache& cache = detail::RunCache::Shared();
    std::lock_guard lock(cache.mutex());
    e = cache.Get(font, utf8).extents;
  }
  const float width = std::max(0.0f, rect.width());
  const bool wrap = (flags & kTextWordBreak) && !(flags & kTextSingleLine);
  const bool ellipsis = flags & (kTextEndEllipsis | kTextPathEllipsis);
  const bool bounded = width > 0 && (wrap || ellipsis);
  float x = rect.left;
  if (bounded) {
    // Pango's own offset of a line inside a layout width, in its units.
    const int layout_width = int(width * PANGO_SCALE);
    const int line_width = int(std::lround(e.logical.width() * PANGO_SCALE));
    if (line_width > layout_width) return std::nullopt;  // wraps or is cut
    int offset = 0;
    if (flags & kTextCenter) {
      offset = (layout_width - line_width) / 2;
      if (((layout_width | line_width) & (PANGO_SCALE - 1)) == 0) offset = PANGO_UNITS_ROUND(offset);
    } else if (flags & kTextRight) {
      offset = layout_width - line_width;
    }
    x = rect.left + float(offset) / PANGO_SCALE;
  } else {
    x = UnboundedBlockLeft(rect, e.logical, flags);
  }
  const float y = BlockTop(rect, e.logical, flags);
  const RectF logical = e.logical.Offset(x, y);
  if (flags & kTextCalcRect) return logical;
  if (!(flags & kTextNoClip)) {
    // Only ink meets the clip (a line taller than its row still fits); the
    // clip snaps to whole pixels, so the ink must stay inside those.
    const RectF ink = e.ink.Offset(x, y);
    if (!ink.IsEmpty() &&
        (std::floor(ink.left) < std::ceil(rect.left) || std::floor(ink.top) < std::ceil(rect.top) ||
         std::ceil(ink.right) > std::floor(rect.right) || std::ceil(ink.bottom) > std::floor(rect.bottom))) {
      // A number wider than its cell: the same clip the block layout sets,
      // around the cached run.
      const RectF clip{rect.left, rect.top, std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
      CanvasSaver saver(*this);
      ClipRect(clip);
      DrawText(utf8, x, y + e.baseline, font, color);
      return logical;
    }
  }
  DrawText(utf8, x, y + e.baseline, font, color);
  return logical;
}

// Runs are measured where DrawText finds them, the shared run cache, unless
// the canvas is scaled or rotated: its own context then lays text out under
// that transform. An edit measures its text every frame to place the caret.
namespace {
bool MeasuresFromRunCache(cairo_t* cr) {
  if (!cr) return true;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0;
}
}  // namespace

float Canvas::MeasureAdvance(std::string_view utf8, const FontSpec& font) {
  if (MeasuresFromRunCache(impl_->cr)) return PangoTextMeasurer::Instance().Advance(font, utf8);
  return impl_->Text().Advance(font, utf8);
}

RectF Canvas::MeasureInk(std::string_view utf8, const FontSpec& font) {
  if (MeasuresFromRunCache(impl_->cr)) return PangoTextMeasurer::Instance().InkBounds(font, utf8);
  return impl_->Text().InkBounds(font, utf8);
}

FontMetrics Canvas::Metrics(const FontSpec& font) {
  if (!impl_->cr) return PangoTextMeasurer::Instance().Metrics(font);
  return impl_->Text().Metrics(font);
}

}  // namespace zov::canvas
