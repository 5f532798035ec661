#pragma once
// Least-squares trend channel started at a recent swing point, with the bars of
// the last 20 that closed outside it. Scripts see TrendChannelData and
// TrendChannelBreakout.

#include <span>
#include <string>
#include <vector>

#include "indicators/series_arg.h"

namespace quorvel::indicators {

struct TrendChannelBreakoutData {
  int bar_idx = 0;
  int side = 0;           // 0 above the upper line, 1 below the lower line
  double distance = 0.0;  // how far the close lies beyond the line, positive
};

struct TrendChannelResult {
  bool valid = false;
  int start_idx = 0;
  int end_idx = 0;         // always the last bar of the input
  double slope = 0.0;      // price per bar of the middle line
  double intercept = 0.0;  // middle line at bar index 0 (absolute bar indices)
  double upper_offset = 0.0;
  double lower_offset = 0.0;  // the upper offset negated
  int direction = 0;          // 0 flat, 1 up, 2 down
  double r_squared = 0.0;
  double sigma = 0.0;  // root-mean-square residual
  double upper = 0.0;  // lines at end_idx
  double mid = 0.0;
  double lower = 0.0;
  std::vector<TrendChannelBreakoutData> breakouts;  // oldest first
};

// Parameters of one channel fit.
struct ChannelFitContext {
  int last = 0;
  int min_length = 20;
  std::span<const double> close;
  double r2_threshold = 0.55;     // below it the channel is widened by 15 %
  double width_multiplier = 2.0;  // half width in sigmas
  double scale = 1.0;             // max(|close[last]|, 1e-6)
};

std::string ToString(const TrendChannelBreakoutData& breakout);
std::string ToString(const TrendChannelResult& channel);

// Fit of close[start .. last]; invalid when shorter than the minimum length.
TrendChannelResult FitTrendChannel(const ChannelFitContext& context, int start);

namespace script {
zov::Result<TrendChannelResult> TREND_CHANNEL(const SeriesArg& high, const SeriesArg& low,
                                              const SeriesArg& close, int wave_period = 34);
}  // namespace script

}  // namespace quorvel::indicators
