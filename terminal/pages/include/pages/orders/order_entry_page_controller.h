#pragma once
// The paper and live order tickets: placing, pricing, sizing and steps; close
// all, lot close and cancel all. The strategy pages route the main window's
// ticket messages to it; the trade lists' state it reads and writes is
// borrowed through its hooks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mainframe/page_controllers.h"
#include "pages/lists/trade_list_state.h"
#include "pages/lists/trade_rows.h"
#include "pages/orders/close_all_dialog.h"
#include "pages/orders/order_entry.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
struct TNotifyUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;

// What the tickets borrow from the other pages.
struct OrderEntryPageHooks {
  // The trade lists' state: positions, open holds, the tickets' type, level and fraction.
  std::function<TradeListState&()> trade_lists;
  std::function<const SymbolLookups&()> symbol_lookups;
  std::function<std::string(const std::string& symbol)> lookup_symbol_name;
  // The strategy of the paper page while it is shown, else the live page's.
  std::function<int32_t()> page_strategy_id;
  std::function<void()> fill_open_hold_rows;
  std::function<void(const std::string& name, std::function<void(zov::uikit::TNotifyUI&)> handler)>
      register_click;
  std::function<void()> query_history_closes;
  std::function<void()> query_history_orders;
  std::function<void()> export_history_closes;
  std::function<void()> export_history_orders;
};

class OrderEntryPageController final : public quorvel::mainframe::IOrderEntryPage {
 public:
  // `state`: the pages' shared state (the page shown).
  OrderEntryPageController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                           OrderEntryPageHooks hooks);
  ~OrderEntryPageController() override;

  void RegisterOrderRoutes();
  // The tickets' colours from the skin (initialisation and skin changes).
  void InitOrderEntryPanels();
  // Buy-open, sell-open or close from the paper (`paper`) or live ticket.
  void PlaceOrder(bool paper, OrderButton button);
  // The main window's ticket commands (`paper`: the "pt." twin was clicked).
  // Action 0 buy to open, 1 sell to open, 2 close.
  void SubmitManualOrder(int action, bool paper) override;
  // Type 0 last, 1 best bid/ask, 2 limit, 3 market; others do nothing.
  void SetManualOrderType(int type, bool paper) override;
  void SetMarketLevel(int level, bool paper) override;
  // One n-th (1..6) of the page's available funds at the last (or typed) price.
  void FillQtyFromPositionFraction(int fraction, bool paper) override;
  void StepManualOrder(bool price, int delta, bool paper) override;
  void StepOrderQty(bool paper, bool up);
  void StepOrderPrice(bool paper, bool up);
  void CancelSelectedOrder() override;
  void CloseAllPositions() override;
  void CloseOpenLot(int64_t open_order_id, bool paper) override;
  void CloseOpenLot(int32_t open_order_id);
  // The live (false) or paper ticket's control of a live-page name.
  std::string TicketControlName(bool paper, std::string_view name) const;
  void CancelAllOrders() override;
  void UpdateOrderTicketPrices(const T_TickData& tick, const std::string& price_format, double price);
  void FillPaperOrderPrice(const T_TickData& tick, const std::string& price_format,
                           double last_price) override;
  bool FillOrderTicket(bool paper, const std::string& symbol, double price, int32_t quantity,
                       const std::string& side, const std::string& offset);
  bool SetOrderWindowFromAgent(bool paper, const std::string& symbol, double price, int32_t quantity,
                               const std::string& side, const std::string& offset) override {
    return FillOrderTicket(paper, symbol, price, quantity, side, offset);
  }
  // The quantity edit of the page's ticket back to "1".
  void ResetOrderQty();
  // How close all asks (default: the close-all dialog, modal); true: confirmed.
  using CloseAllConfirm = std::function<bool(std::vector<CloseAllDialogRow>)>;
  void SetCloseAllConfirm(CloseAllConfirm confirm) { close_all_confirm_ = std::move(confirm); }

 private:
  TradeListState& Trade() { return hooks_.trade_lists(); }
  const SymbolLookups& Lookups() const { return hooks_.symbol_lookups(); }
  std::string LookupSymbolName(const std::string& symbol) const { return hooks_.lookup_symbol_name(symbol); }
  int32_t PageStrategyId() const { return hooks_.page_strategy_id(); }
  void FillOpenHoldRows() { hooks_.fill_open_hold_rows(); }
  void QueryHistoryCloses() { hooks_.query_history_closes(); }
  void QueryHistoryOrders() { hooks_.query_history_orders(); }
  void ExportHistoryCloses() { hooks_.export_history_closes(); }
  void ExportHistoryOrders() { hooks_.export_history_orders(); }
  void RegisterClick(const std::string& name, std::function<void(zov::uikit::TNotifyUI&)> handler) {
    hooks_.register_click(name, std::move(handler));
  }
  std::string PageControlName(std::string_view name) const;
  zov::uikit::CControlUI* Find(std::string_view name) const;
  zov::uikit::HWND Window() const;

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  OrderEntryPageHooks hooks_;
  CloseAllConfirm close_all_confirm_;
};

}  // namespace quorvel::pages
