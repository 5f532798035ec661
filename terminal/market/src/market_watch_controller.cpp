/*
 * Runs the market watch pages: it loads stock pools, fills the lists from them and passes a
 * clicked symbol on to the quote panel and the chart. PostPoolLoad numbers each request and
 * fetches on the worker, the result returns as a window message through MessageHandler, and
 * OnPoolLoaded drops it if a newer request exists. The constructor prepares the helper objects and
 * registers the button and list routes; InitZndpLists then styles the pages and starts the first
 * loads. Without a worker the same steps run directly in the calling thread.
 */
#include "market/market_watch_controller.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/setting_keys.h"
#include "chart_bars.h"
#include "detached_watch_windows.h"
#include "kline_views.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "market/app_names.h"
#include "market/market_information_ui.h"
#include "market/period_toolbar.h"
#include "market/plate_panels.h"
#include "market/zndp_detach_window.h"
#include "net/data_center_client.h"
#include "net/user_context.h"
#include "news_loads.h"
#include "pool_list.h"
#include "quorvel/net/data_feed_client.h"
#include "strategy/strategy_core.h"
#include "watchlist_page.h"
#include "zndp_lists.h"
#include "zov/text_encoding.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::market {

using quorvel::net::CurrentReferenceData;

using namespace zov::uikit;

namespace {

// Indexed by the kZndp market values, as is kButtonStems, so the order of both must follow those
// constants.
constexpr const char* kPoolTypeStems[kZndpMarketCount] = {"hs300", "futmain", "hkstocks"};
// Shares its index with kPeriodWords below: the suffix goes into the pool type, the word into the
// button name. The day pool has no suffix, so day is "hs300" and week "hs300.week".
constexpr const char* kPeriodSuffixes[4] = {"", ".60m", ".week", ".month"};
constexpr const char* kPeriodWords[4] = {"day", "hour", "week", "month"};
constexpr const char* kButtonStems[kZndpMarketCount] = {"btn.zndp.stocks.", "btn.zndp.futures.",
                                                        "btn.zndp.stocks.hk."};

// The default for options_.fetch. The error pointer may be null, as LoadLivePool passes it, so it
// is tested before use.
bool DataCentrePools(const std::string& type, ZndpPool& pool, int32_t strategy_id, std::string* error) {
  auto client = CDataCenterClient::Instance();
  if (!client) {
    if (error) *error = "未连接数据中心";
    return false;
  }
  return client->GetZndpStocks(type, pool, strategy_id, error);
}

// Reads the id under the context's lock and returns a copy, so the caller holds no lock
// afterwards.
int32_t SelectedLiveStrategy() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return context->current_livetrading_id;
}

}  // namespace

// An unknown market gives an empty type, while an unknown period falls back to the day pool. Stem
// 1 with period 1 gives "futmain.60m".
std::string ZndpPoolType(int market, int period_index) {
  if (market < 0 || market >= kZndpMarketCount) return {};
  if (period_index < 0 || period_index > 3) period_index = 0;
  return std::string(kPoolTypeStems[market]) + kPeriodSuffixes[period_index];
}

// The index is the position in the market menu (see kMenus in RegisterRoutes), not a kZndp market
// value. Positions 2 and 4 have no suffix, and callers take the empty string as "no chart view".
std::string MarketViewSuffix(int market_index) {
  switch (market_index) {
    case 0:
      return "stocks";
    case 1:
      return "stocks.hk";
    case 3:
      return "futures";
    case 5:
      return "foreign";
    default:
      return {};
  }
}

// The helpers get a reference to this controller while it is still being built. Later statements
// use them, so all of them are created in the initialiser list.
MarketWatchController::MarketWatchController(quorvel::mainframe::CMainFrame& frame, Options options)
    : frame_(frame),
      options_(std::move(options)),
      lists_(std::make_unique<ZndpLists>(*this, frame)),
      bars_(std::make_unique<ChartBars>(*this, frame)),
      views_(std::make_unique<KLineViews>(*this, frame)),
      watchlist_page_(std::make_unique<WatchlistPage>(*this, frame)),
      detached_(std::make_unique<DetachedWatchWindows>(*this, frame)),
      news_(std::make_unique<NewsLoads>(*this, frame)) {
  RegisterMarketInformationClass();
  // Has to be noted before the default is filled in below; after that request_bars is set in
  // either case and no longer tells who supplied it.
  bars_->own_requester_ = static_cast<bool>(options_.request_bars);
  if (!options_.fetch) options_.fetch = DataCentrePools;
  if (!options_.request_bars) {
    options_.request_bars = [this](const BarRequest& r) {
      const auto& feed = frame_.state().feed;
      if (!feed || !feed->IsLoggedIn()) {
        // A chart shown before the feed logged in would otherwise wait for ever.
        auto same = [&r](const BarRequest& held) {
          return held.symbol == r.symbol && held.ktype == r.ktype && held.start_date == r.start_date &&
                 held.end_date == r.end_date;
        };
        // The same request is held only once, and at most 64 are held; further ones are dropped.
        if (std::none_of(bars_->held_bar_requests_.begin(), bars_->held_bar_requests_.end(), same) &&
            bars_->held_bar_requests_.size() < 64)
          bars_->held_bar_requests_.push_back(r);
        return;
      }
      // No start date means the most recent bars; otherwise the range from start to end is asked
      // for.
      if (r.start_date.empty()) {
        feed->RequestRecentKLineData(r.market_id, r.symbol, r.ktype);
      } else {
        feed->RequestKLineData(r.market_id, r.symbol, r.ktype, r.start_date, r.end_date);
      }
    };
  }
  // Four list records for each family, named for example "window.zndp.list1." plus the family
  // word. They have to exist before RegisterRoutes, which registers a selection route for each
  // name.
  for (int family = 0; family < kZndpFamilies; ++family) {
    for (int n = 1; n <= 4; ++n) {
      auto list = std::make_unique<ZndpLists::PoolList>();
      list->name = fmt::format("window.zndp.list{}.{}", n, kFamilyWords[family]);
      list->count_name = fmt::format("label.zndp.list{}.{}", n, kFamilyWords[family]);
      list->amount_name = list->count_name + ".amount";
      lists_->pool_lists_.push_back(std::move(list));
    }
  }
  RegisterRoutes();
}

bool MarketWatchController::LiveUniverseInZndpMode() {
  return lists_->live_pool_mode_;
}

void MarketWatchController::SetLiveUniverseZndpMode(bool on) {
  lists_->SetLiveMode(on);
}
// The index is not checked, so market must be a valid kZndp value. The reference shows the pool of
// a later load once that is stored.
const ZndpPool& MarketWatchController::stored_pool(int market) const {
  return lists_->stored_pools_[market];
}
int MarketWatchController::filter_index() const {
  return lists_->filter_index_;
}
int MarketWatchController::period_index(int market) const {
  return lists_->period_indices_[market];
}

// Sends what the default requester held back, once the feed is logged in. With a requester
// supplied through the options nothing is held, so there is nothing to do.
void MarketWatchController::SendHeldBarRequests() {
  if (bars_->held_bar_requests_.empty() || bars_->own_requester_) return;
  const auto& feed = frame_.state().feed;
  if (!feed || !feed->IsLoggedIn()) return;
  std::vector<BarRequest> held;
  // Swapped out first, because request_bars can add to the held list again if the feed drops its
  // login meanwhile; looping over the member itself would then break.
  held.swap(bars_->held_bar_requests_);
  for (const BarRequest& request : held) options_.request_bars(request);
}

// The detached windows are closed while the helpers still exist, and the filter added in
// RegisterRoutes is taken out so that the paint manager keeps no pointer to a destroyed
// controller.
MarketWatchController::~MarketWatchController() {
  detached_->CloseDetachWindows();
  frame_.paint_manager().RemovePreMessageFilter(this);
}

// Takes the two kinds of load results. Any other message returns with handled untouched, so it
// goes on to its usual receiver.
LRESULT MarketWatchController::MessageHandler(UINT msg, WPARAM, LPARAM lparam, bool& handled) {
  if (msg == kMsgNewsPanelLoaded) {
    handled = true;
    if (auto load = TakePostedPayload<NewsPanelLoad>(lparam)) OnNewsPanelLoaded(*load);
    return 0;
  }
  if (msg != kMsgZndpPoolLoaded) return 0;
  handled = true;
  if (auto load = TakePostedPayload<ZndpPoolLoad>(lparam)) OnPoolLoaded(*load);
  return 0;
}

CControlUI* MarketWatchController::Find(const std::string& name) const {
  return frame_.paint_manager().FindControl(name);
}

// 0 also stands for "not known": no instrument map yet, a symbol outside it, or an entry without
// data.
int ZndpLists::PriceDigits(const std::string& symbol) const {
  if (!symbols_) return 0;
  auto it = symbols_->find(symbol);
  return it == symbols_->end() || !it->second ? 0 : it->second->price_digits;
}

std::string ZndpLists::DisplayName(const std::string& symbol) const {
  if (!symbols_) return {};
  auto it = symbols_->find(symbol);
  return it == symbols_->end() || !it->second ? std::string() : zov::Utf16ToUtf8(it->second->wide_name);
}

std::string ZndpLists::Industry(const std::string& symbol) const {
  if (!symbols_) return {};
  auto it = symbols_->find(symbol);
  return it == symbols_->end() || !it->second ? std::string() : zov::Utf16ToUtf8(it->second->wide_industry);
}

// ---------------------------------------------------------------- loading

void MarketWatchController::InitZndpLists() {
  LoadWatchlistGroups();
  UpdateWatchlistGroupTabs();
  // A window narrower than the normal layout needs (1900 pixels, as the
  // strategy pages' screen layout) takes the compact period buttons too.
  const bool compact = frame_.ReadSetting(app::kSettingScreenLayoutMode) == "1" ||
                       frame_.paint_manager().GetClientSize().cx < 1900;
  for (const char* name : {"kline.toolbar.livetrading", "kline.toolbar.stocks", "kline.toolbar.stocks.hk",
                           "kline.toolbar.futures", "kline.toolbar.foreign", "kline.toolbar.papertrading"}) {
    ApplyCompactPeriodToolbar(Find(name), compact);
  }
  const auto& state = frame_.state();
  // When the program starts on a page that shows these charts, the arrangement is set here, as no
  // market switch has run yet to set it.
  if (state.current_top_page == kTopPageMarketWatch ||
      (state.current_top_page == kTopPageStrategy && state.current_strategy_page == 3)) {
    views_->arrangement_ = ChartArrangement::Grid;
  }
  FillHotTopicPanel();
  // At start as after a skin change: the watch list panel takes the skin's colours too.
  InitWatchlistPanel();
  ApplyZndpPageTheme();
  LoadZndpPages();
}

void MarketWatchController::ShowPlateLists(const std::string& symbol) {
  const auto reference = CurrentReferenceData();
  const MarketPalette colours = CurrentMarketColours();
  for (const char* name : {"window.stock.plates.stocks", "window.stock.plates.stockselection"}) {
    FillSymbolPlatesPanel(dynamic_cast<CContainerUI*>(Find(name)), *reference, symbol, colours);
  }
}

void MarketWatchController::FillHotTopicPanel() {
  if (lists_->hot_topics_filled_) return;
  auto* panel = dynamic_cast<CContainerUI*>(Find("window.rdtc.stocks"));
  if (panel == nullptr) return;
  // Set only once the panel was found, so a call made before the panel exists does not prevent a
  // later one from filling it.
  lists_->hot_topics_filled_ = true;
  std::array<CControlUI*, 5> buttons{};
  for (size_t k = 0; k < buttons.size(); ++k) buttons[k] = Find("btn.zndp.rd" + std::to_string(k + 1));
  // The namespace is needed: inside the class the bare name finds the member function and not the
  // free function that fills the panel.
  market::FillHotTopicPanel(panel, *CurrentReferenceData(), buttons, CurrentMarketColours());
}

void MarketWatchController::LoadZndpPages() {
  // Taken before the loads start, because without a worker PostPoolLoad fills the lists before it
  // returns, and those look symbols up here.
  lists_->symbols_ = std::make_shared<const std::map<std::string, quorvel::strategy::SymbolDataPtr>>(
      quorvel::strategy::UniverseInstruments());
  for (int family = 0; family < kZndpMarketCount; ++family) {
    lists_->FindPoolLists(family);
    for (int i = 0; i < 4; ++i) StyleScrollBars(lists_->List(family, i).list);
  }
  // The initial loads always ask for the day pools.
  for (int market = 0; market < kZndpMarketCount; ++market)
    lists_->PostPoolLoad(market, ZndpPoolType(market, 0), true);
  FillForeignList();
  FillHkFuturesList();
}

void MarketWatchController::ReloadAShareWatchLists(const std::string& type) {
  lists_->PostPoolLoad(kZndpStocks, type, false);
}
void MarketWatchController::ReloadFuturesWatchLists(const std::string& type) {
  lists_->PostPoolLoad(kZndpFutures, type, false);
}
void MarketWatchController::ReloadHkWatchLists(const std::string& type) {
  lists_->PostPoolLoad(kZndpHkStocks, type, false);
}

// Reloads with the period last chosen for the market, unlike the first load, which uses the day
// pool. The two functions below do the same for futures and Hong Kong stocks.
void MarketWatchController::ReloadZndpMarketLists() {
  ReloadAShareWatchLists(ZndpPoolType(kZndpStocks, lists_->period_indices_[kZndpStocks]));
}
void MarketWatchController::ReloadZndpFuturesLists() {
  ReloadFuturesWatchLists(ZndpPoolType(kZndpFutures, lists_->period_indices_[kZndpFutures]));
}
void MarketWatchController::ReloadZndpHkStocksLists() {
  ReloadHkWatchLists(ZndpPoolType(kZndpHkStocks, lists_->period_indices_[kZndpHkStocks]));
}

void ZndpLists::PostPoolLoad(int market, const std::string& pool_type, bool initial) {
  // The new number makes every earlier request for this market out of date. If the counter stood
  // at 4, this request is 5, and load 4 is discarded wherever it has got to.
  const uint64_t request = counters_->latest[market].fetch_add(1) + 1;
  // Remembers that a first load is still owed. If a click on a period overtakes the first load,
  // that one is dropped and the newer load does the first load's work instead.
  if (initial) pending_initial_[market] = true;
  quorvel::mainframe::WorkerTaskQueue* worker = frame_.state().worker.get();
  if (worker == nullptr) {
    // No worker (a window without services): load here.
    ZndpPoolLoad load;
    load.market = market;
    load.pool_type = pool_type;
    load.request = request;
    load.initial = initial;
    load.ok = owner_.options_.fetch(pool_type, load.pool, 0, &load.error);
    owner_.OnPoolLoaded(load);
    return;
  }
  // The task takes copies of the counters handle and of the fetch function and does not capture
  // the controller, so it touches none of its members from the worker thread.
  worker->Post(
      [worker, counters = counters_, fetch = owner_.options_.fetch, market, pool_type, initial, request] {
        // Skips the fetch for a request overtaken while it waited in the queue. The check after
        // the fetch catches one overtaken while it ran, and OnPoolLoaded one overtaken while its
        // message was under way.
        if (counters->latest[market].load() != request) return;
        auto load = std::make_unique<ZndpPoolLoad>();
        load->market = market;
        load->pool_type = pool_type;
        load->request = request;
        load->initial = initial;
        load->ok = fetch(pool_type, load->pool, 0, &load->error);
        if (counters->latest[market].load() != request) return;
        worker->PostToOwner(kMsgZndpPoolLoaded, std::move(load));
      });
}

void MarketWatchController::OnPoolLoaded(ZndpPoolLoad& load) {
  const int market = load.market;
  if (market < 0 || market >= kZndpMarketCount || load.request != lists_->counters_->latest[market].load())
    return;
  // The pools reload every minute: the log says what an operator acts on,
  // the first load, a failure once, the load that ends it; a routine reload
  // is a diagnostic.
  if (!load.ok) {
    // The stored pool, the rows and the count lines stay as they were.
    spdlog::log(lists_->pool_failing_[market] ? spdlog::level::debug : spdlog::level::warn,
                "盯盘股票池加载失败, type={} error={}", load.pool_type, load.error);
    // Kept until a load succeeds, which is how repeated failures drop to debug level. The return
    // below also leaves pending_initial_ set, so the next success still counts as the first load.
    lists_->pool_failing_[market] = true;
    return;
  }
  spdlog::log(load.initial || lists_->pool_failing_[market] ? spdlog::level::info : spdlog::level::debug,
              "盯盘股票池加载完成, type={} count={}", load.pool_type, load.pool.size());
  lists_->pool_failing_[market] = false;
  // Either this load was the first one or it stands in for a first load that was overtaken or
  // failed.
  const bool initial = load.initial || lists_->pending_initial_[market];
  lists_->pending_initial_[market] = false;
  // Futures are never tagged; HK only from the initial load.
  if (market == kZndpStocks || (market == kZndpHkStocks && initial)) {
    for (auto& record : load.pool) {
      if (record) TagZndpStock(*record);
    }
  }
  // Stocks are stored on every load because the category filters refill from the stored pool; the
  // other markets keep the pool of their first load.
  if (market == kZndpStocks || initial) lists_->stored_pools_[market] = std::move(load.pool);
  // After the move load.pool no longer holds the records, so the reference has to follow them into
  // stored_pools_.
  const ZndpPool& pool = market == kZndpStocks || initial ? lists_->stored_pools_[market] : load.pool;
  // Comes before the lists are filled, so that symbols new to this pool have already been
  // requested and looked up in symbols_.
  lists_->QuotePoolSymbols(pool);
  switch (market) {
    case kZndpStocks:
      FillZndpStocksLists(pool, 0);
      break;
    case kZndpFutures:
      FillZndpFuturesLists(pool, 0);
      break;
    default:
      FillZndpHkLists(pool, 0);
      break;
  }
  detached_->RefillDetachWindows(market, pool);
  // The universe list and the observers are served by the first load only; a reload or a change of
  // period ends here.
  if (!initial) return;
  FillUniverseList(market);
  for (const auto& observer : lists_->pool_observers_) observer(market, lists_->stored_pools_[market]);
}

// Finds the pool's symbols that symbols_ does not know, has them loaded and subscribes to them.
// Each is collected once, even if several records carry it.
void ZndpLists::QuotePoolSymbols(const ZndpPool& pool) {
  std::vector<std::string> missing;
  for (const auto& record : pool) {
    if (!record || record->symbol.empty()) continue;
    if (symbols_ && symbols_->count(record->symbol) > 0) continue;
    if (std::find(missing.begin(), missing.end(), record->symbol) == missing.end())
      missing.push_back(record->symbol);
  }
  if (missing.empty()) return;
  quorvel::strategy::StrategyCore::LoadUniverseInstruments(missing);
  // A new map replaces the old one instead of being changed in place, so anyone still holding the
  // earlier pointer keeps reading a stable map.
  symbols_ = std::make_shared<const std::map<std::string, quorvel::strategy::SymbolDataPtr>>(
      quorvel::strategy::UniverseInstruments());
  // A subscriber given in the options replaces the feed; with neither present the symbols are
  // loaded but not subscribed.
  if (owner_.options_.subscribe) {
    owner_.options_.subscribe(missing);
  } else if (const auto& feed = frame_.state().feed) {
    feed->AddSubscriptions(missing);
  }
}

// Observers are called after first loads only and not for a pool that is already stored, so one
// added late has to read stored_pool itself.
void MarketWatchController::AddPoolObserver(std::function<void(int, const ZndpPool&)> observer) {
  lists_->pool_observers_.push_back(std::move(observer));
}

void MarketWatchController::OnLiveZndpLoaded(quorvel::mainframe::ZndpStocksResult& result) {
  // The user may have picked another strategy while the load ran; its result would then fill the
  // lists with the wrong pool.
  if (result.strategyId != SelectedLiveStrategy()) return;
  for (auto& record : result.stocks) {
    if (record) TagZndpStock(*record);
  }
  FillZndpLiveLists(result.stocks);
}

// Shows one of the two universe panels and hides the other. Turning the mode on empties the lists
// first, so rows from an earlier strategy do not stay visible while the new pool loads.
void ZndpLists::SetLiveMode(bool on) {
  live_pool_mode_ = on;
  if (CControlUI* pool = owner_.Find("lt.universe.panel.pool")) pool->SetVisible(!on);
  if (CControlUI* zndp = owner_.Find("lt.universe.panel.zndp")) zndp->SetVisible(on);
  if (!on) return;
  owner_.FillZndpLiveLists({});
  LoadLivePool();
}

void ZndpLists::LoadLivePool() {
  const int32_t id = SelectedLiveStrategy();
  if (auto* worker = frame_.state().worker.get()) {
    worker->PostLoadZndpStocks(id);
    return;
  }
  // With no worker, the fetch, the tagging and the filling happen right here, in the same order as
  // in OnLiveZndpLoaded.
  ZndpPool pool;
  owner_.options_.fetch("stgyzndp", pool, id, nullptr);
  for (auto& record : pool) {
    if (record) owner_.TagZndpStock(*record);
  }
  owner_.FillZndpLiveLists(pool);
}

// ---------------------------------------------------------------- routes

void MarketWatchController::RegisterRoutes() {
  // The destructor removes this filter again; the two calls have to stay a pair.
  frame_.paint_manager().AddPreMessageFilter(this);
  views_->RegisterViewRoutes();
  news_->RegisterNewsRoutes();

  auto& notify = frame_.notifications();
  auto click = [&notify](const std::string& name, std::function<void()> fn) {
    notify.Register("click", name, [fn = std::move(fn)](TNotifyUI&) { fn(); });
  };
  // The position in this array is the market number given to SwitchZndpMarket and understood by
  // MarketViewSuffix, so entries cannot be reordered on their own.
  static const char* const kMenus[] = {"zndp.menu.stocks.a",   "zndp.menu.stocks.hk",  "zndp.menu.stocks.us",
                                       "zndp.menu.futures.cn", "zndp.menu.futures.hk", "zndp.menu.foreign"};
  for (int index = 0; index < 6; ++index) {
    click(kMenus[index], [this, index] {
      frame_.SwitchZndpMarket(index);
      // Menu positions and list families are numbered differently, hence the mapping. Only A
      // shares and domestic futures are sorted again on a switch; -1 skips the rest.
      const int family = index == 0 ? kZndpStocks : index == 3 ? kZndpFutures : -1;
      if (family >= 0) {
        for (int i = 0; i < 4; ++i) lists_->SortRows(lists_->List(family, i));
      }
    });
  }
  // The position is the filter category: "btn.zndp.all" is 0 and "btn.zndp.rd1" is 5.
  // FillZndpStocksLists accepts 0 to 9 to match.
  static const char* const kFilters[] = {
      "btn.zndp.all", "btn.zndp.index", "btn.zndp.zov", "btn.zndp.hotspot", "btn.zndp.position",
      "btn.zndp.rd1", "btn.zndp.rd2",   "btn.zndp.rd3", "btn.zndp.rd4",     "btn.zndp.rd5"};
  for (int index = 0; index < 10; ++index) {
    click(kFilters[index], [this, index] {
      frame_.state().zndp_category = index;
      FillZndpStocksLists(index);
    });
  }
  for (int market = 0; market < kZndpMarketCount; ++market) {
    for (int period = 0; period < 4; ++period) {
      const std::string name = std::string(kButtonStems[market]) + kPeriodWords[period];
      click(name, [this, name] { SetZndpPoolPeriod(name); });
    }
  }
  for (const char* button : {"btn.zndp.plates.stocks", "btn.zndp.news.stocks", "btn.zndp.universe.stocks",
                             "btn.zndp.universe.futures", "btn.zndp.universe.stocks.hk"}) {
    click(button, [this, name = std::string(button)] { ToggleZndpSidePanel(name); });
  }
  for (const char* button : {"switchbtn.quote", "switchbtn.quote.hk", "switchbtn.quote.foreign"}) {
    click(button, [this, name = std::string(button)] { ToggleQuoteBoard(name); });
  }
  click("btn.zndp.stocks.long", [this] { ShowZndpLongShort(false); });
  click("btn.zndp.stocks.short", [this] { ShowZndpLongShort(true); });
  click("zndp.btn.open.new.window", [this] { OpenZndpDetachWindow(frame_.state().current_zndp_market); });

  std::vector<std::string> selectable;
  for (const auto& pl : lists_->pool_lists_) selectable.push_back(pl->name);
  for (const char* name : {"universe_list.stocks", "universe_list.futures", "universe_list.stocks.hk",
                           "universe_list.foreign"}) {
    selectable.emplace_back(name);
  }
  for (const std::string& name : selectable) {
    notify.Register("itemselect", name, [this, name](TNotifyUI&) { OnZndpListSelected(name); });
  }
}

// Changing the filter starts no load: the lists are refilled from the stored pool. A number
// outside the range leaves the current filter alone.
void MarketWatchController::FillZndpStocksLists(int category) {
  if (category < 0 || category > 9) return;
  lists_->filter_index_ = category;
  FillZndpStocksLists(lists_->stored_pools_[kZndpStocks], category);
}

void MarketWatchController::SetZndpPoolPeriod(const std::string& name) {
  for (int market = 0; market < kZndpMarketCount; ++market) {
    for (int period = 0; period < 4; ++period) {
      // Compares whole names, since the stem "btn.zndp.stocks." is also the beginning of the Hong
      // Kong stem. "btn.zndp.stocks.hk.week" matches only the Hong Kong entry and loads
      // "hkstocks.week".
      if (name != std::string(kButtonStems[market]) + kPeriodWords[period]) continue;
      lists_->period_indices_[market] = period;
      lists_->PostPoolLoad(market, ZndpPoolType(market, period), false);
      return;
    }
  }
}

void MarketWatchController::ToggleZndpSidePanel(const std::string& name) {
  static const std::pair<const char*, const char*> kPanels[] = {
      {"btn.zndp.plates.stocks", "window.rdtc.stocks"},
      {"btn.zndp.news.stocks", "window.jzlj.stocks"},
      {"btn.zndp.universe.stocks", "zndp.universe.stocks"},
      {"btn.zndp.universe.futures", "zndp.universe.futures"},
      {"btn.zndp.universe.stocks.hk", "zndp.universe.stocks.hk"}};
  for (const auto& [button, panel] : kPanels) {
    if (name != button) continue;
    // A panel that cannot be found is passed over, so a button may exist without its panel.
    if (CControlUI* control = Find(panel)) control->SetVisible(!control->IsVisible());
    return;
  }
}

void MarketWatchController::ToggleQuoteBoard(const std::string& name) {
  // Two pages contain a panel called "handicap_info.stocks", so the search starts from the page
  // and not from the whole window.
  static const std::array<std::array<const char*, 3>, 3> kBoards = {{
      {"switchbtn.quote", "zndp.page.stocks", "handicap_info.stocks"},
      {"switchbtn.quote.hk", "zndp.page.stocks.hk", "handicap_info.stocks"},
      {"switchbtn.quote.foreign", "zndp.page.foreign", "handicap_info.foreign"},
  }};
  for (const auto& [button, page, panel] : kBoards) {
    if (name != button) continue;
    if (CControlUI* found = quorvel::mainframe::FindControlByName(Find(page), panel))
      found->SetVisible(!found->IsVisible());
    return;
  }
}

// Both pairs are set on each call, so exactly one side is visible whatever was shown before.
void MarketWatchController::ShowZndpLongShort(bool short_lists) {
  for (const char* name : {"zndp.short1.stocks.cn", "zndp.short2.stocks.cn"}) {
    if (CControlUI* c = Find(name)) c->SetVisible(short_lists);
  }
  for (const char* name : {"zndp.long1.stocks.cn", "zndp.long2.stocks.cn"}) {
    if (CControlUI* c = Find(name)) c->SetVisible(!short_lists);
  }
}

void MarketWatchController::OnZndpMarketSwitched(int market) {
  // These two lists are not filled from a loaded pool, so they are refreshed each time their
  // market is opened.
  if (market == 5) FillForeignList();
  if (market == 4) FillHkFuturesList();
  views_->arrangement_ = ChartArrangement::Grid;
  const auto& state = frame_.state();
  const std::string suffix = MarketViewSuffix(market);
  // The chart follows only if the market has a view and a symbol is selected; otherwise just the
  // setting below is written.
  if (state.current_top_page == 5 && !suffix.empty() && !state.selected_symbol.empty()) {
    ActivateKLineView("klinechartsview." + suffix, state.selected_symbol);
  }
  frame_.WriteSetting(app::kSettingZndpMenu, fmt::format("{}", market), "zndp_menu");
}

void MarketWatchController::OnZndpListSelected(const std::string& list_name) {
  auto* list = dynamic_cast<CListUI*>(Find(list_name));
  if (list == nullptr) return;
  // With no selection, or a row that is not a container, the cast gives null and the handler stops
  // without changing the selected symbol.
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
  if (row == nullptr) return;
  const bool universe = list_name.rfind("universe_list.", 0) == 0;
  // Universe rows have the symbol in their second cell, pool rows in their first.
  CControlUI* cell = row->GetItemAt(universe ? 1 : 0);
  if (cell == nullptr || cell->GetText().empty()) return;
  const std::string symbol = cell->GetText();
  std::string suffix;
  if (universe) {
    suffix = list_name.substr(std::string("universe_list.").size());
  } else {
    // Skips the 12 characters of "window.zndp." and cuts after the next dot, so
    // "window.zndp.list2.stocks" gives "stocks". Whatever follows that dot is kept, including
    // further dots.
    suffix = list_name.substr(list_name.find('.', std::string("window.zndp.").size()) + 1);
  }
  // Stored before the panels are updated, because OnZndpMarketSwitched reads it later to show the
  // same symbol in another market's chart.
  frame_.state().selected_symbol = symbol;
  spdlog::info("盯盘选中品种: {} ({})", symbol, list_name);
  UpdateMarketInfoPanel(symbol, "marketinfomation." + suffix);
  ActivateKLineView("klinechartsview." + suffix, symbol);
  // Plates are looked up for stock lists and the live strategy's lists only; for others the plate
  // panels keep what they showed.
  if (suffix == "stocks" || suffix == "livetrading") ShowPlateLists(symbol);
}

}  // namespace quorvel::market
