#pragma once
// The paper and live pages' trading: positions, open holds, orders and
// closes with their history tabs, the overview and index bar, the universe
// lists and their edits, list selections and the news cards. It owns the
// trade lists' state; the strategy pages route the main window's trading
// messages to it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainframe/page_controllers.h"
#include "pages/lists/trade_list_state.h"
#include "pages/lists/trade_rows.h"
#include "zov/os/url_opener.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
struct TNotifyUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;

// What the trading pages borrow from the other pages.
struct TradingPagesHooks {
  std::function<void(const std::string& name, std::function<void(zov::uikit::TNotifyUI&)> handler)>
      register_click;
  // Runs the click handler registered for the name; false without one.
  std::function<bool(const std::string& name)> run_registered_click;
  std::function<zov::uikit::UINT(zov::uikit::HMENU, int x, int y, zov::uikit::HWND)> run_menu;
  // The order tickets' prices for a symbol's tick, and their quantity back to "1".
  std::function<void(const T_TickData& tick, const std::string& price_format, double price)>
      update_ticket_prices;
  std::function<void()> reset_order_qty;
  std::function<void(int32_t strategy_id)> switch_log_channel;
  // How links open (the log page's launcher).
  std::function<zov::os::LaunchFunction()> launcher;
};

class TradingPagesController final : public quorvel::mainframe::ITradingPages {
 public:
  // `state`: the pages' shared state (the page shown).
  TradingPagesController(quorvel::mainframe::CMainFrame& frame, PageState& state, TradingPagesHooks hooks);
  ~TradingPagesController() override;

  // The handicap labels and the multi-symbol pager are the market watch's; the pages draw neither.
  void UpdateHandicapChangeLabels() override {}
  void UpdateMultiSymbolPager() override {}
  // The market watch collects the universe symbols itself.
  std::vector<std::string> CollectUniverseSymbols() override { return {}; }
  // The universe buttons of the live and backtest pages, by name.
  void EditStockPool(const std::string& name) override;

  // ---- trade lists (lists/trade_lists.cpp)
  void FillOrderRows(zov::uikit::CListUI* list, const Py_StrategyOrder& order) override;
  void FillClosePositionRows(zov::uikit::CListUI* list, const T_Hold& hold) override;
  std::string LookupSymbolName(const std::string& symbol) override;
  std::string NormalizeSymbolCode(const std::string& code, const std::string& exchange) override;
  // How rows look symbols up (default: the process's instrument map and
  // reference data).
  void SetSymbolLookups(SymbolLookups lookups);
  const SymbolLookups& symbol_lookups() const { return lookups_; }
  void FillPositionsList(const std::vector<std::shared_ptr<T_Position>>& positions) override;
  void FillOpenHoldRows() override;
  // The tick-driven cells, rewritten in place (also on every UI tick).
  void RefreshPositionQuotes();
  void RefreshOpenHoldQuotes();
  void FillPositionStats() override;
  void ReloadOrdersList();
  void RefreshOrdersList() override;
  void FilterOrders(int filter) override;
  void ResetSelectedOrder() override { trade_.selected_order_id = 0; }
  // Null: today's closed positions reloaded from the data centre.
  int FillClosePositionsList(const T_Hold* record) override;
  int FillClosePositionsList(const std::vector<std::shared_ptr<T_Hold>>& holds);
  void ReloadStrategyPositions() override { ReloadStrategyLists(); }
  void ReloadStrategyLists();
  void ShowOrderListButtons(bool show) override;
  void FillCloseSummary(std::string_view count_label, std::string_view total_label,
                        std::string_view commission_label, std::string_view net_label, int count,
                        double total_pl, double commission);
  // The live page's charts: position price lines and order markers.
  void RefreshLivePositionLines();
  void RefreshLiveOrderMarkers() override;
  // The open-close links are the market watch's charts; the pages give it the closes.
  void RefreshLiveOpenCloseLinks() override;
  std::vector<std::shared_ptr<T_Hold>> LiveClosePositions(bool history) override;
  bool LiveHistoryLinesShown() override { return trade_.open_close_links; }
  void ShowPositionListButtons(bool show) override;
  // The strategy of the paper page while it is shown, else the live page's.
  int32_t PageStrategyId() const;
  const TradeListState& trade_lists() const { return trade_; }
  TradeListState& trade_lists() { return trade_; }

  // ---- strategy data and overview (lists/strategy_data.cpp, lists/overview.cpp)
  void ApplyStrategyDataToUI(const quorvel::mainframe::StrategyDataResult& data) override;
  // The initial texts (no balance, no days).
  void FillOverviewMetrics() override { FillOverviewMetrics(nullptr, {}, 0, {}, 0); }
  void ShowLoadFailure(int page, const std::string& text) override;
  void FillOverviewMetrics(const std::shared_ptr<T_Balance>& balance, int closed_count) override;
  void FillOverviewMetrics(const std::shared_ptr<T_Balance>& balance, const std::vector<DailyPlEntry>& days,
                           double init_cash, const std::vector<std::shared_ptr<T_Hold>>& closes,
                           int today_count);
  void RefreshOverviewLiveValues();
  zov::uikit::CControlUI* AddMetricCell(zov::uikit::CListUI* list, const std::string& caption,
                                        const std::string& value, int caption_width,
                                        int value_width) override;
  void AddMetricSection(zov::uikit::CListUI* list, const std::string& title);
  void FillIndexQuoteBar() override;

  // ---- history tabs (lists/history.cpp)
  void InitHistoryDates();
  void QueryHistoryCloses() override;
  void QueryHistoryOrders() override;
  void ExportHistoryCloses() override;
  void ExportHistoryOrders() override;
  // The history toggles' flags (the main window flips them) and their captions.
  void ToggleOrderMarkers(bool history) override;
  void ToggleOpenCloseLinks(bool history) override;
  void UpdateOrderMarkersButton();
  void UpdateOpenCloseLinksButton();

  // ---- universe lists (lists/universe_lists.cpp)
  void RegisterUniverseRoutes();
  void FillUniverseList(int32_t strategy_id) override;
  void AddUniverseSymbol(int32_t strategy_id);
  // An empty code: the selected row's.
  void RemoveUniverseSymbol(int32_t strategy_id, std::string code);
  void ShowUniverseMenu(zov::uikit::CControlUI* anchor, int32_t strategy_id);
  void ClearUniverse(int32_t strategy_id);
  void ImportUniverseFromCsv(int32_t strategy_id);
  void ImportUniverseFromPositions(int32_t strategy_id);
  // How a code is asked for (default: the input box); empty: cancelled.
  using CodeAsker = std::function<std::optional<std::string>()>;
  void SetCodeAsker(CodeAsker asker) { code_asker_ = std::move(asker); }
  // The smallest symbol of a universe list's rows (empty when it has none).
  std::string SmallestUniverseSymbol(const std::string& list_name);

  // ---- list selections (lists/list_selection.cpp); the main window's
  // notification dispatch calls these by list name.
  // A universe (or market-watch) list's selected row: the symbol goes to the
  // order ticket and the charts.
  void SelectQuoteRow(const std::string& list_name) override;
  // An order, position or closed-position list's selected row.
  void SelectTradeRow(const std::string& list_name) override;
  // Forgets the live (3) or paper (2) page's universe rows.
  void ClearUniverseRowState(int strategy_page) override;
  // The current strategy's data read at once (pages without the worker's load).
  void LoadStrategyDataSync(const std::string& list_name) override;
  // On the paper or live page: when the symbol shown is not one of the
  // strategy's universe, its chart and ticket move to the universe's first.
  void OpenOnUniverseSymbol(const std::vector<std::string>& universe);
  // The page's 盘口 shows the symbol its chart shows (a strategy without a
  // universe, or none selected): the live feed's quote of it, never labels only.
  void ShowChartSymbolOnQuotePanel();

  // ---- news cards of the live page
  void SetNewsLink(const std::string& control_name, const std::string& link);
  // Opens the card's link when it is an http or https address.
  void OpenNewsLink(const std::string& control_name) override;

 private:
  // The overview's figures of the paper or live page as "--".
  void DashOverview(int page);
  // The failed load each of the paper and live pages says, by page.
  std::map<int, std::string> load_failures_;
  std::string PageControlName(std::string_view name) const;
  void RegisterClick(const std::string& name, std::function<void(zov::uikit::TNotifyUI&)> handler) {
    hooks_.register_click(name, std::move(handler));
  }
  void ResetOrderQty() { hooks_.reset_order_qty(); }
  void UpdateOrderTicketPrices(const T_TickData& tick, const std::string& price_format, double price) {
    hooks_.update_ticket_prices(tick, price_format, price);
  }
  void SwitchStrategyLogChannel(int32_t strategy_id) { hooks_.switch_log_channel(strategy_id); }
  zov::uikit::CControlUI* Find(std::string_view name) const;
  zov::uikit::HWND Window() const;

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  TradingPagesHooks hooks_;
  std::map<std::string, std::string> news_links_;
  SymbolLookups lookups_ = ProcessSymbolLookups();
  TradeListState trade_;
  CodeAsker code_asker_;
};

}  // namespace quorvel::pages
