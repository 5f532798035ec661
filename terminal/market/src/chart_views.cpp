/*
 * Turns page numbers, layout numbers, button names and stored setting texts into the values the
 * chart pages work with, and back again. Grids are kept as short row texts in one fixed table: a
 * layout number picks a text, and a small recursive parser makes the node tree from which the
 * chart cells are built. One table of indicator codes drives button names, state lookups and bit
 * masks, so a row added there reaches both the page buttons and the per-chart bars. The functions
 * hold no state beyond constant tables.
 */
#include "market/chart_views.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "market/market_watch_controller.h"

namespace quorvel::market {

// An empty result means the page has no chart view, so callers must test for it before they build
// a view name.
std::string ChartViewKey(int top_page, int strategy_page, int market_index) {
  switch (top_page) {
    case kTopPageMarketWatch:
      return MarketViewSuffix(market_index);
    case kTopPageWatchlist:
      return "watchlist";
    case kTopPageStockSelection:
      return "stockselection";
    case kTopPageStrategy: {
      // The order follows the strategy page number: 2 is papertrading and 3 is livetrading, the
      // same numbers RebuildGrid compares against.
      static constexpr std::array<const char*, 5> kKeys{"research", "backtest", "papertrading", "livetrading",
                                                        "tradeescrow"};
      if (strategy_page >= 0 && strategy_page < static_cast<int>(kKeys.size())) return kKeys[strategy_page];
      return {};
    }
    default:
      return {};
  }
}

// Views without a row here, such as "papertrading", get an empty name, which leaves
// SyncIndicatorButtons without a toolbar to search first.
std::string IndicatorToolbarName(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kToolbars{{
      {"stocks", "indicator_toolbar_stocks"},
      {"stocks.hk", "indicator_toolbar_stocks_hk"},
      {"futures", "indicator_toolbar_futures"},
      {"foreign", "indicator_toolbar_foreign"},
      {"watchlist", "indicator_toolbar_watchlist"},
      {"backtest", "indicator_toolbar_backtest"},
      {"livetrading", "indicator_toolbar_livetrading"},
  }};
  for (const auto& [view, toolbar] : kToolbars) {
    if (view == key) return std::string(toolbar);
  }
  return {};
}

const std::array<GridLayoutInfo, kGridLayoutCount>& GridLayouts() {
  // The position in this table is the layout number that setting sections are stored under, so
  // inserting or reordering rows would tie saved sections to other grids. The middle number is the
  // cell count and has to agree with the text: "1 [2/2]" holds 1 + 2 + 2 = 5.
  static const std::array<GridLayoutInfo, kGridLayoutCount> kLayouts{{
      {"1 单图", 1, "1"},
      {"2 左右", 2, "2"},
      {"2 上下", 2, "1/1"},
      {"3 三行", 3, "1/1/1"},
      {"3 三列", 3, "3"},
      {"3 左1右2", 3, "1 [1/1]"},
      {"3 上1下2", 3, "1/2"},
      {"3 左2右1", 3, "[1/1] 1"},
      {"3 上2下1", 3, "2/1"},
      {"4 2×2", 4, "2/2"},
      {"4 四列", 4, "4"},
      {"4 四行", 4, "1/1/1/1"},
      {"4 左1右3", 4, "1 [1/1/1]"},
      {"4 上1下3", 4, "1/3"},
      {"4 左3右1", 4, "[1/1/1] 1"},
      {"5 上2下3", 5, "2/3"},
      {"5 左2右3", 5, "[1/1] [1/1/1]"},
      {"5 上3下2", 5, "3/2"},
      {"5 左1右4", 5, "1 [2/2]"},
      {"6 3×2", 6, "2/2/2"},
      {"6 六列", 6, "6"},
      {"6 六行", 6, "1/1/1/1/1/1"},
      {"6 2×3", 6, "3/3"},
      {"6 左2右4", 6, "[1/1] [2/2]"},
      {"6 上2下4", 6, "2/4"},
  }};
  return kLayouts;
}

namespace {

// Parses rows ("/"-separated) up to `end` (']' or the text's end).
std::vector<GridNode> ParseRows(std::string_view text, size_t& pos) {
  // All recursion levels advance the same `pos`. "1 [1/1]" becomes one row with a plain node and a
  // column, and that column holds two rows of one node each.
  std::vector<GridNode> rows;
  GridNode row{GridNode::kRow, {}};
  // A nested call stops on ']' without passing it; the caller that opened the bracket steps over
  // it.
  while (pos < text.size() && text[pos] != ']') {
    const char c = text[pos];
    if (c == '/') {
      rows.push_back(std::move(row));
      row = GridNode{GridNode::kRow, {}};
      ++pos;
    } else if (c == '[') {
      ++pos;
      GridNode column{GridNode::kColumn, ParseRows(text, pos)};
      if (pos < text.size()) ++pos;  // ']'
      row.children.push_back(std::move(column));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Each digit counts by itself and adds that many nodes side by side: "3" adds three, 0 adds
      // none.
      for (int n = c - '0'; n > 0; --n) row.children.push_back(GridNode{});
      ++pos;
    } else {
      ++pos;
    }
  }
  // The last row has no '/' after it and is stored here, so even an empty text yields one row,
  // without children.
  rows.push_back(std::move(row));
  return rows;
}

std::vector<GridNode> ParseGrid(std::string_view text) {
  size_t pos = 0;
  return ParseRows(text, pos);
}

}  // namespace

std::vector<GridNode> GridLayoutRows(int layout) {
  // An unknown number falls back to "[1/1] 1", three cells, which also keeps the table access in
  // range.
  if (layout < 0 || layout >= kGridLayoutCount) layout = 7;
  return ParseGrid(GridLayouts()[layout].rows);
}

int NormalizePageSize(int page_size) {
  // Sizes outside 2, 4, 6 and 9 become 9, which is why the default branch of PagerGridRows is the
  // 3 by 3 grid.
  return page_size == 2 || page_size == 4 || page_size == 6 || page_size == 9 ? page_size : 9;
}

std::vector<GridNode> PagerGridRows(int page_size) {
  switch (NormalizePageSize(page_size)) {
    case 2:
      return ParseGrid("2");
    case 4:
      return ParseGrid("2/2");
    case 6:
      return ParseGrid("3/3");
    default:
      return ParseGrid("3/3/3");
  }
}

// Period indexes for the three charts from top to bottom; day, 60 and 15 minutes give 6, 4, 2. The
// -1 entries tell ActivateKLineView to use the frame's current period.
std::array<int, 3> ArrangementPeriods(ChartArrangement arrangement) {
  switch (arrangement) {
    case ChartArrangement::Periods120m30m5m:
      return {5, 3, 1};
    case ChartArrangement::PeriodsDay60m15m:
      return {6, 4, 2};
    case ChartArrangement::PeriodsDay60m30m:
      return {6, 4, 3};
    case ChartArrangement::Periods60m15m5m:
      return {4, 2, 1};
    case ChartArrangement::Periods5m3m1m:
      return {1, 10, 0};
    default:
      return {-1, -1, -1};
  }
}

namespace {
constexpr std::array<int, 6> kGridDefaultPeriods{4, 1, 13, 2, 3, 0};
}

int GridChartPeriod(const std::array<int, 6>& stored, int chart) {
  if (chart < 0 || chart >= 6) return 1;
  // A stored value outside 0 to 20 counts as not set and gives the chart's own default: -1 for
  // chart 0 gives 4, for chart 2 it gives 13.
  return stored[chart] >= 0 && stored[chart] <= 20 ? stored[chart] : kGridDefaultPeriods[chart];
}

std::array<int, 6> FillGridPeriods(std::array<int, 6> stored) {
  for (int k = 0; k < 6; ++k) stored[k] = GridChartPeriod(stored, k);
  return stored;
}

const std::vector<IndicatorCode>& IndicatorCodes() {
  using G = IndicatorGroup;
  // Main entries must stay ahead of sub entries, because BuildChartToolbar places its second label
  // at the first sub entry. A bit is unique only within its group: 0x1 serves DK, EMA and VOL.
  static const std::vector<IndicatorCode> kCodes{
      {"DK", "DK", G::kDk, 0x1},
      {"EMA", "EMA", G::kMain, 0x1},
      {"MA", "MA", G::kMain, 0x8},
      {"MA2", "MA2", G::kMain, 0x40},
      {"SAR", "SAR", G::kMain, 0x400},
      {"GMMA", "顾比", G::kMain, 0x1000},
      {"BOLL", "BOLL", G::kMain, 0x20},
      {"Turtle", "海龟", G::kMain, 0x800},
      {"WAVE", "波浪", G::kMain, 0x100},
      {"TRENDCH", "通道", G::kMain, 0x4000},
      {"OSCBOX", "箱体", G::kMain, 0x8000},
      {"VOL", "VOL", G::kSub, 0x1},
      {"MACD", "MACD", G::kSub, 0x4},
      {"RSI", "RSI", G::kSub, 0x80},
      {"KDJ", "KDJ", G::kSub, 0x8},
      {"OBV", "OBV", G::kSub, 0x100},
      {"HMM", "HMM", G::kSub, 0x10000},
      {"ATR", "ATR", G::kSub, 0x800},
      {"ADX", "ADX", G::kSub, 0x1000},
      {"CCI", "CCI", G::kSub, 0x200},
      {"TCNT", "笔数", G::kSub, 0x400},
      {"Delta", "Delta", G::kSub, 0x20000},
      {"SKDJ", "SKDJ", G::kSub, 0x2000},
      {"WR", "WR", G::kSub, 0x4000},
  };
  return kCodes;
}

const IndicatorCode* FindIndicatorCode(std::string_view code) {
  // Kept out of the table so that no toolbar builds a button for it, while its name can still be
  // resolved. It is static because callers receive a pointer.
  static const IndicatorCode kLaw{"123LAW", "123LAW", IndicatorGroup::kMain, 0x200};
  if (code == "123LAW") return &kLaw;
  if (code == "顾比") code = "GMMA";
  if (code == "海龟") code = "Turtle";
  for (const auto& entry : IndicatorCodes()) {
    if (code == entry.code) return &entry;
  }
  return nullptr;
}

const std::vector<std::pair<std::string, IndicatorCode>>& PageIndicatorButtons() {
  static const std::vector<std::pair<std::string, IndicatorCode>> kButtons = [] {
    std::vector<std::pair<std::string, IndicatorCode>> buttons;
    for (const auto& entry : IndicatorCodes()) {
      // btn.DC is listed just ahead of btn.VOL with the EMA entry, so it shows the same state bit
      // as btn.EMA.
      if (std::string_view(entry.code) == "VOL") buttons.emplace_back("btn.DC", *FindIndicatorCode("EMA"));
      buttons.emplace_back(fmt::format("btn.{}", entry.code), entry);
    }
    return buttons;
  }();
  return kButtons;
}

bool IndicatorStateBit(const ChartIndicatorState& state, const IndicatorCode& code) {
  switch (code.group) {
    case IndicatorGroup::kDk:
      // DK has no mask bit of its own: an odd candle type means on, so 1 is on and 2 is off.
      return (state.kline_type & 1) != 0;
    case IndicatorGroup::kMain:
      return (state.overlay_mask & code.bit) != 0;
    case IndicatorGroup::kSub:
      return (state.sub_mask & code.bit) != 0;
  }
  return false;
}

std::string ChartButtonName(std::string_view code, int chart_index) {
  return fmt::format("ibtn.{}.{}", code, chart_index);
}

// Takes apart what ChartButtonName builds: "ibtn.MACD.3" gives "MACD" and 3. The outputs are
// written only on success.
bool ParseChartButtonName(std::string_view name, std::string* code, int* chart_index) {
  constexpr std::string_view kPrefix = "ibtn.";
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  const size_t dot = name.rfind('.');
  // With "ibtn.MACD" the last dot is the one in the prefix, position 4, so there is no index and
  // the name is refused.
  if (dot < kPrefix.size()) return false;
  const std::string_view digits = name.substr(dot + 1);
  // At most six digits are accepted, so the conversion below cannot overflow an int.
  if (digits.empty() || digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const std::string_view middle = name.substr(kPrefix.size(), dot - kPrefix.size());
  if (middle.empty()) return false;
  int index = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), index);
  *code = std::string(middle);
  *chart_index = index;
  return true;
}

// Chart order is kept, since position is the only link between a state and its chart: two charts
// may give "2,9,4;1,0,5".
std::string FormatIndicatorSetting(const std::vector<ChartIndicatorState>& states) {
  std::string out;
  for (const auto& state : states) {
    if (!out.empty()) out += ';';
    out += fmt::format("{},{},{}", state.kline_type, state.overlay_mask, state.sub_mask);
  }
  return out;
}

namespace {

// Pieces of `value` split at `sep`; no trailing empty piece, none for empty text.
std::vector<std::string_view> SplitPieces(std::string_view value, char sep) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  // Empty pieces in the middle are kept so later ones hold their position: "a||b" gives three
  // pieces, "a|" only one.
  while (pos < value.size()) {
    size_t end = value.find(sep, pos);
    if (end == std::string_view::npos) end = value.size();
    pieces.push_back(value.substr(pos, end - pos));
    pos = end + 1;
  }
  return pieces;
}

uint32_t ParseField(std::string_view field) {
  uint32_t value = 0;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field has to be a number that fits; "12x", an empty field or an overflow all give 0.
  return result.ec == std::errc() && result.ptr == field.data() + field.size() ? value : 0;
}

}  // namespace

void ParseIndicatorSettings(const std::string& value, std::vector<ChartIndicatorState>& states) {
  states.clear();
  for (const std::string_view item : SplitPieces(value, ';')) {
    // Fields start at zero, so a short item such as "2,9" reads as 2, 9, 0.
    std::array<uint32_t, 3> fields{};
    size_t pos = 0;
    for (size_t f = 0; f < fields.size() && pos <= item.size(); ++f) {
      size_t comma = item.find(',', pos);
      if (comma == std::string_view::npos) comma = item.size();
      fields[f] = ParseField(item.substr(pos, comma - pos));
      pos = comma + 1;
    }
    // Bit 0x2000 is dropped from the stored overlay mask, so an overlay saved with it does not
    // come back.
    states.push_back({static_cast<int>(fields[0]), fields[1] & ~uint32_t{0x2000}, fields[2]});
  }
}

std::string JoinFormulaParams(const std::vector<std::string>& texts) {
  return fmt::format("{}", fmt::join(texts, "|"));
}

// Trailing empty text is lost on the way back: {"a", ""} joins to "a|" and splits to {"a"}.
// Readers therefore check the count before they index.
std::vector<std::string> SplitFormulaParams(const std::string& value) {
  std::vector<std::string> texts;
  for (const std::string_view piece : SplitPieces(value, '|')) texts.emplace_back(piece);
  return texts;
}

}  // namespace quorvel::market
