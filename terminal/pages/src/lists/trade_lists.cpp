// The paper and live pages' trade lists as the main window's posted results
// reach them: order and closed-position rows (also for the history tabs and
// the backtest page), symbol names and codes.

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "net/data_center_client.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/lists/trade_rows.h"
#include "pages/lists/trading_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "strategy/order_forwarding.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::pages {

using quorvel::net::ResultScope;

using namespace zov::uikit;

void TradingPagesController::SetSymbolLookups(SymbolLookups lookups) {
  // The functions in here may be empty, so each use in the page tests one before calling it and
  // falls back to "-", -1 digits or a multiplier of 1.
  lookups_ = std::move(lookups);
}

// The pages:: qualifier matters: an unqualified call would find this member again and not the free
// function that builds the row. The member only adds the page's own lookups and the palette of the
// moment.
void TradingPagesController::FillOrderRows(CListUI* list, const Py_StrategyOrder& order) {
  pages::FillOrderRows(list, order, lookups_, CurrentPagePalette());
}

void TradingPagesController::FillClosePositionRows(CListUI* list, const T_Hold& hold) {
  pages::FillClosePositionRows(list, hold, lookups_, CurrentPagePalette());
}

// With no name lookup set the result is "-", the same mark the free LookupSymbolName gives for an
// unknown symbol, so callers have a single "no name" value to test.
std::string TradingPagesController::LookupSymbolName(const std::string& symbol) {
  return lookups_.symbol_name ? lookups_.symbol_name(symbol) : "-";
}

std::string TradingPagesController::NormalizeSymbolCode(const std::string& code,
                                                        const std::string& exchange) {
  return pages::NormalizeSymbolCode(code, exchange);
}

// ---------------------------------------------------------------- lists

namespace {

// A dynamic_cast of null is null, so a control that was not found and one that is not a list both
// come back as null, and callers need one test.
CListUI* AsList(CControlUI* control) {
  return dynamic_cast<CListUI*>(control);
}

// Copies the id out under the context's mutex, so the lock is gone before a caller starts a query.
// This is the overall current strategy; PageStrategyId instead picks the id that belongs to the
// page.
int32_t CurrentStrategyId() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return context->current_strategy_id;
}

// A symbol without a tick gives 0.0, which the P&L cell functions take as "no price" and show as
// "--".
double LastPrice(const quorvel::mainframe::TickBoard& ticks, const std::string& symbol) {
  const auto tick = ticks.Latest(symbol);
  return tick ? static_cast<double>(tick->price) : 0.0;
}

// Runs on quote refreshes, so equal text is not set again. The colour is set regardless, because
// the sign or the palette can change while the text stays the same.
void SetCell(CLabelUI* label, const std::string& text, uint32_t color) {
  if (label == nullptr) return;
  if (label->GetText() != text) label->SetText(text);
  label->SetTextColor(color);
}

}  // namespace

// Any page other than the paper page gets the live strategy's id. It is read under the context's
// mutex, as the other ids are.
int32_t TradingPagesController::PageStrategyId() const {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return state_.strategy_page == kPagePaper ? context->current_papertrading_id
                                            : context->current_livetrading_id;
}

// Rebuilds the list together with the two maps behind it: positions by key, and the labels that
// quote refreshes write to. The cell pointers refer to labels in the rows, so list and maps must
// be emptied and refilled together; a key left over would point at a row that is no longer in the
// list.
void TradingPagesController::FillPositionsList(const std::vector<std::shared_ptr<T_Position>>& positions) {
  CListUI* list = AsList(Find(PageControlName("list_positions")));
  if (list == nullptr) return;
  list->RemoveAll();
  trade_.positions.clear();
  trade_.position_cells.clear();
  const PagePalette palette = CurrentPagePalette();
  int shown = 0;
  for (const auto& position : positions) {
    if (!position || position->volume == 0) continue;
    // The multiplier is written into the shared position, so the chart's price lines and later P&L
    // refreshes see it too. A reference value of 0 means unknown and leaves the position as it
    // was.
    if (position->multiplier < 1 && lookups_.contract_multiplier) {
      const int reference = lookups_.contract_multiplier(position->symbol);
      if (reference > 0) position->multiplier = reference;
    }
    // Positions without an id get a key from the running row number, so that they do not collide
    // under "0". If the first row has id 812 and the second has id 0, the keys are "812" and
    // "pos_1".
    const std::string key =
        position->position_id != 0 ? fmt::format("{}", position->position_id) : fmt::format("pos_{}", shown);
    ++shown;
    trade_.positions[key] = position;
    PositionRowCells cells;
    CListHBoxElementUI* row = BuildPositionRow(*position, lookups_, palette, cells);
    trade_.position_cells[key] = cells;
    list->Add(row);
  }
  // Both refreshes read trade_.positions, so they come after the loop. The second also replaces
  // the placeholder P&L texts that the new rows start with.
  RefreshLivePositionLines();
  RefreshPositionQuotes();
}

// Rewrites only the P&L and ratio labels in place, so a new tick does not rebuild rows. Positions
// without cells are passed over, and the overview values are refreshed last, even when there are
// no positions.
void TradingPagesController::RefreshPositionQuotes() {
  const PagePalette palette = CurrentPagePalette();
  const auto& ticks = frame_.state().ticks;
  for (const auto& [key, position] : trade_.positions) {
    auto cells = trade_.position_cells.find(key);
    if (cells == trade_.position_cells.end() || !position) continue;
    const int32_t multiplier = ContractMultiplier(lookups_, position->symbol, position->multiplier);
    const PnlCells texts = PositionPnlCells(*position, multiplier, LastPrice(ticks, position->symbol));
    SetCell(cells->second.pnl, texts.pnl, SignColor(palette, texts.sign));
    SetCell(cells->second.ratio, texts.ratio, SignColor(palette, texts.sign));
  }
  RefreshOverviewLiveValues();
}

// Lists the open lots of the page's own strategy. The old lots and cells are cleared before the id
// is tested, so with no strategy selected the list ends up empty and does not keep the previous
// strategy's lots.
void TradingPagesController::FillOpenHoldRows() {
  CListUI* list = AsList(Find(PageControlName("list_open_holds")));
  if (list == nullptr) return;
  list->RemoveAll();
  trade_.open_hold_cells.clear();
  trade_.open_holds.clear();
  const int32_t strategy_id = PageStrategyId();
  if (strategy_id > 0) trade_.open_holds = quorvel::strategy::QueryStrategyOpenHolds(strategy_id, "", 0);
  const PagePalette palette = CurrentPagePalette();
  // Goes into the name of each row's close button: lot 57 is "pt.openhold.close.57" on the paper
  // page and "lt.openhold.close.57" otherwise.
  const std::string prefix = state_.strategy_page == kPagePaper ? "pt." : "lt.";
  for (const OpenHoldInfo& hold : trade_.open_holds) {
    // A lot with nothing left to close gets no row but stays in trade_.open_holds.
    // RefreshOpenHoldQuotes then finds no cells for it and skips it.
    if (hold.available_volume <= 0) continue;
    OpenHoldRowCells cells;
    list->Add(BuildOpenHoldRow(hold, prefix, lookups_, palette, cells));
    trade_.open_hold_cells[hold.order_id] = cells;
    // The row's close button names its lot; the main window's click chain
    // reads the id back and calls CloseOpenLot.
  }
  // New rows show "--" for last price, P&L and ratio until this call fills them from the latest
  // ticks.
  RefreshOpenHoldQuotes();
}

void TradingPagesController::RefreshOpenHoldQuotes() {
  const PagePalette palette = CurrentPagePalette();
  const auto& ticks = frame_.state().ticks;
  for (const OpenHoldInfo& hold : trade_.open_holds) {
    auto cells = trade_.open_hold_cells.find(hold.order_id);
    if (cells == trade_.open_hold_cells.end()) continue;
    const double last = LastPrice(ticks, hold.symbol);
    // -1 stands for unknown digits, which FormatPrice turns into two decimals.
    const int digits = lookups_.price_digits ? lookups_.price_digits(hold.symbol) : -1;
    SetCell(cells->second.last, last > 1e-6 ? FormatPrice(last, digits) : "--", palette.TextColor);
    const PnlCells texts =
        OpenHoldPnlCells(hold, ContractMultiplier(lookups_, hold.symbol, hold.multiplier), last);
    SetCell(cells->second.pnl, texts.pnl, SignColor(palette, texts.sign));
    SetCell(cells->second.ratio, texts.ratio, SignColor(palette, texts.sign));
  }
}

// Recomputes the tick-driven cells from the positions and lots already held, without a new query.
// On pages other than paper and live it does nothing.
void TradingPagesController::FillPositionStats() {
  if (state_.strategy_page != kPagePaper && state_.strategy_page != kPageLive) return;
  RefreshPositionQuotes();
  RefreshOpenHoldQuotes();
}

// Queries today's orders, stores them in the frame's results and redraws from there. With no
// strategy selected it returns early and leaves both the list and the stored orders untouched.
void TradingPagesController::ReloadOrdersList() {
  const int32_t strategy_id = CurrentStrategyId();
  if (strategy_id <= 0) return;
  std::vector<Py_StrategyOrderPtr> orders;
  CDataCenterClient::Instance()->GetStrategyOrders(strategy_id, orders, {}, {}, ResultScope::kToday);
  // Without an orders list on the page the queried orders are dropped and the stored ones stay as
  // they are.
  if (Find(PageControlName("list_orders")) == nullptr) return;
  // Has to come before the two refreshes: they read the orders back from frame_.results(), and the
  // local vector is empty after the move.
  frame_.results().SetCurrentOrders(std::move(orders));
  RefreshOrdersList();
  RefreshLiveOrderMarkers();
}

void TradingPagesController::RefreshOrdersList() {
  CListUI* list = AsList(Find(PageControlName("list_orders")));
  if (list == nullptr) return;
  list->RemoveAll();
  std::vector<Py_StrategyOrderPtr> shown;
  for (const Py_StrategyOrderPtr& order : frame_.results().today_orders()) {
    // Null orders are dropped here, which is why the sort and the fill loop below can dereference
    // without a test.
    if (order && OrderPassesFilter(order->status, trade_.order_filter)) shown.push_back(order);
  }
  // Newest first, and for equal timestamps the higher order id first: ids 7 and 9 with the same
  // timestamp are listed as 9, 7.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Py_StrategyOrderPtr& a, const Py_StrategyOrderPtr& b) {
                     if (a->timestamp != b->timestamp) return a->timestamp > b->timestamp;
                     return a->orderid > b->orderid;
                   });
  const PagePalette palette = CurrentPagePalette();
  for (const Py_StrategyOrderPtr& order : shown) pages::FillOrderRows(list, *order, lookups_, palette);
}

// Stores the filter and marks the matching option; the rows change when RefreshOrdersList next
// runs. The option names are in the order of OrderPassesFilter's numbers, so the two must be
// changed together.
void TradingPagesController::FilterOrders(int filter) {
  static const char* const kOptions[] = {"lt.orders.filter.all", "lt.orders.filter.pending",
                                         "lt.orders.filter.filled", "lt.orders.filter.cancelled",
                                         "lt.orders.filter.other"};
  // A value outside 0 to 4 is stored as well. No option is then selected, and OrderPassesFilter
  // lets every order through, as it does for 0.
  trade_.order_filter = filter;
  if (filter >= 0 && filter < 5) {
    if (auto* option = dynamic_cast<COptionUI*>(Find(PageControlName(kOptions[filter]))))
      option->Selected(true);
  }
}

// The parameter is never read; its type only tells this overload, which queries today's holds
// itself, from the one that is handed them. Returns the number of rows shown, 0 when no strategy
// is selected.
int TradingPagesController::FillClosePositionsList(const T_Hold* /*record*/) {
  const int32_t strategy_id = CurrentStrategyId();
  if (strategy_id < 1) return 0;
  std::vector<std::shared_ptr<T_Hold>> holds;
  CDataCenterClient::Instance()->GetStrategyHolds(strategy_id, holds, {}, {}, ResultScope::kToday);
  return FillClosePositionsList(holds);
}

// Fills the list, the today_closes map and the summary labels in one pass, so that the three
// agree. The returned count is the number of closes listed.
int TradingPagesController::FillClosePositionsList(const std::vector<std::shared_ptr<T_Hold>>& holds) {
  CListUI* list = AsList(Find(PageControlName("list_closeposition")));
  if (list == nullptr) return 0;
  list->RemoveAll();
  trade_.today_closes.clear();
  const PagePalette palette = CurrentPagePalette();
  double total_pl = 0;
  double commission = 0;
  int count = 0;
  for (const auto& hold : holds) {
    // Records marked 'O' are openings: they get no row and add nothing to profit, commission or
    // count.
    if (!hold || hold->openclose == 'O') continue;
    total_pl += hold->profit;
    commission += hold->commission;
    trade_.today_closes[hold->order_id] = hold;
    pages::FillClosePositionRows(list, *hold, lookups_, palette);
    ++count;
  }
  // Comes after the loop because LiveClosePositions hands out today_closes, which must be complete
  // by then.
  RefreshLiveOpenCloseLinks();
  FillCloseSummary("lt.close.today.trade_count", "lt.close.today.total_pl", "lt.close.today.total_commission",
                   "lt.close.today.net_pl", count, total_pl, commission);
  return count;
}

void TradingPagesController::FillCloseSummary(std::string_view count_label, std::string_view total_label,
                                              std::string_view commission_label, std::string_view net_label,
                                              int count, double total_pl, double commission) {
  const PagePalette palette = CurrentPagePalette();
  if (auto* label = dynamic_cast<CLabelUI*>(Find(PageControlName(count_label)))) {
    label->SetText(FormatCountUnitText(count, "笔"));
    label->SetTextColor(palette.TextColor);
  }
  if (auto* label = dynamic_cast<CLabelUI*>(Find(PageControlName(total_label)))) {
    label->SetText(fmt::format("{:.0f}", total_pl));
    label->SetTextColor(SignedValueColor(palette, total_pl));
  }
  if (auto* label = dynamic_cast<CLabelUI*>(Find(PageControlName(commission_label)))) {
    label->SetText(fmt::format("{:.2f}", commission));
    label->SetTextColor(palette.TextColor);
  }
  if (auto* label = dynamic_cast<CLabelUI*>(Find(PageControlName(net_label)))) {
    label->SetText(fmt::format("{:.2f}", total_pl - commission));
    label->SetTextColor(SignedValueColor(palette, total_pl - commission));
  }
}

// Reloads positions, open lots, balance and closes, then the overview, which comes last because it
// needs the balance and the number of closes. Without a strategy the empty position vector still
// goes to FillPositionsList, which clears that list.
void TradingPagesController::ReloadStrategyLists() {
  const int32_t strategy_id = CurrentStrategyId();
  std::vector<std::shared_ptr<T_Position>> positions;
  if (strategy_id > 0) CDataCenterClient::Instance()->GetStrategyPosition(strategy_id, positions);
  FillPositionsList(positions);
  FillOpenHoldRows();
  // Stays null when no strategy is selected, and is reset when the query fails, so the overview
  // gets either a complete balance or none.
  std::shared_ptr<T_Balance> balance;
  if (strategy_id > 0 && !CDataCenterClient::Instance()->GetStrategyBalance(strategy_id, balance))
    balance.reset();
  const int count = FillClosePositionsList(static_cast<const T_Hold*>(nullptr));
  FillOverviewMetrics(balance, trade_.daily_pl, trade_.init_cash, trade_.closes, count);
}

void TradingPagesController::ShowOrderListButtons(bool show) {
  for (const char* name : {"lt.orders.cancel_order", "lt.orders.cancel_all", "lt.orders.filter_bar"}) {
    if (CControlUI* control = Find(PageControlName(name))) control->SetVisible(show);
  }
}

// The two buttons are shown in turn: true is for the positions tab with its close-all button,
// false for the detail tab with its refresh button.
void TradingPagesController::ShowPositionListButtons(bool show) {
  if (CControlUI* control = Find(PageControlName("lt.positions.close_all"))) control->SetVisible(show);
  if (CControlUI* control = Find(PageControlName("lt.openholds.refresh"))) control->SetVisible(!show);
  // The detail tab shows the open holds as they are now.
  if (!show) FillOpenHoldRows();
}

// ---------------------------------------------------------------- charts

namespace {
// The charts of the live page with the symbol each shows.
std::vector<std::pair<quorvel::chart::CKLineCharts*, std::string>> LiveCharts(
    const quorvel::mainframe::MainFrameState& state) {
  std::vector<std::pair<quorvel::chart::CKLineCharts*, std::string>> charts;
  for (const auto& [key, chart] : state.chart_bindings) {
    // Split at the last dot, because the symbol may contain one itself: a key of "600000.SH" plus
    // a dot and a suffix yields "600000.SH".
    const size_t dot = key.rfind('.');
    if (chart == nullptr || dot == std::string::npos) continue;
    // The bound pointer is only compared, not used, until it is found among the frame's charts, so
    // a binding to a chart that is no longer listed there is left out.
    if (std::find(state.charts.begin(), state.charts.end(), chart) == state.charts.end()) continue;
    charts.emplace_back(chart, key.substr(0, dot));
  }
  return charts;
}
}  // namespace

// In English the units "次" and "笔" are dropped and "天" becomes "d", so 3 gives "3" or "3d". Other
// units, and all units in other languages, are translated and put after the number.
std::string FormatCountUnitText(int count, std::string_view unit) {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  if (!unit.empty() && language.GetLanguage() == quorvel::app::kLangEnUS) {
    if (unit == "次" || unit == "笔") return fmt::format("{}", count);
    if (unit == "天") return fmt::format("{}d", count);
  }
  // An empty unit bypasses Tr and leaves the bare number.
  const std::string translated = unit.empty() ? std::string() : quorvel::app::Tr(unit);
  return fmt::format("{}{}", count, translated);
}

// Redraws the position lines on the live page's charts from trade_.positions. Every chart is
// cleared first, so a symbol whose position has been closed loses its line.
void TradingPagesController::RefreshLivePositionLines() {
  if (state_.strategy_page != kPageLive) return;
  for (const auto& [chart, symbol] : LiveCharts(frame_.state())) {
    chart->ClearOrderPriceLines();
    std::shared_ptr<T_Position> long_side;
    std::shared_ptr<T_Position> short_side;
    // Each side keeps one position: if several match the symbol and side, the one met last is
    // drawn.
    for (const auto& [key, position] : trade_.positions) {
      if (!position || position->symbol != symbol) continue;
      (position->buysell == 'B' ? long_side : short_side) = position;
    }
    for (const auto& position : {long_side, short_side}) {
      if (position) {
        chart->SetOrderPriceLine(position->buysell == 'B' ? 'B' : 'S', position->avg_price, position->volume,
                                 position->multiplier);
      }
    }
  }
}

void TradingPagesController::RefreshLiveOrderMarkers() {
  if (state_.strategy_page != kPageLive) return;
  // The id is copied inside a short block so that the context's mutex is not held during the chart
  // calls below.
  int32_t live_id = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    live_id = context->current_livetrading_id;
  }
  // The selected live strategy's orders only; with none selected the charts show the market alone.
  auto marks = [&](const Py_StrategyOrderPtr& order, const std::string& symbol) {
    // Status 5 is a cancelled order, which gets no marker.
    return order && live_id != 0 && order->strategy_id == live_id && order->symbol == symbol &&
           order->status != 5;
  };
  for (const auto& [chart, symbol] : LiveCharts(frame_.state())) {
    // Keyed by order id, so an order that is in both the current results and the history is marked
    // once, and the markers come out in ascending id order.
    std::map<int32_t, Py_StrategyOrderPtr> picked;
    for (const auto& [id, order] : frame_.results().orders_by_id()) {
      if (marks(order, symbol)) picked[id] = order;
    }
    if (trade_.history_markers) {
      for (const auto& [id, order] : trade_.history_orders) {
        // emplace leaves an existing entry alone, so for an id found in both sources the order
        // from the current results wins over the history copy.
        if (marks(order, symbol)) picked.emplace(id, order);
      }
    }
    std::vector<Py_StrategyOrderPtr> markers;
    for (auto& [id, order] : picked) markers.push_back(order);
    // Called with an empty vector too, so a chart without matching orders is also updated, for
    // instance after the live strategy is deselected.
    chart->SetOrderMarkers(markers, quorvel::chart::OrderMarkerFeed::kLive);
    chart->Invalidate();
  }
}

void TradingPagesController::RefreshLiveOpenCloseLinks() {
  if (frame_.state().market) frame_.state().market->RefreshLiveOpenCloseLinks();
}

// Returns a new vector, but the holds in it are shared with the map and not copied, so a change to
// one is seen on both sides.
std::vector<std::shared_ptr<T_Hold>> TradingPagesController::LiveClosePositions(bool history) {
  const auto& closes = history ? trade_.history_closes : trade_.today_closes;
  std::vector<std::shared_ptr<T_Hold>> out;
  out.reserve(closes.size());
  for (const auto& [id, hold] : closes) out.push_back(hold);
  return out;
}

}  // namespace quorvel::pages
