#pragma once
// Pure transformations of a bar series before a chart sees it: forward
// adjustment for ex-rights events, weekly bars from daily ones, and the one
// conversion of the engine's chart bar records. Dates come from the
// wall-clock time broken down as UTC, never the machine's zone.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formula/kline_bar.h"
#include "net/market_info_records.h"
#include "strategy/chart_bar_record.h"

namespace quorvel::market {

using formula_engine::KLineBar;

// yyyymmdd of a wall-clock time; 0 when it cannot be broken down.
int32_t BarDate(int64_t time);

// Scales the bars before each ex-rights date (categories 1, 11, 12).
void ApplyForwardAdjustment(std::vector<KLineBar>& bars, const std::vector<XdxrEvent>& events);
// One bar per Monday-started week, timed at that Monday's midnight.
void AggregateWeeklyBars(const std::vector<KLineBar>& daily, std::vector<KLineBar>& weekly);
using quorvel::strategy::ToKLineBars;

// The process-wide ex-rights records by symbol (UI thread); an entry is
// replaced whole by each successful reply and never removed.
std::map<std::string, std::vector<XdxrEvent>>& ExRightsStore();

// A-share stocks (sh6…, sz00…/sz30…, bj8…/bj4…, six digits); indices are not.
bool IsAShareStockSymbol(const std::string& symbol);

}  // namespace quorvel::market
