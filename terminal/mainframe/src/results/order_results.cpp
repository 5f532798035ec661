// Orders, positions and accounts: live pushes of the watched strategy, the
// local backtest's simulated ledger, account synchronisation.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "app/theme_palette.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/results/result_labels.h"
#include "result_support.h"
#include "strategy/backtest_report.h"
#include "strategy/ledger_records.h"
#include "zov/time_text.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;
using namespace results_detail;

namespace {

// Uses the local time zone, so the "today" test in OnOrder follows the user's calendar day.
// BacktestOrderDay formats its timestamps in UTC instead; the two results are not interchangeable.
std::string LocalDate(int64_t seconds) {
  return zov::FormatLocalTime(seconds, "%Y-%m-%d");
}

// Sets child 1 of a report row; rows outside the list or without a value label are skipped.
CControlUI* ReportValueLabel(CListUI* list, int row) {
  if (list == nullptr || row < 0 || row >= list->GetCount()) return nullptr;
  auto* cells = dynamic_cast<CContainerUI*>(list->GetItemAt(row));
  // A metric cell holds its caption and value in one inner row.
  if (cells != nullptr && cells->GetCount() == 1) cells = dynamic_cast<CContainerUI*>(cells->GetItemAt(0));
  // Covers a failed cast as well as a row too short to hold a caption at 0 and a value at 1.
  if (cells == nullptr || cells->GetCount() < 2) return nullptr;
  return cells->GetItemAt(1);
}

void SetReportCell(CListUI* list, int row, const std::string& text) {
  if (CControlUI* value = ReportValueLabel(list, row)) value->SetText(text);
}

// A width of 0 sets no fixed width and leaves the size to the row's layout; the position id column
// relies on this.
CLabelUI* AddLabel(CListHBoxElementUI& row, const std::string& text, int width, ARGB color) {
  auto* label = new CLabelUI();
  label->SetText(text);
  if (width > 0) label->SetFixedWidth(width);
  label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  label->SetTextColor(color);
  row.Add(label);
  return label;
}

// The order of the AddLabel calls is the column order on screen, so a column added or moved here
// has to match the list's header.
void AddPositionRow(CListUI* list, const T_Position& position, const std::string& name) {
  const auto& palette = quorvel::app::CurrentThemePalette();
  // Values within 1e-6 of zero get the neutral colour, so rounding residue does not show as a gain
  // or loss. NaN fails both comparisons and is neutral too.
  auto sign = [&palette](double v) {
    return v > 1e-6 ? palette.riseText : v < -1e-6 ? palette.fallText : palette.text;
  };
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(30);
  AddLabel(*row, fmt::format("{}", position.position_id), 0, palette.text);
  AddLabel(*row, position.symbol, 88, palette.text);
  AddLabel(*row, name, 72, palette.text);
  const bool long_side = position.buysell == 'B';
  AddLabel(*row, long_side ? "多" : "空", 46, long_side ? palette.riseText : palette.fallText);
  AddLabel(*row, fmt::format("{}", position.volume), 62, palette.text);
  // Shows the part that is not frozen: a volume of 500 with 200 frozen gives 300.
  AddLabel(*row, fmt::format("{}", position.volume - position.freeze_volume), 62, palette.text);
  AddLabel(*row, fmt::format("{:0.2f}", position.avg_price), 66, palette.text);
  const bool finite = std::isfinite(position.float_pnl);
  AddLabel(*row, finite ? fmt::format("{:0.2f}", position.float_pnl) : "--", 72,
           finite ? sign(position.float_pnl) : palette.text);
  // Profit as a percentage of the margin used: 50 on 2000 gives 2.50. A margin at or near zero
  // gives 0 instead of a division by it. For simulated rows OnHoldRow puts the market value in
  // used_margin, so there the percentage is of market value.
  const double ratio = position.used_margin > 1e-6 ? position.float_pnl / position.used_margin * 100 : 0;
  AddLabel(*row, fmt::format("{:0.2f}", ratio), 62, sign(position.float_pnl));
  AddLabel(*row, fmt::format("{:0.2f}", position.used_margin), 72, palette.text);
  list->Add(row);
}

}  // namespace

// Feeds two separate ledgers: the backtest's own orders and the maps behind the paper and live
// lists. An order of the selected backtest that arrives while no local run is active and another
// page is showing is taken by neither.
LRESULT PostedResults::OnOrder(LPARAM lparam) {
  std::shared_ptr<Py_StrategyOrder> order = TakeRecord<Py_StrategyOrder>(lparam);
  if (!order) return 0;
  MainFrameState& state = frame_.state();
  const CurrentIds ids = ReadCurrentIds();

  // The non-zero test keeps an order with strategy id 0 from matching when no backtest is
  // selected.
  if (ids.backtest != 0 && ids.backtest == order->strategy_id &&
      (LocalBacktestRunning() || state.current_strategy_page == kPageBacktest)) {
    // An index keeps each order's lookup flat in the orders so far.
    auto& index = backtest_.order_index;
    // Differing sizes show that the order list was changed without the index, so the index is
    // rebuilt from the list before use.
    if (index.size() != backtest_.orders.size()) {
      index.clear();
      for (size_t i = 0; i < backtest_.orders.size(); ++i) index[backtest_.orders[i]->orderid] = i;
    }
    auto found = index.find(order->orderid);
    // Equal sizes do not prove that the index fits the list, so a hit counts only if its slot is
    // in range and really holds this order id.
    if (found != index.end() && found->second < backtest_.orders.size() &&
        backtest_.orders[found->second]->orderid == order->orderid) {
      // An update replaces the stored order but adds no row; OnBacktestFinished later refills the
      // list from these stored orders.
      backtest_.orders[found->second] = order;
    } else {
      // The slot is recorded before the push, while the size still equals the index the order is
      // about to get: with three orders stored, the new one is slot 3.
      index[order->orderid] = backtest_.orders.size();
      backtest_.orders.push_back(order);
      state.pages->Trading().FillOrderRows(FindList("list_orders.backtest"), *order);
    }
    state.pages->Backtest().RefreshBacktestOrderMarkers();
  }

  // A backtest's orders are its page's alone: the paper and live lists and charts never take them.
  if (order->strategy_id == ids.strategy && order->strategy_id != ids.backtest) {
    // The former status has to be read before the map entry is overwritten. It lets the toast
    // below fire on the change to status 6 and stay quiet when the same status is pushed again.
    int32_t previous_status = 0;
    if (auto found = orders_by_id_.find(order->orderid); found != orders_by_id_.end()) {
      previous_status = found->second->status;
    }
    orders_by_id_[order->orderid] = order;
    // A known order is replaced in place and keeps its position in the list. An unknown one joins
    // only if it is dated today; an older one is still kept in orders_by_id_.
    auto it = std::find_if(today_orders_.begin(), today_orders_.end(),
                           [&](const Py_StrategyOrderPtr& o) { return o->orderid == order->orderid; });
    if (it != today_orders_.end()) {
      *it = order;
    } else if (LocalDate(order->timestamp) == LocalDate(now_seconds_())) {
      today_orders_.push_back(order);
    }
    state.pages->Trading().RefreshOrdersList();
    if (order->status == 2 || order->status == 3) state.pages->Trading().ReloadStrategyPositions();
    if (order->status == 6 && previous_status != 6) {
      // The toast prefers the remark, then the status message, then a fixed text, so it does not
      // appear blank.
      const std::string& text = !order->remark.empty() ? order->remark : order->status_msg;
      frame_.ShowToast(2, "", text.empty() ? "废单" : text);
    }
    state.pages->Trading().RefreshLiveOrderMarkers();
  }
  return 0;
}

// Rebuilds the whole list from the ledger on each call, so a closed position disappears simply by
// no longer being in the map. Null entries and zero volumes get no row.
void PostedResults::RefillBacktestPositions() {
  CListUI* list = FindList("list_positions.backtest");
  if (list == nullptr) return;
  list->RemoveAll();
  for (const auto& [key, position] : backtest_.positions) {
    if (position && position->volume > 0) {
      AddPositionRow(list, *position, frame_.state().pages->Trading().LookupSymbolName(position->symbol));
    }
  }
}

// Each row states the full holding, not a change to it, so the stored entry is replaced and no
// quantities are added up. A total of zero or less removes the entry.
LRESULT PostedResults::OnHoldRow(LPARAM lparam) {
  auto row = TakeRecord<quorvel::strategy::Position>(lparam);
  if (!row) return 0;
  const CurrentIds ids = ReadCurrentIds();
  if (ids.backtest == 0 ||
      !(LocalBacktestRunning() || frame_.state().current_strategy_page == kPageBacktest)) {
    return 0;
  }
  const char side = row->side != 0 ? 'S' : 'B';
  const std::string key = FormatPositionKey(row->symbol, side);
  if (row->total_qty > 0) {
    auto position = std::make_shared<T_Position>();
    // The id merely tells the sides apart, 1 for long and 2 for short. It repeats across symbols,
    // so the map key is what identifies a position.
    position->position_id = side == 'S' ? 2 : 1;
    position->symbol = row->symbol;
    position->buysell = side;
    position->multiplier = std::max(row->multiplier, 1);
    position->volume = row->total_qty;
    position->avg_price = row->avg_price;
    position->used_margin = row->market_value;
    // Whatever cannot be sold yet counts as frozen: 500 held with 300 sellable gives 200. The
    // floor of 0 covers a sellable figure larger than the total.
    position->freeze_volume = std::max(row->total_qty - row->sellable_qty, 0);
    position->float_pnl = row->open_pnl;
    backtest_.positions[key] = std::move(position);
  } else {
    backtest_.positions.erase(key);
  }
  RefillBacktestPositions();
  return 0;
}

// Adds the pair to the backtest page if that page is showing with a backtest selected. Apart from
// that, and outside a local run, the closed-position list is reloaded whichever page is up.
LRESULT PostedResults::OnOpenClosePair(LPARAM lparam) {
  auto pair = TakeRecord<StrategyOpenCloseOrder>(lparam);
  if (!pair) return 0;
  MainFrameState& state = frame_.state();
  const CurrentIds ids = ReadCurrentIds();
  if (state.current_strategy_page == kPageBacktest && ids.backtest != 0) {
    auto hold = std::make_shared<T_Hold>();
    // This id is also the key in the closes map, so a pair without a closing order id falls back
    // to its opening order's.
    hold->order_id = pair->close_order_id != 0 ? pair->close_order_id : pair->open_order_id;
    hold->symbol = state.pages->Trading().NormalizeSymbolCode(pair->symbol, pair->exchange);
    hold->open_price = pair->open_price;
    hold->close_price = pair->close_price;
    hold->open_volume = pair->open_qty;
    hold->close_volume = pair->close_qty;
    hold->buysell = pair->open_side != 0 ? 'S' : 'B';
    hold->commission = pair->commission;
    hold->profit = pair->profit;
    // The numeric time wins and the text is parsed only when that is 0. The closing time below
    // follows the same rule, but with neither value it keeps the default of T_Hold.
    hold->open_time =
        pair->open_time != 0 ? pair->open_time : zov::ParseExchangeDateTime(pair->open_datetime);
    if (pair->close_time != 0) {
      hold->close_time = pair->close_time;
    } else if (!pair->close_datetime.empty() && pair->close_datetime != "--") {
      hold->close_time = zov::ParseExchangeDateTime(pair->close_datetime);
    }
    hold->openclose = 'C';
    backtest_.closes[hold->order_id] = hold;
    state.pages->Trading().FillClosePositionRows(FindList("list_closeposition.backtest"), *hold);
    state.pages->Backtest().RefreshBacktestOrderMarkers();
  }
  // A simulated close changes nothing the data centre holds: during a local run
  // the reload would only repeat one blocking call per close.
  if (!LocalBacktestRunning()) last_closed_count_ = state.pages->Trading().FillClosePositionsList(nullptr);
  return 0;
}

// Gives the day as eight digits, so plain string comparison orders days correctly: "2024-03-05
// 21:10" becomes "20240305". A datetime shorter than ten characters falls back to the timestamp's
// UTC day.
std::string BacktestOrderDay(const Py_StrategyOrder& order) {
  std::string text =
      order.datetime.size() >= 10 && order.datetime != "--" ? order.datetime.substr(0, 10) : std::string();
  if (text.empty()) text = zov::FormatUtcTime(order.timestamp, "%Y-%m-%d");
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Text that does not yield exactly eight digits gives an empty day: "2024-3-5 21" is cut to ten
  // characters and leaves seven digits.
  return digits.size() == 8 ? digits : std::string();
}

// The day must be in the eight-digit form, since it is compared as a string. An empty one means
// the latest day with a trade: with one trade on 20240304 and two on 20240305 the result is 2.
// Orders with nothing traded do not count.
int CountTradesOnDay(const std::vector<Py_StrategyOrderPtr>& orders, std::string day) {
  auto traded = [](const Py_StrategyOrderPtr& order) { return order && order->traded_qty > 0; };
  if (day.empty()) {
    for (const auto& order : orders) {
      if (traded(order)) day = std::max(day, BacktestOrderDay(*order));
    }
    if (day.empty()) return 0;
  }
  return static_cast<int>(std::count_if(orders.begin(), orders.end(), [&](const Py_StrategyOrderPtr& order) {
    return traded(order) && BacktestOrderDay(*order) == day;
  }));
}

// Counts a trading day that begins on the evening before. For day 20240311 and previous day
// 20240308, an order at 20240308 21:05 counts and one at 14:30 that day does not, while one at
// 20240309 01:00 counts because it lies between the two days.
int CountTradesOnTradingDay(const std::vector<Py_StrategyOrderPtr>& orders, const std::string& day,
                            const std::string& previous_day) {
  constexpr int kNightOpensHour = 17;  // a session from then on opens the next trading day
  const auto in_day = [&](const Py_StrategyOrder& order) {
    const std::string on = BacktestOrderDay(order);
    // Orders without a readable day and orders after the day are ruled out first. The next test
    // then accepts anything later than previous_day, so an empty previous_day lets in every dated
    // order up to the day.
    if (on.empty() || on > day) return false;
    if (on == day || on > previous_day) return true;
    if (on < previous_day) return false;
    // Characters 11 and 12 of "2024-03-08 21:05" are the hour, hence the minimum length of 13.
    // Shorter text takes the UTC hour of the timestamp.
    const std::string hour = order.datetime.size() >= 13 && order.datetime != "--"
                                 ? order.datetime.substr(11, 2)
                                 : zov::FormatUtcTime(order.timestamp, "%H");
    return std::atoi(hour.c_str()) >= kNightOpensHour;
  };
  return static_cast<int>(std::count_if(orders.begin(), orders.end(), [&](const Py_StrategyOrderPtr& order) {
    return order && order->traded_qty > 0 && in_day(*order);
  }));
}

// The record is claimed before the page test, so a summary that arrives while another page shows
// is still taken off the message and then dropped.
LRESULT PostedResults::OnPortfolioSummary(LPARAM lparam) {
  auto summary = TakeRecord<quorvel::strategy::PortfolioSummary>(lparam);
  if (!summary || frame_.state().current_strategy_page != kPageBacktest) return 0;
  frame_.state().pages->Backtest().OnBacktestDaySummary(*summary);
  // The numbers passed below are row positions in the page's lists and must follow any change to
  // that layout. The percentage fields are printed unscaled, so they have to arrive as percent.
  CListUI* right = FindList("list_right.backtest");
  SetReportCell(right, 0, fmt::format("{:0.2f}", summary->total_value));
  SetReportCell(right, 1, fmt::format("{:0.2f}", summary->available_cash));
  SetReportCell(right, 2, fmt::format("{:0.2f}%", summary->position));
  SetReportCell(right, 9, fmt::format("{:0.2f}", summary->commission));
  SetReportCell(right, 10, fmt::format("{:0.2f}", summary->net_pnl));
  SetReportCell(FindList("list_left.backtest"), 0, fmt::format("{:0.2f}%", summary->return_pct));
  IStrategyPagesController& pages = *frame_.state().pages;
  // The day's own trades, not the number of days run.
  const int today = CountTradesOnDay(backtest_.orders, summary->trade_day);
  if (CControlUI* days = ReportValueLabel(FindList("list_center.backtest"), 4)) {
    pages.Backtest().FormatCountWithUnit(days, today, "次");
    days->SetText(pages.Backtest().FormatDays(today, "次"));
  }
  return 0;
}

// A failed lookup clears the pointer, so the overview gets a null balance both then and when there
// is no data centre, not a half-filled one.
void PostedResults::OverviewFromBalance(int32_t strategy_id, int closed_count) {
  std::shared_ptr<T_Balance> balance;
  if (data_center_ && !data_center_->GetStrategyBalance(strategy_id, balance)) balance.reset();
  frame_.state().pages->Trading().FillOverviewMetrics(balance, closed_count);
}

LRESULT PostedResults::OnPositionPush(LPARAM lparam) {
  auto update = TakeRecord<quorvel::net::PositionUpdate>(lparam);
  if (!update) return 0;
  MainFrameState& state = frame_.state();
  if (update->strategy_id == ReadCurrentIds().strategy) {
    state.pages->Trading().FillPositionsList(update->positions);
    // The closed list is filled before the overview because its count is one of the overview's
    // inputs. The count is also kept for OnBalancePush.
    last_closed_count_ = state.pages->Trading().FillClosePositionsList(nullptr);
    state.pages->Trading().FillOpenHoldRows();
    if (state.current_strategy_page == kPagePaper || state.current_strategy_page == kPageLive) {
      OverviewFromBalance(update->strategy_id, last_closed_count_);
    }
  }
  // Detached windows follow the strategy id of the update, so they are refreshed even when the
  // main page shows another strategy.
  for (ILiveTradingDetachWindow* window : OpenLiveDetachWindows(update->strategy_id)) {
    window->FillPositionsList(update->positions);
  }
  return 0;
}

LRESULT PostedResults::OnAccountSnapshot(LPARAM lparam) {
  auto snapshot = TakeRecord<quorvel::net::AccountSnapshotUpdate>(lparam);
  if (!snapshot) return 0;
  IStrategyPagesController& pages = *frame_.state().pages;
  // Just the account the trade page has selected is applied; snapshots of others are dropped here.
  if (snapshot->account_id != pages.Escrow().TradeEscrowAccountId()) return 0;
  pages.Escrow().ApplyLiveAccountSnapshot(1, snapshot->snapshot_json);
  pages.Windows().RefreshTradeOrderWindow();
  return 0;
}

LRESULT PostedResults::OnInvestorStatus(LPARAM lparam) {
  auto status = TakeRecord<quorvel::net::StatusUpdate>(lparam);
  if (!status) return 0;
  if (status->status == 2 || status->status == 3 || status->status == 4) {
    frame_.state().pages->Escrow().MarkInvestorStopped(status->id, status->message);
  }
  return 0;
}

// Updates the stored figures under the lock but paints the label after releasing it, from the
// pointer and base copied out. With a base of 100000 and equity of 105000 the row reads "+5.00%".
void PostedResults::UpdateStrategyRowReturn(int32_t strategy_id, double init_cash, double equity) {
  CControlUI* label = nullptr;
  double base = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it == context->strategies.end() || !it->second) return;
    T_StrategyInfo& strategy = *it->second;
    // A push without a usable starting amount keeps the stored one, which remains the base of the
    // percentage.
    if (init_cash > 1e-8) strategy.init_cash = init_cash;
    // Equity that has not moved by at least 1e-6 ends the call without a repaint.
    if (std::fabs(strategy.total_assets - equity) < 1e-6) return;
    strategy.total_assets = equity;
    // The cast checks nothing at run time, so row_extra must hold a CControlUI pointer or null.
    // Null means the strategy has no row to paint.
    label = static_cast<CControlUI*>(strategy.row_extra);
    base = strategy.init_cash;
  }
  if (label == nullptr) return;
  SetChangePercentLabel(label, base, equity);
  label->Invalidate();
}

// The row's return is updated for whichever strategy the push names; the overview only for the
// selected one on the paper or live page. It reuses the closed count of the last list fill instead
// of reloading that list for every balance.
LRESULT PostedResults::OnBalancePush(LPARAM lparam) {
  auto balance = TakeRecord<quorvel::net::BalanceUpdate>(lparam);
  if (!balance) return 0;
  UpdateStrategyRowReturn(balance->strategy_id, balance->init_cash, balance->total);
  const int page = frame_.state().current_strategy_page;
  if (balance->strategy_id == ReadCurrentIds().strategy && (page == kPagePaper || page == kPageLive)) {
    OverviewFromBalance(balance->strategy_id, last_closed_count_);
  }
  return 0;
}

LRESULT PostedResults::OnAccountSynced(LPARAM lparam) {
  auto result = TakeRecord<SyncAccountResult>(lparam);
  if (!result) return 0;
  if (result->ok) {
    frame_.ShowToast(1, "同步账户信息", result->message.empty() ? "账户资金与持仓已同步。" : result->message);
    // Only a successful sync that names a strategy asks for its data again; the callback may be
    // unset and is tested first.
    if (result->strategyId > 0 && posts_.load_strategy_data) posts_.load_strategy_data(result->strategyId);
  } else {
    frame_.ShowToast(2, "同步账户信息", result->message.empty() ? "同步失败。" : result->message);
  }
  return 0;
}

// The lparam may be a record or a bare strategy id. The number is therefore read first and stays
// in force if no record can be claimed from it.
LRESULT PostedResults::OnBacktestFinished(LPARAM lparam) {
  int64_t strategy_id = static_cast<int64_t>(lparam);
  auto finished = TakeRecord<quorvel::strategy::BacktestFinished>(lparam);
  if (finished) strategy_id = finished->strategy_id;
  if (strategy_id == 0 || strategy_id != ReadCurrentIds().backtest) return 0;
  MainFrameState& state = frame_.state();
  // The rows are rebuilt from the ledger because OnOrder adds a row for a new order but does not
  // redraw it for later updates.
  if (CListUI* list = FindList("list_orders.backtest")) {
    list->RemoveAll();
    for (const Py_StrategyOrderPtr& order : backtest_.orders)
      state.pages->Trading().FillOrderRows(list, *order);
  }
  RefillBacktestPositions();
  state.pages->Backtest().RefreshBacktestOrderMarkers();
  state.pages->Backtest().FillBacktestKLineRange();
  // The report pointer refers into the finished record, which lives until this function returns.
  // It is null when the message carried just an id.
  state.pages->Backtest().OnLocalBacktestFinished(static_cast<int32_t>(strategy_id),
                                                  finished ? &finished->report : nullptr);
  charts_.chart_symbol.clear();
  if (CKLineCharts* chart = frame_.GetActiveKLineChart()) chart->Invalidate();
  return 0;
}

}  // namespace quorvel::mainframe
