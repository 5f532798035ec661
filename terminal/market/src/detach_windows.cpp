// The detached market-watch windows the market-watch page opens: their
// placement, lists, symbol selection (panel and chart), ticks and release.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "chart/kline_charts.h"
#include "chart_bars.h"
#include "detached_watch_windows.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "market/detach_placement.h"
#include "market/market_information_ui.h"
#include "market/market_watch_controller.h"
#include "market/zndp_detach_window.h"
#include "net/reference_data.h"
#include "pool_list.h"
#include "zndp_lists.h"
#include "zov/text_encoding.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::market {

using quorvel::net::CurrentReferenceData;

using namespace zov::uikit;

namespace {

// The pool family a market-menu index lists (-1: none).
int DetachFamily(int market) {
  // These are market menu indexes, not family numbers. An index without a case, such as 2, gives a
  // window whose list is never filled from a pool.
  switch (market) {
    case 0:
      return kZndpStocks;
    case 1:
      return kZndpHkStocks;
    case 3:
      return kZndpFutures;
    default:
      return -1;
  }
}

void FillDetachList(CZndpDetachWindow& window, int family, const ZndpPool& pool) {
  spdlog::info("盯盘独立窗口列表: {} 个品种", pool.size());
  // Each family has its own list control and fill method, so the pool passed in must belong to
  // that family.
  switch (family) {
    case kZndpStocks:
      window.FillStocksList(pool);
      break;
    case kZndpHkStocks:
      window.FillHkStocksList(pool);
      break;
    case kZndpFutures:
      window.FillFuturesList(pool);
      break;
    default:
      break;
  }
}

}  // namespace

DetachedWatchWindows::DetachedWatchWindows(MarketWatchController& owner,
                                           quorvel::mainframe::CMainFrame& frame)
    : owner_(owner), frame_(frame) {}

// Windows already destroyed but still waiting for their last message do not count as open.
bool MarketWatchController::HasDetachedWindows() const {
  return !detached_->detach_windows_.empty();
}
const std::vector<std::shared_ptr<CZndpDetachWindow>>& MarketWatchController::detach_windows() const {
  return detached_->detach_windows_;
}

// Builds the window, shows the pool already at hand, asks for a fresh one, and only then places
// and shows it. The shared pointer moves through three stages: detach_windows_ while open,
// closing_windows_ after the destroy callback, and released in on_final.
void MarketWatchController::OpenZndpDetachWindow(int market) {
  auto window = std::make_shared<CZndpDetachWindow>(market);
  // The callbacks are set before Create, so they are in place for whatever the window reports
  // while it is being built. They capture this controller, which is why CloseDetachWindows clears
  // them.
  window->SetDestroyCallback([this](CZndpDetachWindow* closed) { OnZndpDetachDestroyed(closed); });
  window->on_symbol_selected = [this](CZndpDetachWindow* source, const std::string& symbol) {
    OnZndpDetachSymbolSelected(source, symbol);
  };
  window->on_final = [this](CZndpDetachWindow* done) {
    // Released here, after its last message; never inside its own destroy handling.
    std::erase_if(detached_->closing_windows_, [done](const auto& held) { return held.get() == done; });
  };
  if (window->Create(nullptr, CZndpDetachWindow::TitleOf(market), 0x100, WS_EX_WINDOWEDGE) == nullptr) {
    // A window whose layout could not be built is released, not kept as a dead entry.
    spdlog::warn("盯盘独立窗口创建失败: {}", window->GetBuildError());
    return;
  }
  detached_->detach_windows_.push_back(window);
  // Its rows are light grey on the skin file's dark list in every skin: a
  // selected row stays dark, so its text still reads.
  for (const char* name : {"universe_list.stocks", "universe_list.stocks.hk", "universe_list.futures"}) {
    if (CControlUI* list = window->GetPaintManager().FindControl(name))
      list->SetAttribute("itemselectedbkcolor", "#FF3A3A44");
  }
  const int family = DetachFamily(market);
  if (family >= 0) {
    // The stored pool fills the list at once, so the window need not wait for the load posted
    // next.
    FillDetachList(*window, family, lists_->stored_pools_[family]);
    // The fresh pool refills every window of the market when it arrives.
    lists_->PostPoolLoad(family, ZndpPoolType(family, lists_->period_indices_[family]), false);
  }
  // On a second monitor when there is one.
  const quorvel::mainframe::SecondMonitorSearch search = quorvel::mainframe::SearchSecondMonitor();
  std::vector<RECT> areas;
  // DetachWindowPlacement reads only the second entry, so the first is a blank filler. With fewer
  // than two monitors the list stays empty and the window is centred.
  if (search.count >= 2) areas = {RECT{}, search.work_area};
  if (const auto placed = DetachWindowPlacement(areas)) {
    window->SetWindowPos(placed->left, placed->top, placed->Width(), placed->Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    window->CenterWindow();
  }
  window->ShowWindow(true, true);
}

void DetachedWatchWindows::RefillDetachWindows(int family, const ZndpPool& pool) {
  for (const auto& window : detach_windows_) {
    // Several windows may show the same market, so the search does not stop at the first match.
    if (DetachFamily(window->market()) == family) FillDetachList(*window, family, pool);
  }
}

void MarketWatchController::OnZndpDetachSymbolSelected(CZndpDetachWindow* window, const std::string& symbol) {
  if (window == nullptr || symbol.empty()) return;
  // ApplyQuoteToDetachWindows compares ticks with this symbol, so it is set before the panel and
  // chart change over.
  window->set_current_symbol(symbol);
  std::string name;
  // The market symbol record is asked first and the stock list second; if neither knows the
  // symbol, the name stays empty and the code is still shown.
  if (const auto* record = CurrentReferenceData()->FindMarketSymbol(symbol)) {
    name = record->cname;
  } else if (const auto* stock = CurrentReferenceData()->FindStock(symbol)) {
    name = stock->name;
  }
  if (CMarketInformationUI* panel = window->FindMarketInfoPanel()) {
    panel->SetName(symbol, name);
    panel->SetDecimals(2);
    panel->SetSymbol(symbol);
  }
  detached_->ShowSymbolOnDetachedChart(window->FindChart(), symbol, name, 2);
}

void DetachedWatchWindows::ShowSymbolOnDetachedChart(CKLineCharts* chart, const std::string& symbol,
                                                     const std::string& name, int decimals,
                                                     int period_index) {
  // Checked before anything changes, so a chart that could not get bars keeps its earlier symbol
  // and data.
  if (chart == nullptr || !owner_.bars_->CanRequestBars()) return;
  // The chart leaves its old registration before it takes the new key; otherwise it could stay
  // listed under both symbols.
  owner_.RemoveChartsForSymbols({chart});
  chart->SetSymbolKey(symbol);
  chart->SetSymbolTitle(zov::Utf8ToWide(symbol), zov::Utf8ToWide(name));
  chart->SetPriceDecimals(decimals);
  // SetPeriod returns the period code, which becomes part of the registry key, so it has to run
  // before RegisterChart.
  const std::string code = chart->SetPeriod(period_index);
  owner_.bars_->RegisterChart(chart, SymbolKey(symbol, code));
  chart->SetLineMode(period_index == kLinePeriod);
  chart->Invalidate();
  std::string market_id;
  if (const auto* record = CurrentReferenceData()->FindMarketSymbol(symbol)) {
    market_id = fmt::format("{}", record->market);
  }
  // Requested last, when the chart is already registered under its key. A weekly chart asks for
  // "1d" bars but stays registered under its own code. The market id is empty when there is no
  // market symbol record.
  owner_.options_.request_bars({market_id, symbol, period_index == kWeeklyPeriod ? "1d" : code, "", ""});
}

void MarketWatchController::OnZndpDetachDestroyed(CZndpDetachWindow* window) {
  if (window == nullptr) return;
  // The chart is unregistered while the window still exists, so the bar registry is not left with
  // a pointer to it.
  if (CKLineCharts* chart = window->FindChart()) RemoveChartsForSymbols({chart});
  const auto it = std::find_if(detached_->detach_windows_.begin(), detached_->detach_windows_.end(),
                               [window](const auto& held) { return held.get() == window; });
  // A window that never reached the open list, for instance one whose creation failed, ends here.
  if (it == detached_->detach_windows_.end()) return;
  // Added to the closing list before it leaves the open one, so a reference is held throughout and
  // the window is not freed inside its own destroy handling.
  detached_->closing_windows_.push_back(*it);
  detached_->detach_windows_.erase(it);
}

void DetachedWatchWindows::ApplyQuoteToDetachWindows(const T_TickData& tick,
                                                     const quorvel::mainframe::MarketQuoteSnapshot& quote) {
  for (const auto& window : detach_windows_) {
    if (!IsWindow(window->GetHWND()) || window->current_symbol() != tick.symbol) continue;
    if (CMarketInformationUI* panel = window->FindMarketInfoPanel()) panel->SetQuote(quote);
    CKLineCharts* chart = window->FindChart();
    // The chart's own key is compared as well, because ShowSymbolOnDetachedChart may have returned
    // early and left the chart on another symbol than the window.
    if (chart != nullptr && chart->m_symbolKey == tick.symbol) {
      chart->UpdateRealtimeTick(tick.timestamp / 1000, tick.price, tick.volume, tick.outer_volume,
                                tick.inner_volume, tick.bid_price[0], tick.ask_price[0]);
    }
  }
}

void DetachedWatchWindows::CloseDetachWindows() {
  // Destroyed before the list releases them: no callback reaches this controller.
  std::vector<std::shared_ptr<CZndpDetachWindow>> windows;
  // Swapping into a local list leaves the member empty first, so destroying windows cannot disturb
  // the loop; the references go when the function returns.
  windows.swap(detach_windows_);
  for (const auto& window : windows) {
    window->SetDestroyCallback(nullptr);
    window->on_final = nullptr;
    if (IsWindow(window->GetHWND())) window->DestroyWindow();
  }
  // These have already had their destroy callback, so only on_final is cleared. Without it they
  // stay in the list until the list itself goes.
  for (const auto& window : closing_windows_) {
    window->on_final = nullptr;
    if (IsWindow(window->GetHWND())) window->DestroyWindow();
  }
}

// Either source is enough: a requester set on this object, or the frame's feed.
bool ChartBars::CanRequestBars() const {
  return own_requester_ || frame_.state().feed != nullptr;
}

}  // namespace quorvel::market
