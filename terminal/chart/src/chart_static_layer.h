#pragma once
// What a frame paints first and what rarely changes between frames: the
// background, pane frames and grid, title, price scale, sub-pane value axes
// and time axis. What they drew is kept with the inputs it was painted from
// and copied into the next frame while those inputs stay the same.
#include <array>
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
  std::array<unsigned char, sizeof(quorvel::app::ThemePalette)> palette{};

  bool operator==(const ChartStaticLayerKey&) const = default;
};

// Kept as the runs of pixels the static painters left unlike the background,
// row by row: a frame is mostly background, which its clear paints anyway.
struct ChartStaticLayer {
  struct Span {
    int row, left, right;  // relative to the control; right is past the end
    size_t offset;         // first pixel in `pixels`
  };
  ChartStaticLayerKey key;
  std::vector<Span> spans;
  std::vector<uint32_t> pixels;
  std::vector<ChartTextRun> runs;  // the layer's text runs, handed on to each frame's record
  bool valid = false;
  ChartStaticLayerKey last_key;  // the inputs of the frame before
  bool have_last = false;
  int paints = 0;  // times the layer was painted anew
};

}  // namespace quorvel::chart
