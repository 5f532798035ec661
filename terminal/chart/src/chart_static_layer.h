#pragma once
// What a frame paints first and what rarely changes between frames: the
// background, pane frames and grid, title, price scale, sub-pane value axes
// and time axis. What they drew is kept with the inputs it was painted from
// and copied into the next frame while those inputs stay the same.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "chart/kline_charts.h"

namespace quorvel::chart {

// Every input of the static painters. Anything they read that is left out
// here would let a stale layer show, so the palette is compared whole.
struct ChartStaticLayerKey {
  int left = 0, top = 0, right = 0, bottom = 0;
  int surface_w = 0, surface_h = 0, shift_x = 0,
      shift_y = 0;  // the part of the control kept is on the surface
  ChartRect ctrl;
  int main_x = 0, main_y = 0, main_w = 0, main_h = 0;
  std::vector<ChartRect> sub_rects;
  std::vector<int> sub_codes;
  std::vector<std::pair<double, double>> sub_scales;
  double price_max = 0, price_min = 0;
  std::wstring price_format;
  int first = 0, last = 0, period = 0;
  float slot_width = 0, body_width = 0;
  bool has_bars = false, has_bar_map = false;
  uint64_t times_hash = 0;  // bar times around the visible range and the period's start times
  std::string title;
  bool period_button = false;
  const void* measurer = nullptr;
  unsigned scale_labels = 0;  // the scale labels clear of the last-price tag
  std::array<unsigned char, sizeof(quorvel::app::ThemePalette)> palette{};

  bool operator==(const ChartStaticLayerKey&) const = default;
};

// Kept as the runs of pixels the static painters left unlike the background,
// row by row: a frame is mostly background, which its clear paints anyway.
// Two layers are kept: a price bouncing between bid and ask moves a scale
// back and forth, and each of its two states then keeps its own layer.
struct ChartStaticLayer {
  struct Span {
    int row, left, right;  // relative to the control; right is past the end
    size_t offset;         // first pixel in `pixels`
  };
  struct Kept {
    ChartStaticLayerKey key;
    std::vector<Span> spans;
    std::vector<uint32_t> pixels;
    std::vector<ChartTextRun> runs;  // the layer's text runs, handed on to each frame's record
    bool valid = false;
    uint64_t used = 0;  // frame it was last copied or read in
  };
  std::array<Kept, 2> kept;
  std::array<ChartStaticLayerKey, 2> recent;  // the inputs of the two frames before, newest first
  int recent_count = 0;
  uint64_t frames = 0;
  int paints = 0;  // times a layer was read from a frame

  Kept* Find(const ChartStaticLayerKey& key) {
    for (Kept& k : kept) {
      if (k.valid && k.key == key) return &k;
    }
    return nullptr;
  }
  bool Recent(const ChartStaticLayerKey& key) const {
    for (int i = 0; i < recent_count; ++i) {
      if (recent[i] == key) return true;
    }
    return false;
  }
  void Remember(const ChartStaticLayerKey& key) {
    if (recent_count > 0 && recent[0] == key) return;
    recent[1] = std::move(recent[0]);
    recent[0] = key;
    recent_count = std::min(recent_count + 1, 2);
  }
  // Writes the kept layer for `key` over a cleared buffer whose first pixel
  // is the control's (x0, y0), within [left, right) x [top, bottom) of the
  // control; false when no layer is kept for those inputs.
  bool CopyInto(const ChartStaticLayerKey& key, uint32_t* out, ptrdiff_t stride, int x0, int y0, int left,
                int top, int right, int bottom);
  // The same from a layer already found.
  static void CopySpans(const Kept& layer, uint32_t* out, ptrdiff_t stride, int x0, int y0, int left, int top,
                        int right, int bottom);
  // The slot a new layer goes to: an empty one, else the one unused longest.
  Kept& Slot() {
    for (Kept& k : kept) {
      if (!k.valid) return k;
    }
    return kept[0].used <= kept[1].used ? kept[0] : kept[1];
  }
};

// One step of the layers' input hashes.
inline uint64_t MixLayerHash(uint64_t hash, uint64_t value) {
  return (hash ^ value) * 0x100000001B3ULL;
}

// Whether a canvas coordinate lies on a pixel edge: the layers copy pixels
// straight only under whole-pixel shifts and clips.
inline bool OnPixelEdge(float v) {
  return v == std::floor(v);
}

// The inputs of the static layer for the control at rc (the surface's size
// and the canvas's shift are left for the caller).
ChartStaticLayerKey MakeStaticLayerKey(const CKLineCharts& c, const zov::uikit::RECT& rc);

}  // namespace quorvel::chart
