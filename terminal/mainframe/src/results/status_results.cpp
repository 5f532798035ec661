// Strategy status: run marks of the strategy rows, the backtest report of a
// finished server backtest, universe rebuilds, and the data reload after
// every status.

#include <fmt/format.h>

#include <cmath>

#include "app/theme_palette.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/results/result_labels.h"
#include "result_support.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::mainframe {

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunStockSelection;
using quorvel::net::StrategyInfoPtr;

using namespace zov::uikit;
using namespace results_detail;

namespace {

// A width of 0 sets no fixed width, and a negative font leaves the label's font unset; the
// universe rows below use both.
CLabelUI* AddUniverseLabel(CListHBoxElementUI& row, const std::string& text, int width, ARGB color,
                           int font) {
  auto* label = new CLabelUI();
  label->SetText(text);
  if (width > 0) label->SetFixedWidth(width);
  label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  label->SetTextColor(color);
  if (font >= 0) label->SetFont(font);
  row.Add(label);
  return label;
}

}  // namespace

// Refills the one universe list whose page is open and whose current id equals strategy_id. False
// means no open page shows this strategy, and then nothing has been touched. stock_selection_only
// switches off the first three branches, so a stock selection run cannot land in a trading or
// backtest list.
bool PostedResults::RebuildUniverse(int32_t strategy_id, bool stock_selection_only) {
  MainFrameState& state = frame_.state();
  const CurrentIds ids = ReadCurrentIds();
  const int page = state.current_strategy_page;
  std::string list_name;
  if (!stock_selection_only && page == kPageLive && strategy_id == ids.live) {
    list_name = "universe_list.livetrading";
  } else if (!stock_selection_only && page == kPagePaper && strategy_id == ids.paper) {
    list_name = "universe_list.papertrading";
  } else if (!stock_selection_only && page == kPageBacktest && strategy_id == ids.backtest) {
    list_name = "universe_list.backtest";
  } else if (state.current_top_page == kTopPageStockSelection && strategy_id == ids.stock_selection) {
    list_name = "universe_list.stockselection";
  } else {
    return false;
  }
  std::vector<std::string> symbols;
  // Without a data centre symbols stays empty: the list is still cleared and the result is still
  // true.
  if (data_center_) data_center_->GetStrategyUniverse(strategy_id, symbols);
  QuoteRowTable& rows =
      frame_.RowTable(list_name, list_name == "universe_list.stockselection" ? QuoteListKind::kStockSelection
                                                                             : QuoteListKind::kUniverse);
  // The table holds pointers to the list's rows, so its entries go before the list drops those
  // rows.
  rows.Clear();
  CListUI* list = FindList(list_name);
  if (list != nullptr) list->RemoveAll();
  const auto& palette = quorvel::app::CurrentThemePalette();
  int number = 0;
  for (const std::string& symbol : symbols) {
    auto* row = new CListHBoxElementUI();
    row->SetFixedHeight(30);
    AddUniverseLabel(*row, fmt::format("{}", ++number), 100, palette.text, -1);
    AddUniverseLabel(*row, symbol, 100, palette.text, -1);
    AddUniverseLabel(*row, state.pages->Trading().LookupSymbolName(symbol), 0, palette.secondaryText, 2);
    AddUniverseLabel(*row, "--", 0, palette.text, -1);
    AddUniverseLabel(*row, "--", 0, palette.text, -1);
    rows.Set(symbol, row);
    if (list != nullptr) {
      list->Add(row);
    } else {
      // With no list to take the row it is freed here, and its table entry goes too, so no pointer
      // to a freed row stays behind.
      delete row;
      rows.Remove(symbol);
    }
  }
  if (list_name == "universe_list.livetrading" && multi_symbol_) {
    const int per_page = state.charts_per_page;
    const int n = static_cast<int>(symbols.size());
    // Pages count from 0: 10 symbols at 4 per page give (10 - 1) / 4 = 2 as the last page. The
    // first test avoids dividing by zero, and the max covers an empty universe. A shorter universe
    // thus pulls the current page back to one that still has charts.
    const int last_page = per_page < 1 ? 0 : std::max((n - 1) / per_page, 0);
    if (state.current_chart_page > last_page) state.current_chart_page = last_page;
    frame_.state().market->LayoutStrategyKLineCharts(per_page, state.current_chart_page);
  }
  return true;
}

LRESULT PostedResults::OnStrategyStatus(LPARAM lparam) {
  // TakeRecord leaves a directly posted payload of another type in place, which is why a refusal
  // can still be taken from the same lparam below.
  std::shared_ptr<quorvel::net::StatusUpdate> status = TakeRecord<quorvel::net::StatusUpdate>(lparam);
  MainFrameState& state = frame_.state();
  if (!status) {
    // Beside the pushes: the refusal of a start or stop the pages asked for.
    if (auto refused = TakePostedPayload<RunRequestRefused>(lparam))
      state.pages->StrategyLists().OnRunRequestRefused(*refused);
    return 0;
  }
  const int32_t id = status->id;
  const CurrentIds ids = ReadCurrentIds();

  StrategyInfoPtr strategy;
  {
    // The lock covers just the lookup and is released before the switch calls into the pages. An
    // id not in the map leaves strategy null, which the cases below check before using it.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    if (auto it = context->strategies.find(id); it != context->strategies.end()) strategy = it->second;
  }

  switch (status->status) {
    case kStatusStarting:
      // When the strategy lists handle the start themselves, the case ends here. Otherwise the row
      // is updated by hand, but only from run_status 0; setting it to 1 below keeps a repeated
      // start status from doing the work and the balance subscription twice.
      if (state.pages->StrategyLists().MarkStrategyStarted(id)) break;
      if (strategy && strategy->run_status == 0 && strategy->row_status_label != nullptr) {
        const auto& palette = quorvel::app::CurrentThemePalette();
        if (auto* button = static_cast<CControlUI*>(strategy->row_start_button)) {
          button->SetText("停止");
          button->SetName("btn.strategy.stop");
        }
        auto* label = static_cast<CControlUI*>(strategy->row_status_label);
        SetLabelTextAndColor(label, "运行中", palette.riseText);
        label->Invalidate();
        strategy->run_status = 1;
        SetStrategyRowRunning(static_cast<CControlUI*>(strategy->row), true, strategy->run_type, false);
        if (strategy->run_type == kRunLiveTrading) frame_.SubscribeStrategyBalance(id);
        state.pages->Windows().SetDetachWindowStatus(id);
      }
      break;
    case kStatusStartFailed:
      state.pages->StrategyLists().MarkStrategyStopped(id);
      if (posts_.load_strategy_logs) posts_.load_strategy_logs(id);
      break;
    case kStatusStopping:
      if (strategy) state.pages->StrategyLists().MarkStrategyStopped(id);
      break;
    case kStatusStopped:
      state.pages->StrategyLists().MarkStrategyStopped(id);
      // The universe is reread only if the stopped run is the one on the open stock selection
      // page.
      if (strategy && strategy->run_type == kRunStockSelection && id == ids.stock_selection &&
          state.current_top_page == kTopPageStockSelection) {
        RebuildUniverse(id, true);
      }
      break;
    case kStatusBacktestFinish:
      if (state.agent_sessions) state.agent_sessions->NotifyAgentBacktestFinished(id);
      if (state.global_agents) state.global_agents->OnBacktestFinished(id);
      // The agents above hear of every finished backtest, but the report is built just for the
      // current one. Id 0 is ruled out because it is also the value of an unset current id.
      if (id == ids.backtest && id != 0) BuildBacktestReport(id);
      break;
    case kStatusUpdateUniverse:
      RebuildUniverse(id);
      break;
    default:
      break;
  }
  if (id > 0 && posts_.load_strategy_data) posts_.load_strategy_data(id);
  return 0;
}

// Reloads the whole backtest page from the data centre: orders, closed positions, open positions,
// then the report. Orders and closes are stored in backtest_ before the markers are refreshed and
// the active chart is rebuilt, so that this redraw comes after the new data is in place.
void PostedResults::BuildBacktestReport(int32_t strategy_id) {
  MainFrameState& state = frame_.state();
  IStrategyPagesController& pages = *state.pages;
  if (!data_center_) return;

  std::vector<Py_StrategyOrderPtr> orders;
  data_center_->GetBacktestOrders(strategy_id, orders);
  backtest_.orders = orders;
  if (CListUI* list = FindList("list_orders.backtest")) {
    list->RemoveAll();
    for (const Py_StrategyOrderPtr& order : backtest_.orders) {
      if (order) pages.Trading().FillOrderRows(list, *order);
    }
  }

  std::vector<std::shared_ptr<T_Hold>> holds;
  data_center_->GetBacktestCloseOrders(strategy_id, holds);
  CListUI* closes = FindList("list_closeposition.backtest");
  if (closes != nullptr) closes->RemoveAll();
  backtest_.closes.clear();
  for (const auto& hold : holds) {
    if (!hold) continue;
    // The symbol is normalised in the shared record itself, before it is stored, so the map and
    // the list rows carry the same code. Two holds with one order_id both go to the row filler,
    // but the map keeps the later one.
    hold->symbol = pages.Trading().NormalizeSymbolCode(hold->symbol, "");
    backtest_.closes[hold->order_id] = hold;
    pages.Trading().FillClosePositionRows(closes, *hold);
  }

  pages.Backtest().RefreshBacktestOrderMarkers();
  pages.Backtest().FillBacktestKLineRange();
  if (CKLineCharts* chart = frame_.GetActiveKLineChart()) {
    state.market->RebuildMarketKLineCharts(chart, chart->GetPeriodCode());
  }

  std::vector<std::shared_ptr<T_Position>> positions;
  data_center_->GetBacktestPositions(strategy_id, positions);
  if (CListUI* list = FindList("list_positions.backtest")) {
    list->RemoveAll();
    backtest_.positions.clear();
    for (const auto& position : positions) {
      if (!position) continue;
      // The side is part of the key, so a symbol held both ways keeps two entries. A buysell other
      // than 'S' counts as 'B'.
      backtest_.positions[FormatPositionKey(position->symbol, position->buysell == 'S' ? 'S' : 'B')] =
          position;
    }
    RefillBacktestPositions();
  }

  // The pages own the report: metric cells and the curve reconciled with the profit.
  std::shared_ptr<T_Balance> balance;
  // On failure the balance is reset, so the report gets null and not whatever the call may have
  // left in it.
  if (!data_center_->GetBacktestBalance(strategy_id, balance)) balance.reset();
  std::vector<DailyPlEntry> items;
  double init_cash = 0;
  data_center_->GetBacktestReturns(strategy_id, items, &init_cash);
  // The local report of this strategy is dropped first, then the server's figures are filled in.
  pages.Backtest().ForgetLocalBacktestReport(strategy_id);
  pages.Backtest().FillBacktestReport(strategy_id, balance, std::move(items), init_cash);
}

}  // namespace quorvel::mainframe
