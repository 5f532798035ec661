#pragma once
// What a history load lets into the series: bars the chart can draw, in time
// order. A reply may hold anything; one bad bar must not take the scale and
// with it every other bar off the chart.

#include <cstddef>
#include <vector>

#include "chart/kline_charts.h"

namespace quorvel::chart {

// Finite prices above zero, a high at or above the low with the open and the
// close between them, a volume of zero or more, and a time from 0 to before 2100. The replies' readers hold
// times to the exchanges' years; this is what the calendar and the scale survive.
bool IsDrawableBar(const KLineBar& bar);

struct ChartBarInput {
  const std::vector<KLineBar>* bars = nullptr;  // the input itself when it needed nothing
  std::vector<KLineBar> kept;                   // else the drawable bars, sorted stably by time
  std::size_t dropped = 0;
};

// Drops what cannot be drawn and sorts the rest by time; equal times keep
// their order, so the later of two replaces the earlier as before.
ChartBarInput PrepareChartBars(const std::vector<KLineBar>& bars);

}  // namespace quorvel::chart
