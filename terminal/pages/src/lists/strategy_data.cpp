// A strategy's data applied to the paper and live pages in one pass, the
// overview columns and their live values and the index quote bar.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/ticks/quote_row_table.h"
#include "net/user_context.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/lists/metric_row.h"
#include "pages/lists/overview_metrics.h"
#include "pages/lists/trade_rows.h"
#include "pages/lists/trading_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

// Gives the suffix that turns a general list name into the page's own, as in
// universe_list.papertrading. Values without a case share the last key.
const char* PageKey(int strategy_page) {
  switch (strategy_page) {
    case kPageResearch:
      return "research";
    case kPageBacktest:
      return "backtest";
    case kPagePaper:
      return "papertrading";
    case kPageLive:
      return "livetrading";
    default:
      return "tradeescrow";
  }
}

// A width of 0 leaves the label without a fixed width or a text style, so it can take the space
// left in the row. The label is added to the row here, and the returned pointer is for further
// styling.
CLabelUI* UniverseLabel(CListHBoxElementUI& row, const std::string& text, int width, uint32_t color) {
  auto* label = new CLabelUI();
  label->SetText(text);
  if (width > 0) {
    label->SetFixedWidth(width);
    label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  label->SetTextColor(color);
  row.Add(label);
  return label;
}

// Accepts null, so callers can pass labels that were not created without checking each one.
void SetLabel(CLabelUI* label, const std::string& text, uint32_t color) {
  if (label == nullptr) return;
  label->SetText(text);
  label->SetTextColor(color);
}

}  // namespace

// Applies one loaded bundle to the page shown. Every page gets its universe list; paper and live
// then go on to reset the history tabs, store the bundle in trade_, fill positions, orders and
// today's closes, and finish with the overview and the chart. The records are stored before the
// overview is filled because that step reads them back from trade_.
void TradingPagesController::ApplyStrategyDataToUI(const quorvel::mainframe::StrategyDataResult& data) {
  const int page = state_.strategy_page;
  const bool trading_page = page == kPagePaper || page == kPageLive;
  const std::string universe_name = fmt::format("universe_list.{}", PageKey(page));

  // The universe list of the page shown.
  if (auto* list = dynamic_cast<CListUI*>(Find(universe_name))) {
    list->RemoveAll();
    auto& rows = frame_.RowTable(universe_name, quorvel::mainframe::QuoteListKind::kUniverse);
    // The table maps symbols to row controls, so it has to be emptied together with the list, or
    // ticks would go to rows that have been taken out.
    rows.Clear();
    const PagePalette palette = CurrentPagePalette();
    int number = 0;
    for (const std::string& symbol : data.universe) {
      auto* row = new CListHBoxElementUI();
      row->SetFixedHeight(kTradeRowHeight);
      UniverseLabel(*row, fmt::format("{}", ++number), 100, palette.TextColor);
      UniverseLabel(*row, symbol, 100, palette.TextColor);
      const std::string name = LookupSymbolName(symbol);
      // The lookup answers "-" for an unknown symbol; the cell stays blank in that case.
      CLabelUI* name_label = UniverseLabel(*row, name == "-" ? std::string() : name, 0, palette.NameColor);
      name_label->SetFont(2);
      UniverseLabel(*row, "--", 0, palette.TextColor);
      UniverseLabel(*row, "--", 0, palette.TextColor);
      FitUniverseRow(*list, *row);
      list->Add(row);
      // The two "--" cells wait for quotes; registering the row by its symbol is how they are
      // found again. Other pages keep plain rows.
      if (trading_page) rows.Set(symbol, row);
    }
  }
  // Elsewhere a bundle only refills that page's universe.
  if (!trading_page) return;
  // Comes after the universe list is built and before the trade lists, so the ticket and charts
  // already stand on a symbol of this strategy.
  OpenOnUniverseSymbol(data.universe);

  // History results, markers and links belong to the strategy shown before. The flags, the maps,
  // the selected tabs and the button captions are all put back together, since a caption left over
  // would offer the wrong action.
  trade_.history_orders_queried = trade_.history_closes_queried = false;
  trade_.history_markers = trade_.open_close_links = false;
  trade_.history_orders.clear();
  trade_.history_closes.clear();
  for (const char* tabs : {"lt.orders.tablayout", "lt.close.tablayout", "lt.position.tablayout"}) {
    if (auto* layout = dynamic_cast<CTabLayoutUI*>(Find(PageControlName(tabs)))) layout->SelectItem(0);
  }
  for (const char* option : {"lt.orders.tab.today", "lt.close.tab.today", "lt.position.tab.summary"}) {
    if (auto* control = dynamic_cast<COptionUI*>(Find(PageControlName(option)))) control->Selected(true);
  }
  ShowOrderListButtons(true);
  if (CControlUI* button = Find(PageControlName("lt.orders.history_markers")))
    quorvel::app::SetI18nText(button, "显示标记");
  if (CControlUI* button = Find(PageControlName("lt.close.history_lines")))
    quorvel::app::SetI18nText(button, "开平连线");
  ShowPositionListButtons(true);

  // The short FillOverviewMetrics overload reads these copies when a new balance arrives without a
  // bundle.
  trade_.daily_pl = data.dailyPl;
  trade_.init_cash = data.initCash;
  trade_.closes = data.holds;
  trade_.orders = data.orders;

  // A skin without a list skips it; what else the page has is still filled.
  if (Find(PageControlName("list_positions")) == nullptr)
    spdlog::debug("ApplyStrategyDataToUI: list_positions 控件不存在");
  FillPositionsList(data.positions);
  FillOpenHoldRows();

  // Today's records only, as the reload and the order push list them.
  const std::string today = LocalDateText(frame_.clock().WallMs() / 1000);
  std::vector<Py_StrategyOrderPtr> orders;
  for (const Py_StrategyOrderPtr& order : data.orders) {
    if (order && LocalDateText(order->timestamp) == today) orders.push_back(order);
  }
  if (Find(PageControlName("list_orders")) != nullptr) {
    FilterOrders(0);
    // The row selected before belongs to the old list, and its id must not be used for a cancel
    // any more.
    trade_.selected_order_id = 0;
    // The filtered orders are moved out here; the full set remains in trade_.orders for the count
    // of trading days.
    frame_.results().SetCurrentOrders(std::move(orders));
    RefreshOrdersList();
    RefreshLiveOrderMarkers();
  } else {
    spdlog::debug("ApplyStrategyDataToUI: list_orders 控件不存在");
  }
  std::vector<std::shared_ptr<T_Hold>> today_closes;
  for (const auto& hold : data.holds) {
    // Goes by the closing day, so a position opened last week and closed today is included.
    if (hold && LocalDateText(hold->close_time) == today) today_closes.push_back(hold);
  }
  // The returned count becomes the figure for today's trades in the overview.
  const int today_count = FillClosePositionsList(today_closes);

  double init_cash = data.initCash;
  // The negated test also sends a NaN to the balance's cash; without a balance the overview works
  // with 0.
  if (!(init_cash > 1e-8)) init_cash = data.balance ? data.balance->init_cash : 0;
  FillOverviewMetrics(data.balance, data.dailyPl, init_cash, data.holds, today_count);

  if (auto* chart =
          dynamic_cast<CStrategyPlChartUI*>(Find(PageControlName("strategy.plchart.livetrading")))) {
    chart->SetSeries(data.dailyPl);
    chart->SetInitCash(data.initCash);
    chart->ApplyTheme();
  }
}

// ---------------------------------------------------------------- overview

void TradingPagesController::AddMetricSection(CListUI* list, const std::string& title) {
  // A column missing from the skin is skipped, as in AddMetricRow.
  if (list == nullptr) return;
  const PagePalette palette = CurrentPagePalette();
  auto* item = new CListContainerElementUI();
  item->SetFixedHeight(26);
  item->SetMinHeight(26);
  item->SetMaxHeight(26);
  auto* box = new CHorizontalLayoutUI();
  box->SetBkColor(palette.InputBackground);
  auto* label = new CLabelUI();
  label->SetAttribute("textpadding", "8,0,0,0");
  quorvel::app::SetI18nText(label, title);
  label->SetTextColor(palette.AccentColor);
  label->SetFont(3);
  label->SetTextStyle(DT_SINGLELINE | DT_VCENTER);
  // The box of a title holds this one label. DashOverview tells titles from metric rows by that,
  // so a second control here would be overwritten with dashes.
  box->Add(label);
  item->Add(box);
  list->Add(item);
}

CControlUI* TradingPagesController::AddMetricCell(CListUI* list, const std::string& caption,
                                                  const std::string& value, int caption_width,
                                                  int value_width) {
  return AddMetricRow(list, caption, value, caption_width, value_width);
}

// Refills the columns for a new balance with the daily entries, cash and closes kept from the last
// bundle.
void TradingPagesController::FillOverviewMetrics(const std::shared_ptr<T_Balance>& balance,
                                                 int closed_count) {
  FillOverviewMetrics(balance, trade_.daily_pl, trade_.init_cash, trade_.closes, closed_count);
}

namespace {

// The balance's trade count, else the closed trades of the run's records.
int CumulativeTrades(const T_Balance& balance, const std::vector<std::shared_ptr<T_Hold>>& closes) {
  // The balance's count is trusted from 1 upwards; 0 may just mean that it was not filled, so the
  // closed holds are counted instead.
  if (balance.trade_count >= 1) return balance.trade_count;
  return static_cast<int>(std::count_if(closes.begin(), closes.end(),
                                        [](const auto& hold) { return hold && hold->openclose != 'O'; }));
}

// The balance's trading days, else the run's own records, with the orders
// pushed since the last bundle.
template <typename TodayOrders>
int TradingDays(const T_Balance& balance, const std::vector<DailyPlEntry>& days,
                const std::vector<std::shared_ptr<T_Hold>>& closes,
                const std::vector<Py_StrategyOrderPtr>& page_orders, const TodayOrders& today_orders,
                int32_t strategy_id) {
  if (balance.trade_days >= 1) return balance.trade_days;
  // A copy, because today's orders are appended and the page's own list must not grow with every
  // refresh.
  std::vector<Py_StrategyOrderPtr> orders = page_orders;
  for (const Py_StrategyOrderPtr& order : today_orders) {
    // The pushed orders can belong to several strategies, so others are filtered out. An order
    // found in both lists does no harm, since the days are counted as a set.
    if (order && order->strategy_id == strategy_id) orders.push_back(order);
  }
  return CountRecordedTradingDays(days, orders, closes);
}

}  // namespace

// Rebuilds the three overview columns from scratch: first the rows with neutral starting texts,
// then the ratios, then the balance's figures. The labels that ticks change are remembered in
// trade_.overview for RefreshOverviewLiveValues.
void TradingPagesController::FillOverviewMetrics(const std::shared_ptr<T_Balance>& balance,
                                                 const std::vector<DailyPlEntry>& days, double init_cash_arg,
                                                 const std::vector<std::shared_ptr<T_Hold>>& closes_arg,
                                                 int today_count) {
  auto* left = dynamic_cast<CListUI*>(Find(PageControlName("list_left")));
  auto* mid = dynamic_cast<CListUI*>(Find(PageControlName("list_mid")));
  auto* right = dynamic_cast<CListUI*>(Find(PageControlName("list_right")));
  // Nothing is touched unless all three columns exist, so the overview is never half rebuilt.
  if (left == nullptr || mid == nullptr || right == nullptr) return;
  // The state holds pointers to labels in these columns. It is reset before RemoveAll so that no
  // refresh can reach a label that is gone.
  trade_.overview = {};
  for (CListUI* column : {left, mid, right}) {
    if (column->GetHeader() != nullptr) column->GetHeader()->SetVisible(false);
    column->RemoveAll();
  }
  const bool english = quorvel::app::CUiLanguageManager::Instance().GetLanguage() == quorvel::app::kLangEnUS;
  // Both languages share 180 units per row, 104 + 76 or 88 + 92; English captions need the larger
  // part.
  const int cw = english ? 104 : 88;
  const int vw = english ? 76 : 92;
  const PagePalette palette = CurrentPagePalette();
  // Adds a row and returns its value label for later. Rows whose label is not kept hold on to the
  // text given here.
  auto cell = [&](CListUI* column, const char* caption, const std::string& initial) {
    auto* label = dynamic_cast<CLabelUI*>(AddMetricCell(column, caption, "", cw, vw));
    SetLabel(label, initial, palette.TextColor);
    return label;
  };
  AddMetricSection(left, "收益指标");
  CLabelUI* strategy_return = cell(left, "策略收益", "0.00%");
  CLabelUI* annual = cell(left, "策略年化", "0.00%");
  cell(left, "基准收益", "0.00%");
  cell(left, "基准年化", "0.00%");
  CLabelUI* today_return = cell(left, "今日收益", "0.00%");
  CLabelUI* sharpe = cell(left, "夏普比率", "--");
  CLabelUI* drawdown = cell(left, "最大回撤", "0.00%");
  CLabelUI* pl_ratio = cell(left, "盈亏比", "--");
  CLabelUI* win_rate = cell(left, "胜率%", "0.00%");

  AddMetricSection(mid, "盈亏明细");
  CLabelUI* today_close = cell(mid, "今日平仓盈亏", "0.00");
  CLabelUI* today_commission = cell(mid, "今日手续费", "0.00");
  CLabelUI* today_net = cell(mid, "今日净盈亏", "0.00");
  cell(mid, "今日交易次数", FormatCountUnitText(today_count, "次"));
  CLabelUI* close_pl = cell(mid, "平仓盈亏", "0.00");
  CLabelUI* commission = cell(mid, "手续费", "0.00");
  CLabelUI* net = cell(mid, "净盈亏", "0.00");
  CLabelUI* trades = cell(mid, "累计交易次数", FormatCountUnitText(0, "次"));
  CLabelUI* trade_days = cell(mid, "交易天数", FormatCountUnitText(0, "天"));

  AddMetricSection(right, "资金状况");
  CLabelUI* total_assets = cell(right, "总资产", "0.00");
  CLabelUI* static_equity = cell(right, "静态权益", "0.00");
  CLabelUI* float_pl = cell(right, "持仓盈亏", "0.00");
  CLabelUI* initial = cell(right, "初始资金", "0.00");
  CLabelUI* available = cell(right, "可用余额", "0.00");
  CLabelUI* margin = cell(right, "保证金", "0.00");
  CLabelUI* frozen = cell(right, "冻结资金", "0.00");
  CLabelUI* position = cell(right, "总仓位", "0.00%");
  CLabelUI* start = cell(right, "开始日期", "--");

  const double init_cash = init_cash_arg > 1e-8 ? init_cash_arg : balance ? balance->init_cash : 0;
  // Both sides are existing vectors, so the reference binds to one of them without a copy. An
  // empty argument falls back to the closes of the last bundle.
  const std::vector<std::shared_ptr<T_Hold>>& closes = closes_arg.empty() ? trade_.closes : closes_arg;
  const OverviewRatioTexts ratios = FormatOverviewRatios(balance.get(), days, init_cash, closes);
  SetLabel(win_rate, ratios.win_rate, palette.TextColor);
  SetLabel(drawdown, ratios.drawdown, palette.TextColor);
  SetLabel(sharpe, ratios.sharpe, palette.TextColor);
  SetLabel(pl_ratio, ratios.pl_ratio, palette.TextColor);
  // The percentage means nothing when the text is "--", so the sign colour is used for real
  // figures only.
  SetLabel(annual, ratios.annual,
           ratios.annual == "--" ? palette.TextColor : SignedValueColor(palette, ratios.annual_percent));
  // The ratios above need no balance and are already shown. live.valid is not set on this path, so
  // ticks write no figures into these labels.
  if (!balance) {
    // Nothing was read: a failed load shows no figure as if it were one.
    for (int page : {kPagePaper, kPageLive}) {
      if (!load_failures_[page].empty()) DashOverview(page);
    }
    return;
  }

  // Cash, margin and frozen money together, without the floating result: 700 + 200 + 100 make
  // 1000. RefreshOverviewLiveValues adds the floating part to get the total assets.
  const double equity = balance->balance + balance->margin + balance->frozen;
  OverviewLiveState& live = trade_.overview;
  live.strategy_id = PageStrategyId();
  live.static_equity = equity;
  live.init_cash = init_cash;
  live.margin = balance->margin;
  live.position = balance->position;
  live.balance_float_pl = balance->float_pl;
  live.float_pl = float_pl;
  live.total_assets = total_assets;
  live.strategy_return = strategy_return;
  live.total_position = position;
  // Set once the figures and label pointers above are in place, because the refresh below and
  // later ticks start from this flag.
  live.valid = true;

  SetLabel(static_equity, fmt::format("{:.2f}", equity), palette.TextColor);
  SetLabel(initial, fmt::format("{:.2f}", init_cash), palette.TextColor);
  SetLabel(available, fmt::format("{:.2f}", balance->balance), palette.TextColor);
  SetLabel(margin, fmt::format("{:.2f}", balance->margin), palette.TextColor);
  SetLabel(frozen, fmt::format("{:.2f}", balance->frozen), palette.TextColor);
  // Without a start date the label keeps its "--".
  if (!balance->start_dt.empty()) SetLabel(start, balance->start_dt, palette.TextColor);
  SetLabel(close_pl, fmt::format("{:.2f}", balance->close_pl), SignedValueColor(palette, balance->close_pl));
  SetLabel(commission, fmt::format("{:.2f}", balance->commission), palette.TextColor);
  SetLabel(net, fmt::format("{:.2f}", balance->profit), SignedValueColor(palette, balance->profit));
  // Fills the floating result, total assets, strategy return and total position at once, so they
  // need not wait for the next tick.
  RefreshOverviewLiveValues();

  const int cumulative = CumulativeTrades(*balance, closes);
  const int days_count =
      TradingDays(*balance, days, closes, trade_.orders, frame_.results().today_orders(), live.strategy_id);
  SetLabel(trades, FormatCountUnitText(cumulative, "次"), palette.TextColor);
  SetLabel(trade_days, FormatCountUnitText(days_count, "天"), palette.TextColor);

  // Recomputed from the equity, since the opening figure in the balance may be missing or out of
  // line.
  const TodayFigures today = ComputeTodayFigures(equity, balance->today_close_pl, balance->today_commission,
                                                 balance->today_init_total_assets);
  SetLabel(today_return, fmt::format("{:.2f}%", today.return_percent),
           SignedValueColor(palette, today.return_percent));
  SetLabel(today_net, fmt::format("{:.2f}", today.net), SignedValueColor(palette, today.net));
  SetLabel(today_close, fmt::format("{:.2f}", balance->today_close_pl),
           SignedValueColor(palette, balance->today_close_pl));
  SetLabel(today_commission, fmt::format("{:.2f}", balance->today_commission), palette.TextColor);

  auto context = T_UserContext::Instance();
  // RefreshOverviewLiveValues locks this mutex itself, so its call has to stay outside the scope
  // of this lock.
  std::lock_guard lock(context->mutex);
  // The available cash is stored just for the strategy that is current on its page; a balance for
  // another one must not change what the order ticket works with.
  if (live.strategy_id == context->current_livetrading_id) trade_.live_available = balance->balance;
  if (live.strategy_id == context->current_papertrading_id) trade_.paper_available = balance->balance;
}

// Replaces the value in every metric row of the given page with "--", so that figures from before
// a failed load are not taken for current ones. It walks the rows as AddMetricRow builds them:
// item, box, caption, value.
void TradingPagesController::DashOverview(int page) {
  for (const char* column : {"list_left", "list_mid", "list_right"}) {
    auto* list = dynamic_cast<CListUI*>(Find(quorvel::pages::PageControlName(page, column)));
    if (list == nullptr) continue;
    // Each row: a caption and its value (a section's title has no value).
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
      auto* box =
          row != nullptr && row->GetCount() > 0 ? dynamic_cast<CContainerUI*>(row->GetItemAt(0)) : nullptr;
      if (box == nullptr || box->GetCount() < 2) continue;
      if (auto* value = dynamic_cast<CLabelUI*>(box->GetItemAt(1)))
        SetLabel(value, "--", CurrentPagePalette().TextColor);
    }
  }
  // The figures the ticks refresh stay "--" until a load goes through.
  trade_.overview.valid = false;
}

// Shows, changes or clears the failure sentence in a page's toolbar; an empty text clears it. The
// banner label is created the first time there is something to show and reused by its name
// afterwards.
void TradingPagesController::ShowLoadFailure(int page, const std::string& text) {
  if (page != kPagePaper && page != kPageLive) return;
  // Kept per page because FillOverviewMetrics checks it later and dashes the columns again if it
  // refills them without a balance.
  load_failures_[page] = text;
  const char* name = page == kPagePaper ? "pt.load.failure" : "lt.load.failure";
  CControlUI* banner = Find(name);
  if (banner == nullptr) {
    // There is no banner yet and nothing to say, so none is created.
    if (text.empty()) return;
    // In the page's toolbar, which every layout of the page shows.
    auto* bar =
        dynamic_cast<CContainerUI*>(Find(page == kPagePaper ? "pt.chart.toolbar" : "lt.page.toolbar"));
    if (bar == nullptr) return;
    auto* label = new CLabelUI();
    label->SetName(name);
    label->SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // The sentence goes in front of the first spacer, next to the controls on the left. A bar
    // without a spacer gets it at the end.
    int at = bar->GetCount();
    for (int i = 0; i < bar->GetCount(); ++i) {
      if (bar->GetItemAt(i)->GetClass() == "ControlUI") {
        at = i;
        break;
      }
    }
    if (!bar->AddAt(label, at)) {
      // The bar did not take the label, so it still belongs to this method and has to be freed
      // here.
      delete label;
      return;
    }
    banner = label;
  }
  ShowLoadFailureBanner(banner, text);
  // The figures are dashed on failure only. Clearing the sentence leaves the columns to the load
  // that follows.
  if (!text.empty()) DashOverview(page);
}

// Recomputes the four figures that move with the market and writes them into the remembered
// labels. It does nothing until FillOverviewMetrics has set the state, or after DashOverview has
// marked it invalid.
void TradingPagesController::RefreshOverviewLiveValues() {
  OverviewLiveState& live = trade_.overview;
  if (!live.valid || live.float_pl == nullptr || live.total_assets == nullptr ||
      live.strategy_return == nullptr) {
    return;
  }
  const PagePalette palette = CurrentPagePalette();
  const auto& ticks = frame_.state().ticks;
  double float_pl = 0;
  bool contributed = false;
  for (const auto& [key, position] : trade_.positions) {
    if (!position || position->volume == 0) continue;
    const auto tick = ticks.Latest(position->symbol);
    // A position is valued at the latest price if there is one and otherwise keeps its own stored
    // result, so one symbol without quotes does not drop out of the sum.
    if (tick && tick->price > 1e-12) {
      float_pl += ComputePositionPnl(position.get(), tick->price,
                                     ContractMultiplier(lookups_, position->symbol, position->multiplier));
      contributed = true;
    } else if (std::abs(position->float_pnl) > 1e-8) {
      float_pl += position->float_pnl;
      contributed = true;
    }
  }
  // The balance's figure is used when no position added anything. A sum of 0 from real positions
  // is kept, which is why a flag decides and not the amount.
  if (!contributed) float_pl = live.balance_float_pl;
  const double total = float_pl + live.static_equity;
  SetLabel(live.float_pl, fmt::format("{:.2f}", float_pl), SignedValueColor(palette, float_pl));
  SetLabel(live.total_assets, fmt::format("{:.2f}", total), palette.TextColor);
  // With a static equity of 1000, a floating result of 50 and initial cash of 1000 the total is
  // 1050 and the return 5%. Without initial cash it is 0, which avoids a division by zero.
  const double ret = live.init_cash > 1e-8 ? (total - live.init_cash) / live.init_cash * 100 : 0;
  SetLabel(live.strategy_return, fmt::format("{:.2f}%", ret),
           std::abs(ret) > 1e-6 ? SignedValueColor(palette, ret) : palette.TextColor);
  if (live.total_position != nullptr) {
    double figure = live.position;
    // A balance without a position figure gets the margin's share of the static equity instead:
    // 200 of 1000 gives 20%.
    if (std::abs(figure) < 1e-8 && live.static_equity > 1e-8) figure = live.margin / live.static_equity * 100;
    SetLabel(live.total_position, fmt::format("{:.2f}%", figure), palette.TextColor);
  }
  bool known = false;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(live.strategy_id);
    known = it != context->strategies.end() && it->second;
  }
  // Called after the block above has released the mutex, and just for a strategy the user context
  // still knows.
  if (known) frame_.results().UpdateStrategyRowReturn(live.strategy_id, live.init_cash, total);
}

// ---------------------------------------------------------------- index quote bar

void TradingPagesController::FillIndexQuoteBar() {
  // Ties a quote symbol to the part of the control names that marks its cell, so sh000001 feeds
  // label.index.sh.price and its three neighbours.
  struct IndexCell {
    const char* symbol;
    const char* key;
  };
  static const IndexCell kCells[] = {
      {"sh000001", "sh"}, {"sz399001", "sz"}, {"sh000300", "hs"}, {"sz399006", "cy"}, {"sh000688", "kc"}};
  const PagePalette palette = CurrentPagePalette();
  const uint32_t turnover_color = IsLightBackground(palette.WindowBackground) ? 0xFF4B5563 : 0xFFD0D0D0;
  const auto& ticks = frame_.state().ticks;
  const bool english = app::ShowsEnglish();
  double total = 0;
  bool any = false;
  for (const IndexCell& cell : kCells) {
    auto* price = dynamic_cast<CLabelUI*>(Find(fmt::format("label.index.{}.price", cell.key)));
    auto* change = dynamic_cast<CLabelUI*>(Find(fmt::format("label.index.{}.chg", cell.key)));
    auto* percent = dynamic_cast<CLabelUI*>(Find(fmt::format("label.index.{}.chgpp", cell.key)));
    auto* amount = dynamic_cast<CLabelUI*>(Find(fmt::format("label.index.{}.amount", cell.key)));
    // A cell counts only if all four of its labels exist; a skin may leave out some of the
    // indices.
    if (price == nullptr || change == nullptr || percent == nullptr || amount == nullptr) continue;
    any = true;
    const auto tick = ticks.Latest(cell.symbol);
    // Without a usable price and previous close the cell keeps its last text, and it adds nothing
    // to the total.
    if (!tick || !(tick->price > 0) || !(tick->pre_close > 0)) continue;
    // A price of 3030 after a close of 3000 shows +30.00 and +1.00%; the sign is printed for gains
    // as well.
    const double diff = tick->price - tick->pre_close;
    const double pct = diff / tick->pre_close * 100;
    const uint32_t color = pct > 1e-6    ? palette.RiseColor
                           : pct < -1e-6 ? palette.FallColor
                                         : palette.FlatColor;
    SetLabel(price, fmt::format("{:.2f}", tick->price), color);
    SetLabel(change, fmt::format("{:+.2f}", diff), color);
    SetLabel(percent, fmt::format("{:+.2f}%", pct), color);
    SetLabel(amount, FormatTurnoverAmount(tick->turnover, english), turnover_color);
    // Two of the five cells make up the total; the others are shown but not added. The string
    // views compare the text, whereas == on the char pointers would compare addresses.
    if (std::string_view(cell.symbol) == "sh000001" || std::string_view(cell.symbol) == "sz399001") {
      total += tick->turnover;
    }
  }
  // No complete cell was found, so the bar is not on this skin and the total is left alone.
  if (!any) return;
  if (auto* label = dynamic_cast<CLabelUI*>(Find("label.index.total.amount"))) {
    SetLabel(label, FormatTurnoverAmount(total, english), turnover_color);
  }
}

}  // namespace quorvel::pages
