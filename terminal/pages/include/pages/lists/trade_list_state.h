#pragma once
// What the paper and live pages keep about the current strategy's trading
// between a fill and the next: positions and their tick-driven cells, open
// holds, today's closes, the history indexes and the overview's live state.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/order_records.h"
#include "net/service_records.h"
#include "pages/lists/trade_rows.h"

namespace zov::uikit {
class CLabelUI;
}

namespace quorvel::pages {

struct OverviewLiveState {
  bool valid = false;
  int32_t strategy_id = 0;
  double static_equity = 0;
  double init_cash = 0;
  double margin = 0;
  double position = 0;
  double balance_float_pl = 0;
  zov::uikit::CLabelUI* float_pl = nullptr;
  zov::uikit::CLabelUI* total_assets = nullptr;
  zov::uikit::CLabelUI* strategy_return = nullptr;
  zov::uikit::CLabelUI* total_position = nullptr;
};

struct TradeListState {
  std::map<std::string, std::shared_ptr<T_Position>> positions;  // row key → position
  std::map<std::string, PositionRowCells> position_cells;
  std::vector<OpenHoldInfo> open_holds;
  std::map<int32_t, OpenHoldRowCells> open_hold_cells;
  int order_filter = 0;
  int32_t selected_order_id = 0;
  std::map<int32_t, std::shared_ptr<T_Hold>> today_closes;
  // From the last bundle, for the overview's fall-backs.
  std::vector<DailyPlEntry> daily_pl;
  double init_cash = 0;
  std::vector<std::shared_ptr<T_Hold>> closes;
  std::vector<Py_StrategyOrderPtr> orders;  // every day's, for the trading days
  // History tabs.
  std::map<int32_t, Py_StrategyOrderPtr> history_orders;
  std::map<int32_t, std::shared_ptr<T_Hold>> history_closes;
  bool history_orders_queried = false;
  bool history_closes_queried = false;
  bool history_markers = false;
  bool open_close_links = false;
  OverviewLiveState overview;
  // The order tickets (shared by both pages): type 0 last, 1 opposite,
  // 2 limit, 3 market; the market's depth level; the fraction divisor.
  int order_type = 0;
  int market_level = 4;
  int order_fraction = 6;
  int32_t selected_position_id = 0;
  // Available cash of the selected live and paper strategies.
  double live_available = 0;
  double paper_available = 0;
};

}  // namespace quorvel::pages
