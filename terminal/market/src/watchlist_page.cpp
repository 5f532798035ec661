// The watchlist page: groups in settings key 22, adding and removing the
// current symbol, the group tabs and the page's list.
#include "watchlist_page.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/setting_keys.h"
#include "chart/kline_charts.h"
#include "detached_watch_windows.h"
#include "mainframe/main_frame.h"
#include "market/app_names.h"
#include "market/chart_views.h"
#include "market/market_palette.h"
#include "market/market_watch_controller.h"
#include "net/reference_data.h"
#include "pool_list.h"
#include "zndp_lists.h"
#include "zov/text_encoding.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::market {

using quorvel::net::CurrentReferenceData;

using namespace zov::uikit;

namespace {
// One name serves both the control lookup and the itemselect route, and SortUniverseLists spells
// it out again, so a rename has to reach all of them.
constexpr const char* kWatchlistList = "universe_list.watchlist";
}

WatchlistPage::WatchlistPage(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame)
    : owner_(owner), frame_(frame) {}

const WatchlistGroups& MarketWatchController::watchlist() const {
  return watchlist_page_->watchlist_;
}

// Replaces the whole group object, so a pointer obtained earlier from ActiveWatchlistGroup must
// not be used after this call.
void MarketWatchController::LoadWatchlistGroups() {
  watchlist_page_->watchlist_ = ParseWatchlistGroups(frame_.ReadSetting(app::kSettingWatchlistBoards));
}

void MarketWatchController::SaveWatchlistGroups() {
  frame_.WriteSetting(app::kSettingWatchlistBoards, FormatWatchlistGroups(watchlist_page_->watchlist_),
                      "watchlist_boards");
}

// Loads the groups on first use, or again while there are none, and returns null if the setting
// yields none. An active index outside the vector falls back to 0: with two groups, an active of 5
// selects the first. The pointer refers into the groups vector, so it holds only until that vector
// is reloaded or resized.
WatchlistGroup* WatchlistPage::ActiveWatchlistGroup() {
  if (watchlist_.groups.empty()) owner_.LoadWatchlistGroups();
  if (watchlist_.groups.empty()) return nullptr;
  if (watchlist_.active < 0 || watchlist_.active >= static_cast<int>(watchlist_.groups.size()))
    watchlist_.active = 0;
  return &watchlist_.groups[static_cast<size_t>(watchlist_.active)];
}

// Looks for duplicates in the active group only; the symbol may still stand in another group. An
// empty symbol, a null group or a duplicate leaves before the save, so nothing is written or
// redrawn. The setting is saved whichever page is in front, while the list is redrawn only if the
// watchlist page is.
void MarketWatchController::AddWatchlistSymbol(const std::string& symbol) {
  if (symbol.empty()) return;
  WatchlistGroup* group = watchlist_page_->ActiveWatchlistGroup();
  if (group == nullptr ||
      std::find(group->symbols.begin(), group->symbols.end(), symbol) != group->symbols.end())
    return;
  group->symbols.push_back(symbol);
  SaveWatchlistGroups();
  // The symbol may be a reference to the frame's selected_symbol, as the click routes pass it, and
  // the refresh below can reassign that string. Everything that reads it therefore comes first.
  spdlog::info("自选已加入: {} 分组 {}", symbol, group->name);
  if (frame_.state().current_top_page == kTopPageWatchlist) RefreshWatchlistView();
}

void MarketWatchController::RemoveWatchlistSymbol(const std::string& symbol) {
  if (symbol.empty()) return;
  WatchlistGroup* group = watchlist_page_->ActiveWatchlistGroup();
  if (group == nullptr) return;
  // std::remove shifts the kept symbols forward and returns the new logical end; if that is still
  // the old end, nothing matched and the save is skipped. Otherwise the erase drops the tail.
  const auto end = std::remove(group->symbols.begin(), group->symbols.end(), symbol);
  if (end == group->symbols.end()) return;
  group->symbols.erase(end, group->symbols.end());
  SaveWatchlistGroups();
  spdlog::info("自选已移除: {} 分组 {}", symbol, group->name);
  if (frame_.state().current_top_page == kTopPageWatchlist) RefreshWatchlistView();
}

void MarketWatchController::RememberViewedSymbol(const std::string& symbol) {
  if (symbol.empty() || symbol == watchlist_page_->last_viewed_symbol_) return;
  watchlist_page_->last_viewed_symbol_ = symbol;
  frame_.WriteSetting(app::kSettingLastViewedSymbol, symbol, "last_viewed_symbol");
}

// Settles which symbol the page opens with, makes its chart the only one in the frame's state,
// then loads it. Later steps lean on the chart, so without the control nothing is changed, the
// remembered symbol included.
void MarketWatchController::ShowMarketPageSymbol() {
  auto* chart = dynamic_cast<CKLineCharts*>(Find("stockcharts"));
  if (chart == nullptr) return;
  auto& state = frame_.state();
  // This session's choice first, then the one kept from an earlier run.
  std::string last = state.selected_symbol;
  if (last.empty()) last = frame_.ReadSetting(app::kSettingLastViewedSymbol);
  if (watchlist_page_->watchlist_.groups.empty()) LoadWatchlistGroups();
  std::string symbol = OpeningSymbol(last, watchlist_page_->watchlist_);
  if (symbol.empty()) {
    // Nothing viewed and nothing kept: the first main index, and where to add one's own.
    symbol = quorvel::net::kMainIndices.front().symbol;
    frame_.ShowToast(0, "行情", "自选股为空，先显示上证指数；在智能盯盘选中品种后点「加自选」即可加入");
  }
  state.selected_symbol = symbol;
  RememberViewedSymbol(symbol);
  // The other pages' views are hidden now: this page's chart alone takes bars, ticks and the cursor.
  if (state.charts.size() != 1 || state.charts.front() != chart) {
    // Collected separately because this page's own chart must not be handed to
    // RemoveChartsForSymbols, even when it is already among the shown ones.
    std::vector<CKLineCharts*> others;
    for (CKLineCharts* shown : state.charts)
      if (shown != chart) others.push_back(shown);
    RemoveChartsForSymbols(others);
    state.charts.assign(1, chart);
    state.active_chart_index = 0;
  }
  // A chart the layout made has no indicators: it takes the window's, as a
  // grid cell does, and with them the sub-panes over which its dates show.
  if (chart->m_subIndicators == 0 && chart->m_subPaneList.empty()) {
    chart->SetKLineType(state.kline_type);
    chart->ToggleMainIndicator(static_cast<uint32_t>(state.main_indicator_flags) & ~kRebuildClearedOverlays);
    chart->ToggleSubIndicator(static_cast<uint32_t>(state.sub_indicator_flags));
  }
  // Its title's period field chooses the period, as a grid cell's does.
  chart->m_showPeriodButton = true;
  chart->m_onPeriodSelected = [this](CKLineCharts* source, int period) {
    frame_.state().chart_period_index = period;
    LoadChartBars(source, period);
  };
  // A request made before the quote feed logged in got no bars: ask again.
  if (chart->m_symbolKey == symbol && !chart->m_bars.empty()) return;
  // The name comes from the market symbol table first, then from the stock table; if neither knows
  // the symbol it stays empty and the chart is opened all the same.
  std::string name;
  if (const auto* record = CurrentReferenceData()->FindMarketSymbol(symbol)) {
    name = record->cname;
  } else if (const auto* stock = CurrentReferenceData()->FindStock(symbol)) {
    name = stock->name;
  }
  // The period the trader chose here stays; a chart that never showed a symbol opens at 5 minutes.
  detached_->ShowSymbolOnDetachedChart(chart, symbol, name, 2,
                                       chart->m_symbolKey.empty() ? 1 : chart->m_periodIndex);
}

// Handles tabs 0 and 1, matching the two click routes; further groups get no tab, and with a
// single group the second tab is left as it was.
void MarketWatchController::UpdateWatchlistGroupTabs() {
  for (size_t i = 0; i < 2 && i < watchlist_page_->watchlist_.groups.size(); ++i) {
    auto* tab = dynamic_cast<COptionUI*>(Find(fmt::format("watchlist.group.{}", i)));
    if (tab == nullptr) continue;
    tab->SetText(watchlist_page_->watchlist_.groups[i].name);
    tab->Selected(watchlist_page_->watchlist_.active == static_cast<int>(i), true);
  }
}

// Rebuilds the list and then brings the page's panel, chart and plate lists to the selected
// symbol. The row map is emptied before the rows are removed, so it holds no pointers to the rows
// being replaced.
void MarketWatchController::RefreshWatchlistView() {
  auto* list = dynamic_cast<CListUI*>(Find(kWatchlistList));
  if (list == nullptr) return;
  auto& state = frame_.state();
  watchlist_page_->watchlist_rows_.clear();
  list->RemoveAll();
  const WatchlistGroup* group = watchlist_page_->ActiveWatchlistGroup();
  if (group == nullptr) return;
  const MarketPalette colours = CurrentMarketColours();
  int n = 0;
  for (const std::string& symbol : group->symbols) {
    auto* row = new CListHBoxElementUI();
    row->SetFixedHeight(30);
    AddLabel(row, fmt::format("{}", ++n), colours.primary_text, 30);
    AddLabel(row, symbol, colours.primary_text, 70);
    AddLabel(row, lists_->DisplayName(symbol), colours.primary_text, 80);
    AddLabel(row, "--", colours.primary_text, 70);
    AddLabel(row, "--", colours.primary_text, 50);
    list->Add(row);
    watchlist_page_->watchlist_rows_[symbol] = row;
  }
  if (group->symbols.empty()) {
    state.selected_symbol.clear();
    return;
  }
  const auto& symbols = group->symbols;
  // A selection outside the group moves to its first symbol: removing B from A, B, C while B is
  // selected leaves A selected.
  if (std::find(symbols.begin(), symbols.end(), state.selected_symbol) == symbols.end()) {
    state.selected_symbol = symbols.front();
  }
  const std::string symbol = state.selected_symbol;
  if (Find("marketinfomation.watchlist") != nullptr)
    UpdateMarketInfoPanel(symbol, "marketinfomation.watchlist");
  ActivateKLineView("klinechartsview.watchlist", state.selected_symbol);
  ShowPlateLists(symbol);
  // The row is selected last, once selected_symbol and the chart are in place, so the itemselect
  // handler can find the symbol already shown and return. Cell 1 holds the symbol, cell 0 the
  // running number.
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    if (row != nullptr && row->GetItemAt(1) != nullptr && row->GetItemAt(1)->GetText() == symbol) {
      list->SelectItem(i, false, true);
      break;
    }
  }
}

// Changes only the index in memory; the tab route below follows it with the save and then the
// refresh. An index without a group is ignored.
void MarketWatchController::SetWatchlistGroup(int group) {
  if (group < 0 || group >= static_cast<int>(watchlist_page_->watchlist_.groups.size())) return;
  watchlist_page_->watchlist_.active = group;
}

// The handlers keep this and read the selected symbol at the moment of the click, so the page has
// to outlive its registrations.
void WatchlistPage::RegisterWatchlistRoutes() {
  auto& notify = frame_.notifications();
  for (const char* name : {"zndp.watchlist.add.stocks.a", "zndp.watchlist.add.stocks.hk"}) {
    notify.Register("click", name,
                    [this](TNotifyUI&) { owner_.AddWatchlistSymbol(frame_.state().selected_symbol); });
  }
  notify.Register("click", "watchlist.remove.symbol",
                  [this](TNotifyUI&) { owner_.RemoveWatchlistSymbol(frame_.state().selected_symbol); });
  for (int index = 0; index < 2; ++index) {
    notify.Register("click", fmt::format("watchlist.group.{}", index), [this, index](TNotifyUI&) {
      frame_.state().watchlist_group = index;
      owner_.SetWatchlistGroup(index);
      owner_.SaveWatchlistGroups();
      owner_.RefreshWatchlistView();
    });
  }
  notify.Register("itemselect", kWatchlistList, [this](TNotifyUI&) {
    auto* list = dynamic_cast<CListUI*>(owner_.Find(kWatchlistList));
    auto* row = list == nullptr ? nullptr : dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
    if (row == nullptr || row->GetItemAt(1) == nullptr) return;
    const std::string symbol = row->GetItemAt(1)->GetText();
    if (symbol == frame_.state().selected_symbol && !frame_.state().charts.empty() &&
        owner_.ChartsBelongToView("klinechartsview.watchlist")) {
      return;  // the refresh that selected the row showed it already
    }
    frame_.state().selected_symbol = symbol;
    owner_.UpdateMarketInfoPanel(symbol, "marketinfomation.watchlist");
    owner_.ActivateKLineView("klinechartsview.watchlist", frame_.state().selected_symbol);
    owner_.ShowPlateLists(symbol);
  });
}

}  // namespace quorvel::market
