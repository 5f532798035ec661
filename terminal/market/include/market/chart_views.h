#pragma once
// The chart views of the main window: view keys, chart arrangements, the 25
// grid layouts as one table, the pager grids, the indicator codes of the
// toolbars and the per-layout indicator and formula texts (keys 14 and 19).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::market {

// How the current chart set was built (the numbers are stored and compared).
enum class ChartArrangement : int {
  Single = 0,
  Periods120m30m5m = 1,
  PeriodsDay60m15m = 2,
  MultiSymbolPager = 4,
  PeriodsDay60m30m = 5,
  Periods60m15m5m = 6,
  Periods5m3m1m = 10,
  Grid = 11,
};

struct ChartIndicatorState {
  int kline_type = 2;           // bit 0: the DK overlay
  uint32_t overlay_mask = 0x1;  // EMA
  uint32_t sub_mask = 0x5;      // VOL and MACD
  bool operator==(const ChartIndicatorState&) const = default;
};

// Overlay bits a grid or pager rebuild never carries over.
inline constexpr uint32_t kRebuildClearedOverlays = 0x2280;

// Top pages and strategy pages that own chart views.
inline constexpr int kTopPageWatchlist = 2;
inline constexpr int kTopPageMarket = 3;
inline constexpr int kTopPageMarketWatch = 5;
inline constexpr int kTopPageStrategy = 6;
inline constexpr int kTopPageStockSelection = 7;

// The view key of the page showing ("stocks", "watchlist", "livetrading", …;
// empty when the page has no view).
std::string ChartViewKey(int top_page, int strategy_page, int market_index);
// The page-level indicator toolbar of a view key, or empty.
std::string IndicatorToolbarName(std::string_view view_key);
inline std::string ChartViewName(std::string_view key) {
  return "klinechartsview." + std::string(key);
}

// Periods of the three charts of a multi-period arrangement; -1 for the
// remembered period (the single chart) and for the other arrangements.
std::array<int, 3> ArrangementPeriods(ChartArrangement arrangement);

// ---- grid layouts
// A node of a view's arrangement: the container stacks rows, a row lays out
// cells and columns left to right, a column stacks rows again.
struct GridNode {
  enum Kind { kCell, kRow, kColumn } kind = kCell;
  std::vector<GridNode> children;
};

inline constexpr int kGridLayoutCount = 25;
struct GridLayoutInfo {
  const char* label;  // the split menu's text
  int charts;
  const char* rows;  // rows joined by "/"; a row's items by " ": n cells, or "[rows]" a column
};
const std::array<GridLayoutInfo, kGridLayoutCount>& GridLayouts();
// The rows of the view container for a layout (0..24; others give layout 7's).
std::vector<GridNode> GridLayoutRows(int layout);
// The pager grid for 2, 4, 6 or 9 charts (any other size: 9).
std::vector<GridNode> PagerGridRows(int page_size);
int NormalizePageSize(int page_size);
// Grid chart k's period from the layout's key 10 entries (unset: 4, 1, 13, 2, 3, 0).
int GridChartPeriod(const std::array<int, 6>& stored, int chart);
// Every unset entry filled with its default, as key 10 is written.
std::array<int, 6> FillGridPeriods(std::array<int, 6> stored);

// ---- indicator codes
enum class IndicatorGroup { kDk, kMain, kSub };
struct IndicatorCode {
  const char* code;
  const char* text;  // the per-chart button's text
  IndicatorGroup group;
  uint32_t bit;
};
// In toolbar order: DK and the main overlays, then the sub-indicators.
const std::vector<IndicatorCode>& IndicatorCodes();
// A per-chart button's code ("123LAW", "顾比" and "海龟" accepted); null when unknown.
const IndicatorCode* FindIndicatorCode(std::string_view code);
// The page-level buttons the sync visits, in order ("btn.DC" mirrors EMA).
const std::vector<std::pair<std::string, IndicatorCode>>& PageIndicatorButtons();
bool IndicatorStateBit(const ChartIndicatorState& state, const IndicatorCode& code);
// "ibtn.{code}.{index}".
std::string ChartButtonName(std::string_view code, int chart_index);
// Splits "ibtn.{code}.{digits}"; false when the name is not one.
bool ParseChartButtonName(std::string_view name, std::string* code, int* chart_index);

// ---- key 14 and key 19 section values
std::string FormatIndicatorSetting(const std::vector<ChartIndicatorState>& states);
void ParseIndicatorSettings(const std::string& value, std::vector<ChartIndicatorState>& states);
std::string JoinFormulaParams(const std::vector<std::string>& texts);
std::vector<std::string> SplitFormulaParams(const std::string& value);

}  // namespace quorvel::market
