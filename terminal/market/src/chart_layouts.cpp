// Grid layouts chosen from the split menu, the multi-symbol pager of the
// paper and live pages, the period and multi-period buttons.
#include <fmt/format.h>

#include <algorithm>

#include "app/dialog_kit/dark_popup_menu.h"
#include "app/setting_keys.h"
#include "chart/kline_charts.h"
#include "chart_bars.h"
#include "kline_views.h"
#include "mainframe/main_frame.h"
#include "market/app_names.h"
#include "market/chart_views.h"
#include "market/market_watch_controller.h"
#include "zndp_lists.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/popup_menu.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::market {

using namespace zov::uikit;

namespace {

// Builds and switches the chart grids behind the split menu, the period buttons and the
// multi-symbol pager. RegisterLayoutRoutes ties button clicks to handlers, which empty the current
// chart view, add new charts in order, title them and load their bars through LoadChartBars. The
// handlers share the frame state's chart list, page number and page size, along with the mode flag
// and arrangement in the views object. Old chart pointers must not be used after a view is
// emptied, and a chart needs its title before its bars are loaded.
constexpr unsigned kSplitMenuFirst = 2000;
// Symbols per page with the menu label. The menu id is 3000 plus the size, so 3006 means six
// symbols.
constexpr std::array<std::pair<int, const char*>, 4> kPageSizes{
    {{2, "1×2  2品种"}, {4, "2×2  4品种"}, {6, "3×2  6品种"}, {9, "3×3  9品种"}}};
// Button names with the period index each one loads. The numbers are chart period indexes, not
// positions in this table, and index 8 has no button.
constexpr std::array<std::pair<const char*, int>, 13> kPeriodButtons{{{"min1btn", 0},
                                                                      {"min5btn", 1},
                                                                      {"min15btn", 2},
                                                                      {"min30btn", 3},
                                                                      {"min60btn", 4},
                                                                      {"min120btn", 5},
                                                                      {"daybtn", 6},
                                                                      {"weekbtn", 7},
                                                                      {"fsbtn", 9},
                                                                      {"min3btn", 10},
                                                                      {"sec5btn", 11},
                                                                      {"sec15btn", 12},
                                                                      {"sec30btn", 13}}};
// One button for each three-period arrangement. The table serves both the click routes and the
// lookup by name.
constexpr std::array<std::pair<const char*, ChartArrangement>, 5> kMultiPeriodButtons{{
    {"mzqbtn2", ChartArrangement::Periods120m30m5m},
    {"mzqbtn1", ChartArrangement::PeriodsDay60m15m},
    {"mzqbtn4", ChartArrangement::PeriodsDay60m30m},
    {"mzqbtn5", ChartArrangement::Periods60m15m5m},
    {"mzqbtn135", ChartArrangement::Periods5m3m1m},
}};

// Pages whose period buttons rebuild a grid. Under the strategy page, that holds for strategy
// pages 2 and 3.
bool GridPage(const quorvel::mainframe::MainFrameState& state) {
  const int top = state.current_top_page;
  return top == kTopPageWatchlist || top == kTopPageMarketWatch || top == kTopPageStockSelection ||
         (top == kTopPageStrategy && (state.current_strategy_page == 2 || state.current_strategy_page == 3));
}

// The split menu: the paper or live page is current (whatever top page is shown), or a grid top page.
bool SplitMenuOffered(const quorvel::mainframe::MainFrameState& state) {
  const int top = state.current_top_page;
  return state.current_strategy_page == 2 || state.current_strategy_page == 3 || top == kTopPageWatchlist ||
         top == kTopPageMarketWatch || top == kTopPageStockSelection;
}

// Stricter than SplitMenuOffered: the strategy top page itself must be showing, not just one of
// its two pages be current.
bool PagerPage(const quorvel::mainframe::MainFrameState& state) {
  return state.current_top_page == kTopPageStrategy &&
         (state.current_strategy_page == 2 || state.current_strategy_page == 3);
}

}  // namespace

// Counts from 0; the caption shows it plus one.
int MarketWatchController::pager_page() const {
  return frame_.state().current_chart_page;
}

// Adds a chart without toolbar or title. It joins both the row and state.charts, so the order of
// the calls decides each chart's index.
CKLineCharts* KLineViews::AddBareChart(CContainerUI* row) {
  auto& state = frame_.state();
  auto* chart = new CKLineCharts();
  chart->SetKLineType(state.kline_type);
  // The overlays in kRebuildClearedOverlays are masked out, so a new chart starts without them
  // even when the frame state still has their flags.
  chart->ToggleMainIndicator(static_cast<uint32_t>(state.main_indicator_flags) & ~kRebuildClearedOverlays);
  chart->ToggleSubIndicator(static_cast<uint32_t>(state.sub_indicator_flags));
  row->Add(chart);
  state.charts.push_back(chart);
  return chart;
}

// Adds one pager cell, a chart above its toolbar. The cell and the chart are appended in the same
// call, which lets LayoutStrategyKLineCharts pair them by index.
CKLineCharts* MarketWatchController::BuildTradingKLineChartView(CContainerUI* row,
                                                                std::vector<CControlUI*>& cells) {
  auto& frame_state = frame_.state();
  // Taken before the chart is added, so the number given to the toolbar is the index the chart
  // will have.
  const int n = static_cast<int>(frame_state.charts.size());
  ChartIndicatorState state{frame_state.kline_type, static_cast<uint32_t>(frame_state.main_indicator_flags),
                            static_cast<uint32_t>(frame_state.sub_indicator_flags)};
  state.overlay_mask &= ~kRebuildClearedOverlays;
  auto* cell = new CVerticalLayoutUI();
  cells.push_back(cell);
  CKLineCharts* chart = views_->NewCellChart(state);
  cell->Add(chart);
  cell->Add(views_->BuildChartToolbar(n, state));
  frame_state.charts.push_back(chart);
  row->Add(cell);
  return chart;
}

// Rebuilds the grid for one page of symbols, even if that page is already showing. It does not
// limit a page number that is too high; RelayoutStrategyCharts does that before it calls.
void MarketWatchController::LayoutStrategyKLineCharts(int page_size, int page) {
  auto& state = frame_.state();
  if (!PagerPage(state)) return;
  page_size = NormalizePageSize(page_size);
  auto* view = dynamic_cast<CContainerUI*>(Find(ChartViewName(CurrentChartViewKey())));
  if (view == nullptr) return;
  if (!state.charts.empty() && state.charts.front() != nullptr) {
    // The first chart's period is saved before the view is emptied, so the new page opens at the
    // period the user was looking at.
    state.chart_period_index = state.charts.front()->m_periodIndex;
  }
  const int period = state.chart_period_index;
  views_->EmptyChartView(view);
  views_->multi_symbol_mode_ = true;
  views_->arrangement_ = ChartArrangement::MultiSymbolPager;
  state.charts_per_page = page_size;
  state.current_chart_page = page;
  std::vector<CControlUI*> cells;
  views_->BuildGrid(view, PagerGridRows(page_size),
                    [&](CContainerUI* row) { BuildTradingKLineChartView(row, cells); });

  const std::vector<std::string> symbols = CollectUniverseSymbols();
  const std::vector<CKLineCharts*> charts = state.charts;
  // Pairing cells[k] with charts[k] relies on the chart list having been empty when the grid was
  // built.
  for (size_t k = 0; k < cells.size() && k < charts.size(); ++k) {
    // With four symbols per page, cell 1 of page 2 shows symbol 4 * 2 + 1 = 9, counted from 0. A
    // negative page counts as page 0.
    const size_t at = static_cast<size_t>(page_size) * static_cast<size_t>(std::max(page, 0)) + k;
    // Cells past the last symbol are hidden but remain in the layout.
    cells[k]->SetVisible(at < symbols.size());
    if (at >= symbols.size() || !lists_->symbols_) continue;
    const auto it = lists_->symbols_->find(symbols[at]);
    if (it == lists_->symbols_->end() || !it->second) continue;  // untitled and empty
    views_->ApplyTitle(charts[k], views_->LookupTitle(symbols[at]), symbols[at]);
    LoadChartBars(charts[k], period);
  }
  if (!charts.empty()) charts.front()->SetHighlighted(true);
  // Runs after the mode, the size and the page are set, as the caption and the buttons are worked
  // out from them.
  UpdateMultiSymbolPager();
  RefreshLiveOpenCloseLinks();
  state.pages->Trading().RefreshLiveOrderMarkers();
  state.pages->Theme().InitKLineToolbars();
}

// Moves to a page, limited to the pages that exist. It does nothing outside multi-symbol mode.
void MarketWatchController::RelayoutStrategyCharts(int page) {
  auto& state = frame_.state();
  if (!views_->multi_symbol_mode_) return;
  const int size = state.charts_per_page < 1 ? 9 : state.charts_per_page;
  const int n = static_cast<int>(CollectUniverseSymbols().size());
  // Rounds up: 10 symbols at 4 per page give (10 + 3) / 4 = 3 pages. An empty list still counts as
  // one page, which keeps the range for clamp valid.
  const int pages = std::max(1, (n + size - 1) / size);
  page = std::clamp(page, 0, pages - 1);
  // A step past either end is clamped back to the current page, and then only the pager is
  // refreshed, with no rebuild or reload of the charts.
  if (page == state.current_chart_page) {
    UpdateMultiSymbolPager();
  } else {
    LayoutStrategyKLineCharts(size, page);
  }
}

// Returns to the split layout chosen before paging began. The flag is cleared first, so the pager
// update at the end empties the caption and hides the controls.
void MarketWatchController::ExitMultiSymbolMode() {
  auto& state = frame_.state();
  if (!views_->multi_symbol_mode_) return;
  views_->multi_symbol_mode_ = false;
  state.current_chart_page = 0;
  RebuildKLineCharts(state.split_layout_index);
  UpdateMultiSymbolPager();
}

// Drops the split and shows one chart at the new period. Returns false, with nothing changed, when
// the page has no grid, so that OnPeriodButton can try its other ways.
bool MarketWatchController::ChangeChartPeriod(int period_index) {
  auto& state = frame_.state();
  if (!GridPage(state)) return false;
  // The charts are unbound while the list still names them, before the rebuild replaces them.
  RemoveChartsForSymbols(state.charts);
  state.split_layout_index = 0;
  if (state.current_top_page == kTopPageStrategy && state.current_strategy_page == 3) {
    // The live page's saved layout is reset too, in step with the layout index just set to 0.
    frame_.WriteSetting(app::kSettingLiveTradingSplitLayout, "0", "livetrading_split_layout");
  }
  // The rebuild titles the chart and loads it at the button's period.
  views_->RebuildGrid(0, period_index);
  if (!state.charts.empty()) {
    state.active_chart_index = 0;
    views_->multi_symbol_mode_ = false;
    CKLineCharts* chart = state.charts.front();
    const std::string toolbar = IndicatorToolbarName(CurrentChartViewKey());
    if (CControlUI* bar = toolbar.empty() ? nullptr : Find(toolbar)) bar->SetVisible(true);
    SyncIndicatorButtons(chart, "");
    UpdateMultiSymbolPager();
  }
  return true;
}

// Tries the cases in order: the market page's chart, the charts of the multi-symbol page, a grid
// page, a backtest chart, and last a single chart in the current view.
void MarketWatchController::OnPeriodButton(int period_index) {
  auto& state = frame_.state();
  if (state.current_top_page == kTopPageMarket) {
    // The market page's one chart is no grid view: the button gives it the period.
    state.chart_period_index = period_index;
    // If the control is missing, the cast gives null and LoadChartBars returns at once.
    LoadChartBars(dynamic_cast<CKLineCharts*>(Find("stockcharts")), period_index);
    return;
  }
  // In multi-symbol mode the buttons with index 10 and 1, min3btn and min5btn, change the charts
  // but not the remembered period. Outside that mode they set it like the others.
  const bool keeps_remembered = period_index == 10 || period_index == 1;
  if (!(keeps_remembered && views_->multi_symbol_mode_)) state.chart_period_index = period_index;
  if (views_->multi_symbol_mode_) {
    // The page stays as it is and just the period changes. The loop runs over a copy of the list.
    const std::vector<CKLineCharts*> charts = state.charts;
    for (CKLineCharts* chart : charts) LoadChartBars(chart, period_index);
    return;
  }
  if (ChangeChartPeriod(period_index)) return;
  if (OpenBacktestChartAt(state.chart_period_index)) return;
  // No grid view: one chart of the remembered period.
  const std::string key = CurrentChartViewKey();
  auto* view = key.empty() ? nullptr : dynamic_cast<CContainerUI*>(Find(ChartViewName(key)));
  if (view == nullptr) return;
  views_->arrangement_ = ChartArrangement::Single;
  views_->EmptyChartView(view);
  auto* row = new CHorizontalLayoutUI();
  view->Add(row);
  CKLineCharts* chart = views_->AddBareChart(row);
  // When the selected symbol is not in the list, the chart stays untitled and empty, though it is
  // still highlighted and its toolbar shown.
  if (lists_->symbols_ && lists_->symbols_->count(state.selected_symbol) != 0) {
    views_->ApplyTitle(chart, views_->LookupTitle(state.selected_symbol), state.selected_symbol);
    LoadChartBars(chart, state.chart_period_index);
  }
  chart->SetHighlighted(true);
  const std::string toolbar = IndicatorToolbarName(key);
  if (CControlUI* bar = toolbar.empty() ? nullptr : Find(toolbar)) bar->SetVisible(true);
}

// Puts three rows of one chart each into the current view and shows the selected symbol at the
// arrangement's three periods, top to bottom. Multi-symbol mode ends here, but the pager is not
// refreshed.
void MarketWatchController::OnMultiPeriodButton(ChartArrangement arrangement) {
  auto& state = frame_.state();
  // Recorded even when the page turns out to have no chart view.
  views_->arrangement_ = arrangement;
  const std::string key = CurrentChartViewKey();
  auto* view = key.empty() ? nullptr : dynamic_cast<CContainerUI*>(Find(ChartViewName(key)));
  if (view == nullptr) return;
  views_->EmptyChartView(view);
  views_->multi_symbol_mode_ = false;
  for (int k = 0; k < 3; ++k) {
    auto* row = new CHorizontalLayoutUI();
    view->Add(row);
    views_->AddBareChart(row);
  }
  const std::string symbol = state.selected_symbol;
  // For an unknown symbol, the three charts remain without title or bars.
  if (!lists_->symbols_ || lists_->symbols_->count(symbol) == 0) return;
  const KLineViews::SymbolTitle title = views_->LookupTitle(symbol);
  const std::array<int, 3> periods = ArrangementPeriods(arrangement);
  const std::vector<CKLineCharts*> charts = state.charts;
  // Bounded by both lists, so a chart without a period in the arrangement is left alone.
  for (size_t k = 0; k < charts.size() && k < periods.size(); ++k) {
    views_->ApplyTitle(charts[k], title, symbol);
    LoadChartBars(charts[k], periods[k]);
  }
}

// Maps a menu id to its layout: 2003 is layout 3. Other ids, such as 0, change nothing. The range
// is tested before the subtraction, which would wrap around on an unsigned id that is too small.
void MarketWatchController::OnSplitLayoutChosen(unsigned id) {
  if (id < kSplitMenuFirst || id >= kSplitMenuFirst + kGridLayoutCount) return;
  const int layout = static_cast<int>(id - kSplitMenuFirst);
  RebuildKLineCharts(layout);
  // The live page's layout survives a restart whichever top page chose it.
  if (frame_.state().current_strategy_page == 3) {
    frame_.WriteSetting(app::kSettingLiveTradingSplitLayout, fmt::format("{}", layout),
                        "livetrading_split_layout");
  }
}

// Opens the pager at the chosen size on the page that holds the selected symbol. An id that fits
// no page size is ignored.
void MarketWatchController::OnPageSizeChosen(unsigned id) {
  auto& state = frame_.state();
  const auto it = std::find_if(kPageSizes.begin(), kPageSizes.end(),
                               [id](const auto& entry) { return 3000u + entry.first == id; });
  if (it == kPageSizes.end()) return;
  state.charts_per_page = it->first;
  const std::vector<std::string> symbols = CollectUniverseSymbols();
  const auto at = std::find(symbols.begin(), symbols.end(), state.selected_symbol);
  // The new size is already stored, so the division uses it: the symbol at index 9 with 4 per page
  // lands on page 2. Without a selected symbol, or with one not in the list, the first page opens.
  const int page = state.selected_symbol.empty() || at == symbols.end()
                       ? 0
                       : static_cast<int>(at - symbols.begin()) / state.charts_per_page;
  LayoutStrategyKLineCharts(state.charts_per_page, page);
}

// Shows the menu under the anchor's lower left corner and returns the chosen id. It destroys the
// menu, so the caller must not use the handle afterwards. The anchor must not be null.
unsigned KLineViews::RunMenu(HMENU menu, CControlUI* anchor) {
  const RECT& rc = anchor->GetPos();
  const POINT at = frame_.ClientToScreen(POINT{rc.left, rc.bottom});
  // A menu function given in the options takes the place of the real popup.
  const unsigned chosen = owner_.options_.show_menu
                              ? owner_.options_.show_menu(menu, at.x, at.y)
                              : app::ShowDarkPopupMenu(menu, at.x, at.y, frame_.GetHWND());
  DestroyMenu(menu);
  return chosen;
}

// Offers the grid layouts, with the current one ticked. A null button stands for the live page's
// split button, which then serves as the anchor.
void MarketWatchController::ShowChartLayoutMenu(CControlUI* button) {
  const auto& state = frame_.state();
  if (!SplitMenuOffered(state)) return;
  if (button == nullptr) button = Find("btn.livetrading.split");
  if (button == nullptr) return;
  // Created after the early returns, since RunMenu is what destroys it.
  HMENU menu = CreatePopupMenu();
  for (int layout = 0; layout < kGridLayoutCount; ++layout) {
    AppendMenu(menu, MF_OWNERDRAW | (layout == state.split_layout_index ? MF_CHECKED : 0),
               kSplitMenuFirst + static_cast<unsigned>(layout), GridLayouts()[layout].label);
  }
  OnSplitLayoutChosen(views_->RunMenu(menu, button));
}

// Offers the page sizes on strategy pages 2 and 3, whichever top page is showing.
void MarketWatchController::ShowChartsPerPageMenu(CControlUI* button) {
  const int page = frame_.state().current_strategy_page;
  if (page != 2 && page != 3) return;
  if (button == nullptr) button = Find("btn.livetrading.multisymbol");
  if (button == nullptr) return;
  HMENU menu = CreatePopupMenu();
  for (const auto& [size, label] : kPageSizes) {
    // The page size stays set after paging ends, so a size is ticked only while the mode is on.
    const bool checked = views_->multi_symbol_mode_ && frame_.state().charts_per_page == size;
    AppendMenu(menu, MF_OWNERDRAW | (checked ? MF_CHECKED : 0), 3000u + static_cast<unsigned>(size), label);
  }
  OnPageSizeChosen(views_->RunMenu(menu, button));
}

// Takes -1 or 1 from the buttons. Going past the first or last page is left to the clamp in
// RelayoutStrategyCharts.
void MarketWatchController::TurnMultiSymbolPage(int delta) {
  if (!views_->multi_symbol_mode_) return;
  RelayoutStrategyCharts(frame_.state().current_chart_page + delta);
}

// Looks the button up by name and passes its arrangement to the other overload; a name not in the
// table does nothing.
void MarketWatchController::OnMultiPeriodButton(const std::string& name) {
  for (const auto& [button, arrangement] : kMultiPeriodButtons) {
    if (name == button) OnMultiPeriodButton(arrangement);
  }
}

// Connects the buttons to the controller. The live and the paper page have buttons of different
// names that share a handler. The handlers keep this object's pointer, so it has to outlive the
// routes.
void KLineViews::RegisterLayoutRoutes() {
  auto& notify = frame_.notifications();
  auto click = [&notify](const std::string& name, std::function<void(TNotifyUI&)> fn) {
    notify.Register("click", name, std::move(fn));
  };
  for (const char* name : {"btn.livetrading.split", "btn.pt.split"}) {
    // The clicked button is passed along as the anchor, so the menu opens under the button of the
    // page in use.
    click(name, [this](TNotifyUI& msg) { owner_.ShowChartLayoutMenu(msg.pSender); });
  }
  for (const char* name : {"btn.livetrading.multisymbol", "btn.pt.multisymbol"}) {
    click(name, [this](TNotifyUI& msg) { owner_.ShowChartsPerPageMenu(msg.pSender); });
  }
  for (const char* name : {"btn.livetrading.multisymbol.prev", "btn.pt.multisymbol.prev"}) {
    click(name, [this](TNotifyUI&) { owner_.TurnMultiSymbolPage(-1); });
  }
  for (const char* name : {"btn.livetrading.multisymbol.next", "btn.pt.multisymbol.next"}) {
    click(name, [this](TNotifyUI&) { owner_.TurnMultiSymbolPage(1); });
  }
  for (const char* name : {"btn.livetrading.multisymbol.exit", "btn.pt.multisymbol.exit"}) {
    click(name, [this](TNotifyUI&) { owner_.ExitMultiSymbolMode(); });
  }
  for (const auto& [name, period] : kPeriodButtons) {
    // The period is captured by value under a new name: the handler runs long after the loop
    // variable has gone, and C++17 lambdas cannot capture a structured binding directly.
    click(name, [this, period = period](TNotifyUI&) { owner_.OnPeriodButton(period); });
  }
  for (const auto& [name, arrangement] : kMultiPeriodButtons) {
    click(name, [this, arrangement = arrangement](TNotifyUI&) { owner_.OnMultiPeriodButton(arrangement); });
  }
}

// The pager's "page/pages" caption, then the pages' own pager controls.
void MarketWatchController::UpdateMultiSymbolPager() {
  auto& state = frame_.state();
  const int size = state.charts_per_page < 1 ? 9 : state.charts_per_page;
  const int n = static_cast<int>(CollectUniverseSymbols().size());
  const int pages = std::max(1, (n + size - 1) / size);
  // The symbol list may have become shorter since the page was chosen. With two pages left, page
  // index 3 becomes 1 and the caption reads "2/2". Only the number is corrected here; the grid is
  // not rebuilt.
  if (views_->multi_symbol_mode_)
    state.current_chart_page = std::clamp(state.current_chart_page, 0, pages - 1);
  // Outside multi-symbol mode the caption is emptied on both pages.
  const std::string text =
      views_->multi_symbol_mode_ ? fmt::format("{}/{}", state.current_chart_page + 1, pages) : "";
  for (const char* name : {"label.livetrading.multisymbol.page", "label.pt.multisymbol.page"}) {
    if (CControlUI* label = Find(name)) label->SetText(text);
  }
  // The pager of the paper or live page shows only while it pages; the other stays hidden.
  struct Pager {
    int strategy_page;
    const char* container;
    const char* prev;
    const char* next;
  };
  for (const Pager& pager :
       {Pager{2, "pt.multisymbol.pager", "btn.pt.multisymbol.prev", "btn.pt.multisymbol.next"},
        Pager{3, "livetrading.multisymbol.pager", "btn.livetrading.multisymbol.prev",
              "btn.livetrading.multisymbol.next"}}) {
    // The strategy page decides which pager may show, so at most one of the two is visible.
    const bool active = views_->multi_symbol_mode_ && state.current_strategy_page == pager.strategy_page;
    if (CControlUI* container = Find(pager.container)) container->SetVisible(active);
    if (!active) continue;
    // The buttons are disabled at the ends: on the first page there is no previous one, and with a
    // single page both are off.
    if (CControlUI* prev = Find(pager.prev)) prev->SetEnabled(state.current_chart_page > 0);
    if (CControlUI* next = Find(pager.next)) next->SetEnabled(state.current_chart_page < pages - 1);
  }
  state.pages->Trading().UpdateMultiSymbolPager();
}

}  // namespace quorvel::market
