// The main window's quick order window: made once, fed each time it shows,
// and never run in a modal loop of its own (a click handler returns at once).

#include "mainframe/main_frame.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/windows/detach_windows_controller.h"
#include "pages/windows/trade_order_window.h"

namespace quorvel::pages {

using namespace zov::uikit;

// Keeps a single order window for the main window and decides when it is created, filled and
// shown. The open and toggle calls first make sure a live window exists, then feed it the symbol,
// latest tick, investor id and account snapshot, and show it last. RefreshTradeOrderWindow pushes
// just the investor id and the snapshot, and does nothing while the window is hidden. The services
// set here are handed over when a window is created, so a later call reaches the next window and
// not the one already made.
void DetachWindowsController::SetTradeOrderServices(std::shared_ptr<ITradeOrderServices> services) {
  trade_order_services_ = std::move(services);
}

bool DetachWindowsController::EnsureTradeOrderWindow() {
  // The object can outlive its native window, so both the pointer and the handle are tested; a
  // dead window is replaced by a new one.
  if (trade_order_window_ && IsWindow(trade_order_window_->GetHWND())) return true;
  auto window = std::make_shared<CTradeOrderWindow>(0, trade_order_services_);
  if (window->Create(nullptr, "快速下单", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_WINDOWEDGE) ==
      nullptr) {
    return false;
  }
  window->SetSide(0);
  // Stored after Create has succeeded, so a failed creation is tried again on the next call.
  trade_order_window_ = std::move(window);
  return true;
}

std::string DetachWindowsController::TradeOrderSymbol() {
  const std::string& selected = frame_.state().selected_symbol;
  if (state_.strategy_page != kPagePaper && state_.strategy_page != kPageLive) return selected;
  // On a strategy's page the ticket trades that strategy: the selected symbol when it is one of its
  // universe, else the universe's first.
  const std::string list =
      state_.strategy_page == kPagePaper ? "universe_list.papertrading" : "universe_list.livetrading";
  auto& rows = frame_.RowTable(list, quorvel::mainframe::QuoteListKind::kUniverse);
  // An empty table cannot rule the selection out, so the selected symbol stands.
  if (rows.size() == 0 || rows.Find(selected) != nullptr) return selected;
  return hooks_.smallest_universe_symbol(list);
}

void DetachWindowsController::FeedTradeOrderWindow() {
  CTradeOrderWindow& window = *trade_order_window_;
  const std::string symbol = TradeOrderSymbol();
  std::string code = symbol;
  // "sh600000" becomes "600000"; the length test leaves a bare "sh" whole.
  if (code.size() > 2 && (code.rfind("sh", 0) == 0 || code.rfind("sz", 0) == 0)) code = code.substr(2);
  window.SetSymbolQuote(code, symbol.empty() ? std::string() : hooks_.symbol_name(symbol),
                        symbol.empty() ? nullptr : frame_.state().ticks.Latest(symbol), 0);
  // The id goes in before the snapshot, because ApplyAccountSnapshot asks for this investor's
  // orders.
  window.SetInvestorId(state_.trade_investor_id);
  window.ApplyAccountSnapshot(hooks_.snapshot_has_data(), hooks_.snapshot_json());
}

void DetachWindowsController::ToggleQuickOrderWindow() {
  if (trade_order_window_ && IsWindow(trade_order_window_->GetHWND())) {
    if (trade_order_window_->IsVisible()) {
      trade_order_window_->ShowWindow(false, false);
      return;
    }
  } else {
    if (!EnsureTradeOrderWindow()) return;
    trade_order_window_->SetSide(0);
  }
  FeedTradeOrderWindow();
  trade_order_window_->CenterWindow();
  trade_order_window_->ShowWindow(true, true);
}

void DetachWindowsController::OpenTradeOrderWindow() {
  const bool fresh = !(trade_order_window_ && IsWindow(trade_order_window_->GetHWND()));
  if (!EnsureTradeOrderWindow()) return;
  FeedTradeOrderWindow();
  // A window that already existed stays where the user left it; ToggleQuickOrderWindow centres on
  // each showing.
  if (fresh) trade_order_window_->CenterWindow();
  trade_order_window_->ShowWindow(true, true);
}

void DetachWindowsController::OpenTradeOrderWindowWithSide(int side) {
  const bool fresh = !(trade_order_window_ && IsWindow(trade_order_window_->GetHWND()));
  if (!EnsureTradeOrderWindow()) return;
  // Any value but 1 is taken as a buy, so 2 arrives as 0.
  trade_order_window_->SetSide(side == 1 ? 1 : 0);
  FeedTradeOrderWindow();
  if (fresh) trade_order_window_->CenterWindow();
  trade_order_window_->ShowWindow(true, true);
}

void DetachWindowsController::OpenQuickOrderWindow(int side, const std::string& /*symbol*/) {
  // The window binds the selected symbol's quote itself when it is fed.
  if (side < 0) {
    OpenTradeOrderWindow();
  } else {
    OpenTradeOrderWindowWithSide(side);
  }
}

void DetachWindowsController::RefreshTradeOrderWindow() {
  if (!trade_order_window_ || !IsWindow(trade_order_window_->GetHWND()) ||
      !trade_order_window_->IsVisible()) {
    return;
  }
  trade_order_window_->SetInvestorId(state_.trade_investor_id);
  trade_order_window_->ApplyAccountSnapshot(hooks_.snapshot_has_data(), hooks_.snapshot_json());
}

}  // namespace quorvel::pages
