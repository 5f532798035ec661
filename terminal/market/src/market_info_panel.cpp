// The market information panels of the main window: filled when a symbol is
// selected, refreshed by the symbol's ticks and by its finance figures.
#include "detached_watch_windows.h"
#include "kline_views.h"
#include "mainframe/main_frame.h"
#include "mainframe/ticks/quote_snapshot.h"
#include "mainframe/worker/worker_task_queue.h"
#include "market/market_information_ui.h"
#include "market/market_watch_controller.h"
#include "net/reference_data.h"
#include "zov/text_encoding.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::market {

using quorvel::net::CurrentReferenceData;

namespace {

// The panels a tick of their symbol refreshes.
constexpr const char* kTickPanels[] = {"marketinfomation.livetrading", "marketinfomation.papertrading",
                                       "marketinfomation.stocks",      "marketinfomation.stocks.hk",
                                       "marketinfomation.futures",     "marketinfomation.stockselection"};

}  // namespace

// Builds the record from the latest tick, then lets the reference data add its metrics to that
// same record, so the tick has to come first. A symbol with neither yields the value-initialized
// record.
quorvel::mainframe::MarketQuoteSnapshot MarketWatchController::CurrentQuoteRecord(
    const std::string& symbol) const {
  MarketQuoteRecord quote{};
  if (auto tick = frame_.state().ticks.Latest(symbol)) quote = quorvel::mainframe::SnapshotFromTick(*tick);
  if (const stStocks* stock = CurrentReferenceData()->FindStock(symbol)) {
    quorvel::mainframe::ComputeQuoteRowMetrics(*stock, symbol, quote);
  }
  return quote;
}

void MarketWatchController::UpdateMarketInfoPanel(const std::string& symbol, const std::string& panel_name) {
  auto* panel = dynamic_cast<CMarketInformationUI*>(Find(panel_name));
  // A missing panel, or a control of another type under that name, ends the call before any
  // finance load or news switch.
  if (panel == nullptr) return;
  // ApplyQuoteToPanels and ReapplyQuoteToPanel compare against this symbol, so it decides which
  // later updates the panel accepts.
  panel->SetSymbol(symbol);
  const KLineViews::SymbolTitle title = views_->LookupTitle(symbol);
  panel->SetName(symbol, zov::WideToUtf8(title.name));
  panel->SetDecimals(title.decimals);
  panel->SetQuote(CurrentQuoteRecord(symbol));
  // The finance load is only posted here; the panel shows the quote at hand without waiting for
  // it.
  if (auto* worker = frame_.state().worker.get(); worker != nullptr && !symbol.empty()) {
    worker->PostLoadStockFinance(symbol);
  }
  if (panel_name == "marketinfomation.livetrading") SwitchNewsSymbol(symbol);
}

void MarketWatchController::ApplyQuoteToPanels(const T_TickData& tick,
                                               const quorvel::mainframe::MarketQuoteSnapshot& snapshot) {
  for (const char* name : kTickPanels) {
    auto* panel = dynamic_cast<CMarketInformationUI*>(Find(name));
    // Hidden panels and panels on another symbol are skipped. A panel skipped while hidden gets
    // its quote again from UpdateMarketInfoPanel, ReapplyQuoteToPanel or a later tick.
    if (panel != nullptr && panel->IsVisible() && panel->symbol() == tick.symbol) panel->SetQuote(snapshot);
  }
  // Detached windows are handed every tick, whichever panels matched above.
  detached_->ApplyQuoteToDetachWindows(tick, snapshot);
}

void MarketWatchController::ReapplyQuoteToPanel(const std::string& panel_name, const std::string& symbol) {
  auto* panel = dynamic_cast<CMarketInformationUI*>(Find(panel_name));
  // The panel may have moved to another symbol since the caller's request, and must not show this
  // symbol's figures then.
  if (panel == nullptr || panel->symbol() != symbol) return;
  panel->SetQuote(CurrentQuoteRecord(symbol));
}

}  // namespace quorvel::market
