// News loads of the main window's panel and of each detached live-trading
// window's: each window's newest load supersedes only that window's earlier
// ones, and its result fills only that window's panel.
#include "news_loads.h"

#include "detached_watch_windows.h"
#include "kline_views.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/worker/worker_task_queue.h"
#include "market/market_information_ui.h"
#include "market/market_watch_controller.h"
#include "market/news_panel.h"
#include "net/data_center_client.h"
#include "zov/os/url_opener.h"
#include "zov/text_encoding.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::market {

using quorvel::mainframe::ILiveTradingDetachWindow;
using quorvel::mainframe::NewsResult;

namespace {

// Status 0 from the client is success; the items, the has-more flag and the message are written
// straight into the result.
bool FetchNewsFromDataCentre(const std::string& symbol, NewsResult& result) {
  return CDataCenterClient::Instance()->GetNewsBySymbol(symbol, result.items, &result.hasMore, 30, 0,
                                                        &result.message) == 0;
}

}  // namespace

// The counters are shared because each queued task keeps its own reference to them. The owner and
// frame are plain references and must outlive this object.
NewsLoads::NewsLoads(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame)
    : news_counters_(std::make_shared<NewsLoadCounters>()), owner_(owner), frame_(frame) {}

// Takes a new number for the window first, which makes that window's earlier loads stale. If A's
// load is in flight when B's is posted, A's result is dropped even if it arrives last.
void NewsLoads::PostNewsLoad(const void* window, const std::string& symbol) {
  const uint64_t request = news_counters_->Next(window);
  auto fetch = owner_.options_.fetch_news ? owner_.options_.fetch_news : FetchNewsFromDataCentre;
  // Captures copies and not this, as the closure may run on the worker after this call has
  // returned.
  auto load = [fetch, symbol, window, request] {
    auto record = std::make_unique<NewsPanelLoad>();
    record->window = window;
    record->request = request;
    record->result.symbol = symbol;
    record->result.ok = fetch(symbol, record->result);
    return record;
  };
  quorvel::mainframe::WorkerTaskQueue* worker = frame_.state().worker.get();
  // Without a worker the fetch runs here, blocks the caller and fills the panel before returning.
  if (worker == nullptr) {
    owner_.OnNewsPanelLoaded(*load());
    return;
  }
  worker->Post([worker, counters = news_counters_, load, window, request] {
    // A load superseded while still queued is dropped here without a fetch. One superseded after
    // posting back is caught by the same test in OnNewsPanelLoaded.
    if (!counters->IsLatest(window, request)) return;
    auto record = load();
    if (!counters->IsLatest(window, request)) return;  // superseded while in flight: freed here
    worker->PostToOwner(kMsgNewsPanelLoaded, std::move(record));
  });
}

// Loads news into the main window's panel, whose key in the link table and the counters is the
// null window. The symbol is remembered so that a refresh can repeat it.
void MarketWatchController::SwitchNewsSymbol(const std::string& symbol) {
  if (symbol.empty()) return;
  frame_.state().news_symbol = symbol;
  // The market:: prefix is needed, as the member of the same name would hide the free function.
  // This must come before the post: with no worker the post fills the panel at once, and a later
  // loading state would wipe it.
  market::SetNewsLoadingState(frame_.paint_manager(), news_->news_links_[nullptr], symbol,
                              zov::WideToUtf8(views_->LookupTitle(symbol).name));
  news_->PostNewsLoad(nullptr, symbol);
}

// Falls back from the given symbol to the last news symbol, then to the backtest chart's symbol.
// If all three are empty, SwitchNewsSymbol does nothing.
void MarketWatchController::LoadNewsForSymbol(const std::string& symbol) {
  const auto& state = frame_.state();
  std::string chosen = symbol;
  if (chosen.empty()) chosen = state.news_symbol;
  if (chosen.empty()) chosen = frame_.results().backtest_charts().chart_symbol;
  SwitchNewsSymbol(chosen);
}

void MarketWatchController::SetNewsLoadingState(ILiveTradingDetachWindow* window, const std::string& symbol) {
  if (window == nullptr || symbol.empty()) return;
  // The detached market-watch window's selection, with the instrument's own decimals and the news.
  const KLineViews::SymbolTitle title = views_->LookupTitle(symbol);
  const std::string name = zov::WideToUtf8(title.name);
  zov::uikit::CPaintManagerUI* manager = window->PaintManager();
  if (manager != nullptr) {
    if (auto* panel =
            dynamic_cast<CMarketInformationUI*>(manager->FindControl("marketinfomation.livetrading"))) {
      panel->SetName(symbol, name);
      panel->SetDecimals(title.decimals);
      panel->SetSymbol(symbol);
    }
    market::SetNewsLoadingState(*manager, news_->news_links_[window], symbol, name);
  }
  // Recorded even when the window has no paint manager, so OnNewsLoaded can match the window by
  // symbol later; the load itself is posted only when there is a manager to fill.
  news_->news_symbols_[window] = symbol;
  detached_->ShowSymbolOnDetachedChart(window->FindKLineChart(), symbol, name, title.decimals);
  if (manager != nullptr) news_->PostNewsLoad(window, symbol);
}

// Delivers a finished load to the one panel that asked for it, after checking once more that no
// newer load of that window exists.
void MarketWatchController::OnNewsPanelLoaded(NewsPanelLoad& load) {
  if (!news_->news_counters_->IsLatest(load.window, load.request)) return;
  if (load.window == nullptr) {
    FillNewsList(load.result);
    return;
  }
  // The window may have closed meanwhile.
  for (ILiveTradingDetachWindow* open : frame_.state().pages->Windows().LiveTradingDetachWindows()) {
    // The stored window is only compared by address and never dereferenced, so a load for a closed
    // window matches nothing and is dropped.
    if (open != load.window) continue;
    if (zov::uikit::CPaintManagerUI* manager = open->PaintManager()) {
      FillNewsPanel(*manager, load.result, news_->news_links_[open]);
      if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(manager->FindControl("lt.news.symbol"))) {
        label->SetText(load.result.symbol);
      }
    }
  }
}

void MarketWatchController::FillNewsList(const NewsResult& news) {
  FillNewsPanel(frame_.paint_manager(), news, news_->news_links_[nullptr]);
}

// Matches by symbol, not by window and load number: each detached window recorded as showing this
// symbol is filled, and the main panel is left alone.
void MarketWatchController::OnNewsLoaded(const NewsResult& news) {
  if (news.symbol.empty()) return;
  for (ILiveTradingDetachWindow* window : frame_.state().pages->Windows().LiveTradingDetachWindows()) {
    // Uses find, since indexing would add an empty entry for a window that has shown no news.
    const auto shown = news_->news_symbols_.find(window);
    if (shown == news_->news_symbols_.end() || shown->second != news.symbol) continue;
    zov::uikit::CPaintManagerUI* manager = window->PaintManager();
    if (manager == nullptr) continue;
    FillNewsPanel(*manager, news, news_->news_links_[window]);
    if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(manager->FindControl("lt.news.symbol"))) {
      label->SetText(news.symbol);
    }
  }
}

// A null window selects the main panel's links. A window without a table, or a control without an
// openable link, is ignored silently; only a failed launch shows a toast.
void MarketWatchController::OpenNewsLink(ILiveTradingDetachWindow* window, const std::string& control_name) {
  const auto table = news_->news_links_.find(window);
  if (table == news_->news_links_.end()) return;
  const std::string url = NewsLinkOf(table->second, control_name);
  if (url.empty()) return;
  const zov::os::UrlOpener opener(options_.launch);
  if (const zov::Status opened = opener.Open(url); !opened.ok()) {
    frame_.ShowToast(2, "资讯", opened.message());
  }
}

void MarketWatchController::ForgetNewsWindow(ILiveTradingDetachWindow* window) {
  // Null is the main window's key, so erasing it would drop the main panel's links.
  if (window == nullptr) return;
  news_->news_links_.erase(window);
  news_->news_symbols_.erase(window);
}

void NewsLoads::RegisterNewsRoutes() {
  auto& notify = frame_.notifications();
  notify.Register("click", "lt.news.refresh", [this](zov::uikit::TNotifyUI&) {
    const auto& state = frame_.state();
    // With no news symbol yet, the refresh uses the selected symbol; if that is empty too,
    // LoadNewsForSymbol tries the chart's.
    owner_.LoadNewsForSymbol(state.news_symbol.empty() ? state.selected_symbol : state.news_symbol);
  });
  // At most 30 cards a fill.
  for (int n = 0; n < 30; ++n) {
    // These names must match the ones BuildCard gives its titles. Numbers 0 to 29 are routed, so a
    // title numbered 30 would get no click handler here.
    const std::string name = "lt.news.item." + std::to_string(n);
    notify.Register("click", name,
                    [this, name](zov::uikit::TNotifyUI&) { owner_.OpenNewsLink(nullptr, name); });
  }
}

}  // namespace quorvel::market
