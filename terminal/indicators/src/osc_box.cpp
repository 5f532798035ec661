/*
 * Finds the best recent sideways price box and reports whether a close has left it. OSC_BOX
 * gathers the series and limits in a BoxSearchContext, then tries each allowed length at several
 * end bars. DetectOscillationBox rejects a candidate with -1 or fills it in and returns a quality
 * from 0 to 1. The highest score after a penalty for ending early wins, and the closes are then
 * scanned for the first break.
 */
#include "indicators/osc_box.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "script_checks.h"

namespace quorvel::indicators {
namespace {

constexpr int kEndOffsets = 7;        // the box may end up to 6 bars before the last
constexpr double kEndPenalty = 0.06;  // per bar of end offset
constexpr int kRangeBars = 30;

double Clamp01(double value) {
  return std::clamp(value, 0.0, 1.0);
}

// The share of the box between its first and last touch: touches at bars 10, 14 and 30 with len 40
// give 0.5. The bars must be in ascending order.
double TouchSpread(const std::vector<int>& bars, int len) {
  if (bars.size() < 2) return 0.0;
  return static_cast<double>(bars.back() - bars.front()) / std::max(len, 1);
}

}  // namespace

std::string ToString(const OscBoxResult& box) {
  if (!box.valid) return "OscBox(valid=False)";
  const char* state = box.state == 1 ? "BREAK_UP" : box.state == 2 ? "BREAK_DOWN" : "INSIDE";
  return fmt::format(
      "OscBox(state={}, top={:.4f}, bottom={:.4f}, mid={:.4f}, height={:.4f}, touches=[{},{}], "
      "quality={:.3f}, "
      "range=[{},{}])",
      state, box.top, box.bottom, box.mid, box.height, box.upper_touches, box.lower_touches, box.quality,
      box.start_idx, box.end_idx);
}

// Both start and end are inclusive. On rejection out is left untouched and may still hold an
// earlier candidate, so callers must check the return value first.
double DetectOscillationBox(const BoxSearchContext& context, int start, int end, OscBoxResult& out) {
  const int len = end - start;
  const int bars = len + 1;
  if (bars < context.min_len || start < 0 || end >= context.count) return -1.0;
  const double top = detail::WindowHighest(context.high.data(), start, end);
  const double bottom = detail::WindowLowest(context.low.data(), start, end);
  const double height = top - bottom;
  // Written as negated tests so that a NaN height is refused too.
  if (!(height > 1e-9) || !(height / context.scale <= context.max_height_ratio) ||
      !(height / context.scale >= context.min_height_ratio)) {
    return -1.0;
  }

  // Least-squares slope of close against 0 .. len.
  double sx = 0.0, sxx = 0.0, sxy = 0.0, sy = 0.0;
  for (int bar = start; bar <= end; ++bar) {
    const double x = bar - start;
    sx += x;
    sxx += x * x;
    sxy += x * context.close[bar];
    sy += context.close[bar];
  }
  const double denominator = bars * sxx - sx * sx;
  const double slope = std::fabs(denominator) < 1e-12 ? 0.0 : (bars * sxy - sx * sy) / denominator;
  // Drift is the move of the fitted line over the box as a share of its height: slope 0.05 over
  // len 40 with height 4 gives 0.5.
  const double drift = std::fabs(slope) * len / height;
  if (!(drift <= context.max_drift)) return -1.0;

  // How near a bar must come to an edge to count as a touch. The average range sets a minimum, so
  // a low box does not demand near-exact hits.
  const double zone = std::max(0.5 * context.average_range, context.zone_fraction * height);
  const double mid = (top + bottom) * 0.5;
  std::vector<int> upper_bars;
  std::vector<int> lower_bars;
  int crossings = 0;
  int prev_side = 0;
  for (int bar = start; bar <= end; ++bar) {
    // With a wide zone, one bar can touch both edges and is then counted in both lists.
    if (context.high[bar] >= top - zone) upper_bars.push_back(bar);
    if (context.low[bar] <= bottom + zone) lower_bars.push_back(bar);
    const int side = context.close[bar] >= mid ? 1 : -1;
    // The first bar has no previous side to compare with; a close exactly at mid counts as the
    // upper side.
    if (bar > start && side != prev_side) ++crossings;
    prev_side = side;
  }
  const auto min_touches = static_cast<std::size_t>(context.min_touches);
  if (upper_bars.size() < min_touches || lower_bars.size() < min_touches ||
      crossings < context.min_crossings) {
    return -1.0;
  }

  // Each part is capped at 1 and the weights add up to 1. The caps are reached at 8 touches in
  // total, 4 crossings and 80 bars.
  const double a = Clamp01(1.0 - drift / context.max_drift);
  const double t = Clamp01(static_cast<double>(upper_bars.size() + lower_bars.size()) * 0.125);
  const double c = Clamp01(crossings * 0.25);
  const double p = Clamp01((TouchSpread(upper_bars, len) + TouchSpread(lower_bars, len)) * 0.5);
  const double l = Clamp01(bars / 80.0);
  const double quality = 0.3 * a + 0.24 * t + 0.2 * c + 0.16 * p + 0.1 * l;

  out = OscBoxResult{};
  out.valid = true;
  out.start_idx = start;
  out.end_idx = end;
  out.top = top;
  out.bottom = bottom;
  out.mid = mid;
  out.height = height;
  // The sizes must be read before the vectors are moved out below.
  out.upper_touches = static_cast<int>(upper_bars.size());
  out.lower_touches = static_cast<int>(lower_bars.size());
  out.quality = quality;
  out.upper_touch_bars = std::move(upper_bars);
  out.lower_touch_bars = std::move(lower_bars);
  return quality;
}

namespace script {

// Finding no box is not an error: the result comes back with valid unset, as it does for a series
// shorter than min_len.
zov::Result<OscBoxResult> OSC_BOX(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close,
                                  int min_len, int max_len) {
  if (auto err = detail::CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = detail::CheckAtLeast("OSC_BOX", "min_len", min_len, 5)) return *err;
  if (max_len < min_len) return ArgumentError("OSC_BOX max_len must be >= min_len");
  OscBoxResult invalid;
  if (close.size() < static_cast<std::size_t>(min_len)) return invalid;
  const int count = static_cast<int>(close.size());
  const int last = count - 1;

  BoxSearchContext context;
  context.min_len = min_len;
  context.count = count;
  context.high = high.values;
  context.low = low.values;
  context.close = close.values;
  context.scale = std::max(std::fabs(close[last]), 1e-6);
  // Starts at bar 1 at the earliest because the range needs a previous close. With 100 bars it
  // covers 70 to 99, and min_len of at least 5 ensures the divisor is not zero.
  const int range_first = std::max(count - kRangeBars, 1);
  double range_sum = 0.0;
  for (int bar = range_first; bar <= last; ++bar) {
    range_sum += std::max(
        {high[bar] - low[bar], std::fabs(high[bar] - close[bar - 1]), std::fabs(low[bar] - close[bar - 1])});
  }
  context.average_range = range_sum / (last - range_first + 1);

  OscBoxResult best;
  double best_score = -1.0;
  OscBoxResult candidate;
  for (int offset = 0; offset < kEndOffsets; ++offset) {
    const int end = last - offset;
    // Larger offsets only move the end further back, so no later one could fit either.
    if (end - min_len + 1 < 0) break;
    // Lengths stop where the start would fall before bar 0; max_len may be huge.
    for (int length = min_len; length <= max_len && length <= end + 1; ++length) {
      const double quality = DetectOscillationBox(context, end - length + 1, end, candidate);
      if (quality < 0.0) continue;
      // A quality of 0.8 ending 3 bars back scores 0.656 and loses to 0.7 at the last bar.
      const double score = (1.0 - kEndPenalty * offset) * quality;
      // On equal scores the earlier find stays, which favours the later end bar and then the
      // shorter box.
      if (score > best_score) {
        best_score = score;
        best = candidate;
      }
    }
  }
  if (!best.valid) return invalid;

  // A close must clear the edge by 2% of the height: a box from 100 to 110 breaks above 110.2 or
  // below 99.8.
  const double margin = std::max(best.height, 1e-9) * 0.02;
  // The bars after the box; a box ending at the last bar tests the last close itself.
  for (int bar = best.end_idx == last ? last : best.end_idx + 1; bar <= last; ++bar) {
    if (close[bar] > best.top + margin) {
      best.state = 1;
      best.break_idx = bar;
      break;
    }
    if (close[bar] < best.bottom - margin) {
      best.state = 2;
      best.break_idx = bar;
      break;
    }
  }
  return best;
}

}  // namespace script
}  // namespace quorvel::indicators
