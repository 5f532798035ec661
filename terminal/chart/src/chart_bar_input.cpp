#include "chart_bar_input.h"

#include <algorithm>
#include <cmath>

namespace quorvel::chart {
namespace {

constexpr int64_t kLatestBarTime = 4'102'444'800;  // 2100-01-01

// No market the chart shows trades at or below zero: a zero is a missing
// price, and one of them takes the scale down to 0.
bool Price(double value) {
  return std::isfinite(value) && value > 0;
}

bool EarlierTime(const KLineBar& a, const KLineBar& b) {
  return a.time < b.time;
}

}  // namespace

bool IsDrawableBar(const KLineBar& bar) {
  if (!Price(bar.open) || !Price(bar.high) || !Price(bar.low) || !Price(bar.close)) return false;
  if (bar.high < bar.low) return false;
  // The open and the close are trades of the bar: within its range.
  if (bar.open < bar.low || bar.open > bar.high || bar.close < bar.low || bar.close > bar.high) return false;
  if (bar.volume < 0) return false;
  return bar.time >= 0 && bar.time < kLatestBarTime;
}

ChartBarInput PrepareChartBars(const std::vector<KLineBar>& bars) {
  ChartBarInput input;
  const bool all_drawable = std::all_of(bars.begin(), bars.end(), IsDrawableBar);
  if (all_drawable && std::is_sorted(bars.begin(), bars.end(), EarlierTime)) {
    input.bars = &bars;
    return input;
  }
  input.kept.reserve(bars.size());
  for (const KLineBar& bar : bars) {
    if (IsDrawableBar(bar)) input.kept.push_back(bar);
  }
  input.dropped = bars.size() - input.kept.size();
  std::stable_sort(input.kept.begin(), input.kept.end(), EarlierTime);
  input.bars = &input.kept;
  return input;
}

}  // namespace quorvel::chart
