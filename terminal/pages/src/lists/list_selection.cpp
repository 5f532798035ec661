// Selections in the pages' lists: a universe row's symbol goes to the order
// ticket and the charts; an order, position or closed-position row becomes
// the selected one for cancel and close.

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/ticks/quote_row_table.h"
#include "net/data_center_client.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/lists/trading_pages_controller.h"
#include "pages/orders/order_entry.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

// Returns an empty string when the list is null, the selected item is not a container or the row
// is too short. Cell 1, for instance, needs a row with at least two cells.
std::string SelectedCell(CListUI* list, int cell) {
  if (list == nullptr) return {};
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
  if (row == nullptr || row->GetCount() <= cell) return {};
  return row->GetItemAt(cell)->GetText();
}

bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const char* InfoPanelOf(bool paper) {
  return paper ? "marketinfomation.papertrading" : "marketinfomation.livetrading";
}

}  // namespace

// Makes the clicked symbol the selected one. The live and paper lists also fill their page's order
// ticket and info panel; other lists go straight on to the charts.
void TradingPagesController::SelectQuoteRow(const std::string& list_name) {
  auto* list = dynamic_cast<CListUI*>(Find(list_name));
  // These lists have the symbol in their first cell, while the others start with a row number and
  // have it in the second.
  const bool zndp = list_name.rfind("window.zndp.", 0) == 0;
  const std::string symbol = SelectedCell(list, zndp ? 0 : 1);
  if (symbol.empty()) return;
  auto& state = frame_.state();
  state.selected_symbol = symbol;
  const bool live = list_name == "universe_list.livetrading" || EndsWith(list_name, ".livetrading");
  const bool paper = list_name == "universe_list.papertrading";
  if (live || paper) {
    if (CControlUI* edit = Find(paper ? "pt.enter_order.symbol" : "enter_order.symbol"))
      edit->SetText(symbol);
    ResetOrderQty();
    if (const auto tick = state.ticks.Latest(symbol)) {
      // Builds the format string for the ticket: three digits give {:.3f}, and an unknown
      // precision, marked by -1, falls back to {:.2f}. The doubled braces come out as single ones.
      const int digits = lookups_.price_digits ? lookups_.price_digits(symbol) : -1;
      UpdateOrderTicketPrices(*tick, fmt::format("{{:.{}f}}", digits < 0 ? 2 : digits),
                              QuotePriceForOrder(*tick));
    }
    if (state.market) state.market->UpdateMarketInfoPanel(symbol, InfoPanelOf(paper));
  }
  if (state.market) state.market->ShowSymbolOnCharts(symbol, live);
  if (live) RefreshLivePositionLines();
}

// Refreshes the quote panel for the symbol already selected, without touching the ticket or the
// charts. Pages other than paper and live have no such panel here and return at once.
void TradingPagesController::ShowChartSymbolOnQuotePanel() {
  const bool paper = state_.strategy_page == kPagePaper;
  if (!paper && state_.strategy_page != kPageLive) return;
  const auto& state = frame_.state();
  if (state.market && !state.selected_symbol.empty())
    state.market->UpdateMarketInfoPanel(state.selected_symbol, InfoPanelOf(paper));
}

// Called when a strategy's data arrives, to give the page a symbol to start with. An empty
// universe keeps the present symbol, and otherwise the first entry is taken unless the selected
// one is also in the universe.
void TradingPagesController::OpenOnUniverseSymbol(const std::vector<std::string>& universe) {
  const bool paper = state_.strategy_page == kPagePaper;
  if (!paper && state_.strategy_page != kPageLive) return;
  if (universe.empty()) {
    ShowChartSymbolOnQuotePanel();
    return;
  }
  auto& state = frame_.state();
  // A symbol the user picked from this universe stays.
  if (std::find(universe.begin(), universe.end(), state.selected_symbol) != universe.end()) return;
  const std::string& symbol = universe.front();
  state.selected_symbol = symbol;
  if (CControlUI* edit = Find(paper ? "pt.enter_order.symbol" : "enter_order.symbol")) edit->SetText(symbol);
  // The quantity typed for the former symbol must not carry over to the new one.
  ResetOrderQty();
  if (const auto tick = state.ticks.Latest(symbol)) {
    const int digits = lookups_.price_digits ? lookups_.price_digits(symbol) : -1;
    UpdateOrderTicketPrices(*tick, fmt::format("{{:.{}f}}", digits < 0 ? 2 : digits),
                            QuotePriceForOrder(*tick));
  }
  if (state.market) {
    state.market->UpdateMarketInfoPanel(symbol, InfoPanelOf(paper));
    state.market->ActivateKLineView(paper ? "klinechartsview.papertrading" : "klinechartsview.livetrading",
                                    symbol);
  }
}

// Turns a click in a trade list into the selected order or position and then into the selected
// symbol. The list's name decides which id is stored and where the symbol comes from; an unknown
// name changes nothing.
void TradingPagesController::SelectTradeRow(const std::string& list_name) {
  auto* list = dynamic_cast<CListUI*>(Find(list_name));
  if (list == nullptr) return;
  // strtol yields 0 for an empty or non-numeric cell, and 0 stands for no selected order elsewhere
  // in this class.
  const int32_t id = static_cast<int32_t>(std::strtol(SelectedCell(list, 0).c_str(), nullptr, 10));
  std::string symbol;
  if (list_name == "list_orders" || list_name == "list_orders.papertrading") {
    trade_.selected_order_id = id;
    symbol = SelectedCell(list, 1);
  } else if (list_name.rfind("list_orders.history", 0) == 0) {
    // A row from the history must not leave one of today's orders selected for cancelling.
    trade_.selected_order_id = 0;
    symbol = SelectedCell(list, 1);
  } else if (list_name == "list_positions" || list_name == "list_positions.papertrading") {
    trade_.selected_position_id = id;
    symbol = SelectedCell(list, 1);
  } else if (list_name == "list_closeposition" || list_name == "list_closeposition.papertrading") {
    // Closed positions take their symbol from the cached record, not from a cell. If the record is
    // gone, the method returns before any selection or ticket field changes.
    auto it = trade_.today_closes.find(id);
    if (it == trade_.today_closes.end() || !it->second) return;
    symbol = it->second->symbol;
  } else if (list_name.rfind("list_closeposition.history", 0) == 0) {
    auto it = trade_.history_closes.find(id);
    if (it == trade_.history_closes.end() || !it->second) return;
    symbol = it->second->symbol;
  } else {
    return;
  }
  if (symbol.empty()) return;
  // Has to be a copy taken before the next line overwrites the state, since it decides below
  // whether the charts need to change.
  const std::string previous = frame_.state().selected_symbol;
  frame_.state().selected_symbol = symbol;
  if (CControlUI* edit = Find(PageControlName("enter_order.symbol"))) edit->SetText(symbol);
  ResetOrderQty();
  if (frame_.state().market)
    frame_.state().market->UpdateMarketInfoPanel(symbol, InfoPanelOf(EndsWith(list_name, ".papertrading")));
  // Clicking another row of the same symbol leaves the charts as they are; just the markers and
  // position lines are redrawn.
  if (symbol != previous && frame_.state().market) frame_.state().market->ShowSymbolOnCharts(symbol, true);
  RefreshLiveOrderMarkers();
  RefreshLivePositionLines();
}

// Every page value other than the paper page selects the live list's table.
void TradingPagesController::ClearUniverseRowState(int strategy_page) {
  const char* name = strategy_page == kPagePaper ? "universe_list.papertrading" : "universe_list.livetrading";
  frame_.RowTable(name, quorvel::mainframe::QuoteListKind::kUniverse).Clear();
}

// Reloads the page's lists for the strategy that is current in the user context. Both ids are
// copied inside one locked block, so they belong together, and the lock is released before the
// reloading starts.
void TradingPagesController::LoadStrategyDataSync(const std::string& list_name) {
  int32_t strategy_id = 0;
  int32_t stock_id = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    strategy_id = context->current_strategy_id;
    stock_id = context->current_stockselection_id;
  }
  SwitchStrategyLogChannel(strategy_id);
  if (list_name == "stockselection_list") {
    // The stock-selection page shows the selection's universe only.
    frame_.results().RebuildUniverse(stock_id, true);
    return;
  }
  FillUniverseList(strategy_id);
  // The cached orders belong to the strategy shown before; the flag goes with them so that the
  // empty map does not pass for a query result.
  trade_.history_orders.clear();
  trade_.history_orders_queried = false;
  ReloadOrdersList();
  ReloadStrategyLists();
}

}  // namespace quorvel::pages
