/*
 * Fits a price channel around the closes: straight lines are fitted by least squares from several
 * candidate start bars to the last bar, each is scored, and the best one becomes the channel. The
 * candidates come from the wave swings plus one fixed-age start. The fitting step fills in slope,
 * intercept and offsets only; the levels at the last bar and the recent breakouts are added once
 * the winner is known. A result whose valid flag is unset means that no usable channel was found.
 */
#include "indicators/trend_channel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "indicators/wave_swing.h"
#include "script_checks.h"

namespace quorvel::indicators {
namespace {

// An age counts bars back from the last one, so a start aged 19 spans 20 bars and just meets
// kMinBars; age 239 spans 240.
constexpr int kMinBars = 20;
constexpr int kMinStartAge = 19;
constexpr int kMaxStartAge = 239;
constexpr int kFallbackAge = 80;
constexpr int kBreakoutLookback = 20;

}  // namespace

std::string ToString(const TrendChannelBreakoutData& breakout) {
  return fmt::format("Breakout(bar_idx={}, side={}, distance={:.4f})", breakout.bar_idx,
                     breakout.side == 0 ? "ABOVE_UPPER" : "BELOW_LOWER", breakout.distance);
}

std::string ToString(const TrendChannelResult& channel) {
  if (!channel.valid) return "TrendChannel(valid=False)";
  const char* direction = channel.direction == 1 ? "UP" : channel.direction == 2 ? "DOWN" : "FLAT";
  return fmt::format(
      "TrendChannel(dir={}, U={:.4f}, M={:.4f}, L={:.4f}, R2={:.4f}, range=[{},{}], breakouts={})", direction,
      channel.upper, channel.mid, channel.lower, channel.r_squared, channel.start_idx, channel.end_idx,
      channel.breakouts.size());
}

// Bars are numbered from the start of the whole series, not from start, so slope * bar + intercept
// gives the line at a bar directly. A negative start or too few bars returns an invalid fit before
// any close is read.
TrendChannelResult FitTrendChannel(const ChannelFitContext& context, int start) {
  TrendChannelResult fit;
  const int count = context.last - start + 1;
  if (count < context.min_length || start < 0) return fit;
  const double n = count;
  double sx = 0.0, sxx = 0.0, sxy = 0.0, sy = 0.0;
  for (int bar = start; bar <= context.last; ++bar) {
    const double x = bar;
    const double y = context.close[bar];
    sx += x;
    sxx += x * x;
    sxy += x * y;
    sy += y;
  }
  // Depends on the bar numbers alone: bars 0 to 19 give 20 * 2470 - 190 * 190 = 13300. A single
  // bar gives 0, which would divide by zero below.
  const double denominator = n * sxx - sx * sx;
  if (std::fabs(denominator) < 1e-12) return fit;
  const double slope = (n * sxy - sy * sx) / denominator;
  const double intercept = (sy - slope * sx) / n;
  const double mean_y = sy / n;
  double sse = 0.0, sst = 0.0;
  for (int bar = start; bar <= context.last; ++bar) {
    const double y = context.close[bar];
    const double residual = y - (slope * bar + intercept);
    sse += residual * residual;
    sst += (y - mean_y) * (y - mean_y);
  }
  // Closes without variance score 0 here, as the ratio would otherwise divide by almost nothing.
  fit.r_squared = sst > 1e-12 ? std::clamp(1.0 - sse / sst, 0.0, 1.0) : 0.0;
  fit.sigma = std::sqrt(sse / n);
  double half_width = fit.sigma * context.width_multiplier;
  // A loose fit gets a band 15% wider: sigma 2 with multiplier 2 gives 4, or 4.6 below the
  // threshold.
  if (fit.r_squared < context.r2_threshold) half_width *= 1.15;
  fit.upper_offset = half_width;
  fit.lower_offset = -half_width;
  // Dividing by the price scale makes the limits independent of price level: at scale 100, a slope
  // of 0.03 per bar is 3e-4, hence up.
  const double relative_slope = slope / context.scale;
  fit.direction = relative_slope > 2e-4 ? 1 : relative_slope < -2e-4 ? 2 : 0;
  fit.slope = slope;
  fit.intercept = intercept;
  fit.start_idx = start;
  fit.end_idx = context.last;
  fit.valid = true;
  return fit;
}

namespace script {

zov::Result<TrendChannelResult> TREND_CHANNEL(const SeriesArg& high, const SeriesArg& low,
                                              const SeriesArg& close, int wave_period) {
  if (auto err = detail::CheckArrays({&high, &low, &close}, true)) return *err;
  if (auto err = detail::CheckAtLeast("TREND_CHANNEL", "wave_period", wave_period, 2)) return *err;
  TrendChannelResult invalid;
  if (close.size() < static_cast<std::size_t>(kMinBars)) return invalid;
  const int last = static_cast<int>(close.size()) - 1;
  ChannelFitContext context;
  context.last = last;
  context.min_length = kMinBars;
  context.close = close.values;
  // The floor keeps the later divisions by scale finite when the last close is 0.
  context.scale = std::max(std::fabs(close[last]), 1e-6);

  // Recent swing points first, then a fixed-age fallback start.
  std::vector<int> starts;
  const std::vector<WaveSwingPoint> swings = FindWaveSwings(high.values, low.values, wave_period);
  // Newest swing first, because the position in starts decides the recency bonus below.
  for (auto it = swings.rbegin(); it != swings.rend(); ++it) {
    const int age = last - it->index;
    if (age >= kMinStartAge && age <= kMaxStartAge) starts.push_back(it->index);
  }
  const int fallback = last > kFallbackAge ? last - kFallbackAge : 0;
  if (last - fallback + 1 >= kMinBars && std::find(starts.begin(), starts.end(), fallback) == starts.end()) {
    starts.push_back(fallback);
  }
  if (starts.empty()) return invalid;

  TrendChannelResult best;
  double best_score = 0.0;
  const auto candidates = static_cast<double>(starts.size());
  for (std::size_t pos = 0; pos < starts.size(); ++pos) {
    TrendChannelResult fit = FitTrendChannel(context, starts[pos]);
    if (!fit.valid) continue;
    // The bonus falls evenly along the list: four candidates get 0.15, 0.10, 0.05 and 0. A lone
    // candidate is handled apart, since its divisor would be 0.
    const double recency =
        starts.size() == 1 ? 0.15 : 0.15 * (1.0 - static_cast<double>(pos) / (candidates - 1.0));
    const double steepness = 0.1 * std::min(1.0, std::fabs(fit.slope / context.scale) / 0.001);
    const double score = fit.r_squared + recency + steepness;
    // On equal scores the earlier candidate stays.
    if (!best.valid || score > best_score) {
      best = fit;
      best_score = score;
    }
  }
  if (!best.valid) return invalid;
  // Only a channel that is both poorly fitted and nearly flat is dropped; either trait alone is
  // accepted.
  if (best.r_squared < 0.1 && std::fabs(best.slope / context.scale) < 5e-5) return invalid;

  best.mid = last * best.slope + best.intercept;
  best.upper = best.mid + best.upper_offset;
  best.lower = best.mid + best.lower_offset;
  // A close must pass the band by more than this margin to count, yet the stored distance is
  // measured from the band itself.
  const double margin = 0.05 * best.sigma;
  for (int bar = std::max(best.start_idx, last - (kBreakoutLookback - 1)); bar <= last; ++bar) {
    const double mid = bar * best.slope + best.intercept;
    const double upper = mid + best.upper_offset;
    const double lower = mid + best.lower_offset;
    if (close[bar] > upper + margin) {
      best.breakouts.push_back({bar, 0, close[bar] - upper});
    } else if (close[bar] < lower - margin) {
      best.breakouts.push_back({bar, 1, lower - close[bar]});
    }
  }
  return best;
}

}  // namespace script
}  // namespace quorvel::indicators
