// The market watch inside the headless main window, fed by an in-process
// sandbox: pools load off the UI thread, fill the lists and their count
// lines, quotes reach the rows, timers sort and reload, commands filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>

#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "formula/time_format.h"
#include "mainframe/dispatch/timer_router.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/testing/mock_strategy_pages.h"
#include "mainframe/ticks/live_tick_handler.h"
#include "mainframe/worker/worker_task_queue.h"
#include "mainframe_test_support.h"
#include "market/announcement_text.h"
#include "market/app_names.h"
#include "market/bar_transforms.h"
#include "market/layout_sections.h"
#include "market/market_information_ui.h"
#include "market/market_palette.h"
#include "market/market_watch_controller.h"
#include "market/news_panel.h"
#include "market/tick_list_rows.h"
#include "market/zndp_detach_window.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/session_token.h"
#include "net/user_context.h"
#include "sandbox/core/grpc_sandbox_service.h"
#include "sandbox/sandbox.h"
#include "strategy/kline_reply.h"
#include "strategy/strategy_core.h"
#include "strategy/window_poster.h"
#include "test_stores.h"
#include "zov/canvas/text_measurer.h"
#include "zov/testing/log_capture.h"
#include "zov/time_text.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/layout_check.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/popup_menu.h"
#include "zov/uikit/vertical_layout_ui.h"
#include "zov/uikit/win_messages.h"

using quorvel::net::CurrentReferenceData;
using quorvel::net::PublishReferenceData;

namespace quorvel::market {
namespace {

using namespace zov::uikit;
using quorvel::mainframe::CMainFrame;
using quorvel::mainframe::MainFrameOptions;

using MemorySettings = quorvel::app::testing::MemorySettingsStore;

class MarketWatchTest : public quorvel::mainframe::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(box_.Start().ok());
    // Signed in as the demo user, as the terminal is after its login: the
    // centres serve pools only to a known session.
    auto user = box_.state().FindUserByLogin("13800138000");
    ASSERT_TRUE(user.has_value());
    quorvel::net::SetSessionToken(box_.state().OpenSession(user->user_id));
    auto client = CDataCenterClient::Instance();
    client->Connect(box_.Address("data_center"));
    LoadReferenceData(*client, clock_);
    settings_.values = {{7, "5"}};  // the market-watch top page
  }
  void TearDown() override {
    frame_.reset();
    host_.Pump();
    CDataCenterClient::Instance()->SetCallTimeout(std::chrono::seconds(10));
    CDataCenterClient::Instance()->InstallLink(nullptr);
    PublishReferenceData(nullptr);
    quorvel::net::ClearSessionToken();
    box_.Stop();
    HeadlessTest::TearDown();
  }
  sandbox::RpcRouter& DataCentreRouter() {
    for (auto* service : box_.Services()) {
      if (service->Name() == "data_center")
        return static_cast<sandbox::GrpcSandboxService*>(service)->router();
    }
    ADD_FAILURE() << "no data centre";
    std::abort();
  }
  // 行情 on sh600000 in a 1366×768 window.
  CMainFrame& OpenMarketPage() {
    settings_.values = {{7, "0"}, {42, "sh600000"}};
    CMainFrame& frame = Open();
    frame.ResizeClient(1366, 768);
    frame.SwitchTopPage(3);
    return frame;
  }

  CMainFrame& Open() {
    MainFrameOptions options;
    options.settings = &settings_;
    options.clock = &clock_;
    if (pages_) options.pages = std::move(pages_);
    options.make_market = [this](CMainFrame& frame) {
      MarketWatchController::Options market_options;
      market_options.fetch = [this](const std::string& type, ZndpPool& pool, int32_t id, std::string* error) {
        {
          std::lock_guard lock(mutex_);
          asked_.push_back(type);
        }
        return CDataCenterClient::Instance()->GetZndpStocks(type, pool, id, error);
      };
      market_options.request_bars = [this](const BarRequest& request) { requests_.push_back(request); };
      market_options.show_menu = [this](HMENU menu, int, int) {
        ++menus_shown_;
        checked_items_.clear();
        for (unsigned id : {2000u, 2001u, 2011u, 2024u, 3002u, 3004u, 3006u, 3009u}) {
          const UINT flags = GetMenuState(menu, id);
          if (flags != kNoMenuItem && (flags & MF_CHECKED) != 0) checked_items_.push_back(id);
        }
        return menu_choice_;
      };
      market_options.backtest_running = [this] { return backtest_running_; };
      if (fetch_news_) market_options.fetch_news = fetch_news_;
      if (session_info_) market_options.session_info = session_info_;
      if (subscribe_) market_options.subscribe = subscribe_;
      auto market = std::make_unique<MarketWatchController>(frame, std::move(market_options));
      market_ = market.get();
      return market;
    };
    frame_ = std::make_unique<CMainFrame>(std::move(options));
    EXPECT_TRUE(frame_->CreateMainWindow("Quorvel量化交易终端")) << frame_->GetBuildError();
    return *frame_;
  }
  std::vector<std::string> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::string Text(const std::string& name) {
    CControlUI* control = frame_->paint_manager().FindControl(name);
    return control == nullptr ? "<missing>" : control->GetText();
  }
  CListUI* List(const std::string& name) {
    return dynamic_cast<CListUI*>(frame_->paint_manager().FindControl(name));
  }
  std::string Cell(const std::string& list_name, int row, int column) {
    auto* r = dynamic_cast<CContainerUI*>(List(list_name)->GetItemAt(row));
    return r == nullptr || r->GetItemAt(column) == nullptr ? "<missing>" : r->GetItemAt(column)->GetText();
  }
  std::vector<std::string> Column(const std::string& list_name, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < List(list_name)->GetCount(); ++i) out.push_back(Cell(list_name, i, column));
    return out;
  }
  void Click(const std::string& name) {
    TNotifyUI msg;
    msg.sType = "click";
    msg.pSender = frame_->paint_manager().FindControl(name);
    ASSERT_NE(msg.pSender, nullptr) << name;
    frame_->Notify(msg);
  }
  bool CountLinesRead(const std::string& market, const std::string& text) {
    for (int n = 1; n <= 4; ++n) {
      if (Text(fmt::format("label.zndp.list{}.{}", n, market)) != text) return false;
    }
    return true;
  }
  void PostTick(const std::string& symbol, float price, double turnover) {
    T_TickData t;
    t.symbol = symbol;
    t.timestamp = 1718000000000 + ++tick_ms_;
    t.price = price;
    t.volume_delta = 100;
    t.pre_close = 10;
    t.turnover = turnover;
    t.outer_volume = 100;
    t.inner_volume = 50;
    frame_->Posters()->Post(quorvel::mainframe::kMsgLiveTick,
                            std::make_unique<quorvel::strategy::Posted<T_TickData>>(t));
  }
  std::vector<std::string> PoolSymbols(const std::string& type) {
    ZndpPool pool;
    EXPECT_TRUE(CDataCenterClient::Instance()->GetZndpStocks(type, pool, 0, nullptr));
    std::vector<std::string> out;
    for (const auto& r : pool) out.push_back(r->symbol);
    return out;
  }

  sandbox::Sandbox box_{sandbox::SandboxOptions::ForTests()};
  MemorySettings settings_;
  std::unique_ptr<CMainFrame> frame_;
  MarketWatchController* market_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> asked_;
  std::vector<BarRequest> requests_;
  unsigned menu_choice_ = 0;  // what the popup menus answer
  int menus_shown_ = 0;
  std::vector<unsigned> checked_items_;  // of the last menu shown
  bool backtest_running_ = false;
  // Replaces the data centre's news call when set.
  std::function<bool(const std::string&, quorvel::mainframe::NewsResult&)> fetch_news_;
  std::function<void(const std::string&, const std::string&, int32_t&, std::map<int32_t, int32_t>&)>
      session_info_;
  std::unique_ptr<quorvel::mainframe::IStrategyPagesController> pages_;
  // Records the quote subscriptions the market watch adds, when set.
  std::function<void(const std::vector<std::string>&)> subscribe_;
  int64_t tick_ms_ = 0;
};

TEST_F(MarketWatchTest, PoolsArriveAfterSetUpAndFillEveryList) {
  zov::testing::LogCapture log;
  CMainFrame& frame = Open();
  // Set-up returned before any pool arrived.
  EXPECT_EQ(List("window.zndp.list1.stocks")->GetCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return CountLinesRead("stocks", "4 / 16 25.00%"); }, 10000));
  ASSERT_TRUE(PumpUntil([&] { return List("universe_list.futures")->GetCount() > 0; }, 10000));
  const std::vector<std::string> pool = PoolSymbols("hs300");
  ASSERT_EQ(pool.size(), 16u);
  EXPECT_EQ(Column("universe_list.stocks", 1), pool);
  std::vector<std::string> numbers;
  for (int n = 1; n <= 16; ++n) numbers.push_back(std::to_string(n));
  EXPECT_EQ(Column("universe_list.stocks", 0), numbers);
  EXPECT_EQ(List("universe_list.foreign")->GetCount(), 6);
  EXPECT_TRUE(log.Contains("外汇盯盘列表加载完成, market=30001 count=6")) << log.text();
  EXPECT_EQ(market_->stored_pool(kZndpStocks).size(), 16u);

  // Quotes reach the rows at the next tick.
  const std::string first = Cell("window.zndp.list1.stocks", 0, 0);
  const std::string second = Cell("window.zndp.list1.stocks", 1, 0);
  PostTick(second, 11.0f, 5e8);
  PostTick(first, 9.0f, 1e6);
  host_.Pump();
  frame.OnUiTick();
  EXPECT_EQ(Cell("window.zndp.list1.stocks", 1, 3).substr(0, 2), "11");
  EXPECT_EQ(Cell("window.zndp.list1.stocks", 1, 4), "10.00");
  EXPECT_EQ(Cell("window.zndp.list1.stocks", 1, 6), "5.00亿");
  EXPECT_EQ(Cell("window.zndp.list1.stocks", 1, 5), "0.50");
  // Forex rows (sorted by symbol: AUDUSD, EURUSD, ...) take each push's price while shown.
  for (CControlUI* shown = List("universe_list.foreign"); shown != nullptr; shown = shown->GetParent())
    shown->SetVisible(true);
  EXPECT_EQ(Cell("universe_list.foreign", 1, 3), "--");
  PostTick("EURUSD", 1.0842f, 0);
  host_.Pump();
  frame.OnUiTick();
  // (no price digits in this test's symbol table: whole numbers)
  EXPECT_EQ(Cell("universe_list.foreign", 1, 3), "1");
  PostTick("EURUSD", 2.2f, 0);
  host_.Pump();
  frame.OnUiTick();
  EXPECT_EQ(Cell("universe_list.foreign", 1, 3), "2");

  // Timer 2: pool lists by turnover, universe lists by change; hidden HK lists untouched.
  const std::vector<std::string> hk_before = Column("window.zndp.list1.stocks.hk", 0);
  frame.timers().Dispatch(quorvel::mainframe::kTimerZndpSort);
  EXPECT_EQ(Cell("window.zndp.list1.stocks", 0, 0), second);
  EXPECT_EQ(Cell("window.zndp.list1.stocks", 1, 0), first);
  EXPECT_EQ(Cell("universe_list.stocks", 0, 1), second);
  EXPECT_EQ(Cell("universe_list.stocks", 15, 1), first);
  EXPECT_EQ(Column("universe_list.stocks", 0), numbers);
  EXPECT_EQ(Column("window.zndp.list1.stocks.hk", 0), hk_before);
  EXPECT_EQ(Text("label.zndp.list1.stocks.amount"), "5.01亿");

  // A filter no pool of the market watch sets.
  Click("btn.zndp.position");
  EXPECT_TRUE(CountLinesRead("stocks", "0 / 16 0.00%"));
  EXPECT_EQ(market_->filter_index(), 4);

  // The week button and the next timer 3 ask for the week pool.
  Click("btn.zndp.stocks.week");
  ASSERT_TRUE(PumpUntil([&] { return Asked().back() == "hs300.week"; }, 10000));
  frame.timers().Dispatch(quorvel::mainframe::kTimerPoolReload);
  ASSERT_TRUE(PumpUntil([&] { return Asked().size() >= 6; }, 10000));
  const auto asked = Asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "hs300.week"), 2);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "futmain"), 2);
  ASSERT_TRUE(PumpUntil([&] { return CountLinesRead("stocks", "4 / 16 25.00%"); }, 10000));

  // The A-share page in the three skins.
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  for (int skin : {app::kThemeBlack, app::kThemeBlue, app::kThemeWhite}) {
    app::SelectThemePalette(skin, app::CurrentThemePalette());
    market_->ApplyZndpPageTheme();
    const std::string path = fmt::format("{}/tests/market_zndp_stocks_skin{}.png", bin, skin);
    ASSERT_TRUE(RenderToPng(frame.GetHWND(), path).ok());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }
  app::SelectThemePalette(app::kThemeBlack, app::CurrentThemePalette());
}

// What each market page lists against the sandbox: futures contracts outside the start-up
// set (bond futures) get names and a quote subscription, the HK-futures page lists the
// symbol table's Hong Kong futures, and forex and HK-futures rows take each push.
TEST_F(MarketWatchTest, EveryMarketPageShowsTheSandboxsContractsWithTheirPrices) {
  // The start-up set: main contracts (bond futures left out), stocks and market products.
  const auto reference = CurrentReferenceData();
  std::vector<std::string> startup = reference->mainInstrumentList;
  for (const auto& [symbol, stock] : reference->stockMap) startup.push_back(symbol);
  for (const auto& [symbol, record] : reference->marketSymbolMap) startup.push_back(symbol);
  quorvel::strategy::StrategyCore::LoadUniverseInstruments(startup);
  const bool already_known = quorvel::strategy::UniverseInstruments().size() > startup.size();
  std::vector<std::string> subscribed;
  subscribe_ = [&](const std::vector<std::string>& symbols) {
    subscribed.insert(subscribed.end(), symbols.begin(), symbols.end());
  };
  CMainFrame& frame = Open();
  ASSERT_TRUE(PumpUntil([&] { return List("universe_list.futures")->GetCount() > 0; }, 10000));

  // The pool's bond futures (the sandbox rolls them with the date: T2703 and TF2703 in
  // December 2026) are the symbols the start-up set lacks.
  std::vector<std::string> bonds;
  for (const std::string& symbol : PoolSymbols("futmain")) {
    const size_t digits = symbol.find_first_of("0123456789");
    const std::string product = symbol.substr(0, digits);
    if (product == "T" || product == "TF") bonds.push_back(symbol);
  }
  ASSERT_EQ(bonds.size(), 2u);
  // (The symbol table is the process's: an earlier test of this program may have added them.)
  if (!already_known) {
    EXPECT_EQ(subscribed, bonds);
  }

  auto find_row = [&](const std::string& symbol) -> CContainerUI* {
    for (int n = 1; n <= 4; ++n) {
      CListUI* list = List(fmt::format("window.zndp.list{}.futures", n));
      for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
        if (row != nullptr && row->GetItemAt(0)->GetText() == symbol) return row;
      }
    }
    return nullptr;
  };
  for (CControlUI* shown = List("window.zndp.list1.futures"); shown != nullptr; shown = shown->GetParent())
    shown->SetVisible(true);
  for (int n = 1; n <= 4; ++n) List(fmt::format("window.zndp.list{}.futures", n))->SetVisible(true);
  for (const std::string& symbol : bonds) {
    SCOPED_TRACE(symbol);
    CContainerUI* row = find_row(symbol);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->GetItemAt(1)->GetText().find("国债"), std::string::npos) << row->GetItemAt(1)->GetText();
    EXPECT_EQ(row->GetItemAt(3)->GetText(), "--");
    PostTick(symbol, 108.5f, 1e6);
    host_.Pump();
    frame.OnUiTick();
    EXPECT_EQ(row->GetItemAt(3)->GetText(), "108.500");  // the contract's 0.005 tick: three digits
  }
  // A reload of the same pool subscribes nothing again.
  frame.timers().Dispatch(quorvel::mainframe::kTimerPoolReload);
  ASSERT_TRUE(PumpUntil(
      [&] {
        const auto asked = Asked();
        return std::count(asked.begin(), asked.end(), "futmain") >= 2;
      },
      10000));
  host_.Pump();
  EXPECT_EQ(subscribed.size(), already_known ? 0u : 2u);

  // The HK-futures page: the sandbox's rolled Hong Kong futures, in symbol order, priced by pushes.
  std::vector<std::string> hk_futures;
  for (const auto& [symbol, record] : reference->marketSymbolMap) {
    if (record.market == 2000) hk_futures.push_back(symbol);
  }
  ASSERT_EQ(hk_futures.size(), 3u);
  frame.SwitchZndpMarket(4);
  EXPECT_EQ(Column("universe_list.futures.hk", 1), hk_futures);
  EXPECT_EQ(Column("universe_list.futures.hk", 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Text("label.zndp.futures.hk"), "香港期货当月合约");
  const int hsi = 1;  // HHI, HSI, MHI
  ASSERT_EQ(hk_futures[hsi].substr(0, 3), "HSI");
  EXPECT_EQ(Cell("universe_list.futures.hk", hsi, 2), "恒指期货");
  for (CControlUI* shown = List("universe_list.futures.hk"); shown != nullptr; shown = shown->GetParent())
    shown->SetVisible(true);
  EXPECT_EQ(Cell("universe_list.futures.hk", hsi, 3), "--");
  PostTick(hk_futures[hsi], 20150.0f, 0);
  host_.Pump();
  frame.OnUiTick();
  EXPECT_EQ(Cell("universe_list.futures.hk", hsi, 3), "20150");

  // Forex: AUDUSD first, in its five digits, moving with each push.
  frame.SwitchZndpMarket(5);
  for (CControlUI* shown = List("universe_list.foreign"); shown != nullptr; shown = shown->GetParent())
    shown->SetVisible(true);
  ASSERT_EQ(Cell("universe_list.foreign", 0, 1), "AUDUSD");
  for (const auto& [price, text] : {std::pair{0.6612f, "0.66120"}, std::pair{0.6618f, "0.66180"}}) {
    PostTick("AUDUSD", price, 0);
    host_.Pump();
    frame.OnUiTick();
    EXPECT_EQ(Cell("universe_list.foreign", 0, 3), text);
  }
}

// Timers 2 and 3 run only while a page showing their lists is shown (or, for timer 3, a
// detached market-watch window is open); the clocks' and watchdogs' timers always run.
TEST_F(MarketWatchTest, ListTimersRunOnlyWhileTheirPagesShow) {
  CMainFrame& frame = Open();
  ASSERT_TRUE(PumpUntil([&] { return List("universe_list.futures")->GetCount() > 0; }, 10000));
  struct Row {
    const char* name;
    int page;
    bool lists;
  };
  const Row rows[] = {{"home", 0, false},        {"news", 1, false},    {"watchlist", 2, true},
                      {"market watch", 5, true}, {"strategy", 6, true}, {"stock selection", 7, false},
                      {"api docs", 8, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    frame.SwitchTopPage(row.page);
    const auto& on = frame.state().timer_on;
    EXPECT_TRUE(on[quorvel::mainframe::kTimerUiTick - 1]);
    EXPECT_EQ(on[quorvel::mainframe::kTimerZndpSort - 1], row.lists);
    EXPECT_EQ(on[quorvel::mainframe::kTimerPoolReload - 1], row.lists);
    EXPECT_TRUE(on[quorvel::mainframe::kTimerWatchdogs - 1]);
  }
  auto futures_loads = [&] {
    const auto asked = Asked();
    return std::count(asked.begin(), asked.end(), "futmain");
  };
  // Back within a period: no extra load; after a missed period: one at once.
  frame.SwitchTopPage(0);
  const auto before = futures_loads();
  clock_.Advance(10'000);
  frame.SwitchTopPage(5);
  host_.Pump();
  EXPECT_EQ(futures_loads(), before);
  frame.SwitchTopPage(0);
  clock_.Advance(61'000);
  frame.SwitchTopPage(5);
  ASSERT_TRUE(PumpUntil([&] { return futures_loads() == before + 1; }, 10000));

  // A detached market-watch window keeps the pools reloading on any page.
  market_->OpenZndpDetachWindow(0);
  ASSERT_TRUE(market_->HasDetachedWindows());
  frame.SwitchTopPage(0);
  EXPECT_FALSE(frame.state().timer_on[quorvel::mainframe::kTimerZndpSort - 1]);
  EXPECT_TRUE(frame.state().timer_on[quorvel::mainframe::kTimerPoolReload - 1]);
  market_->detach_windows()[0]->Close(1);
  ASSERT_TRUE(PumpUntil([&] { return !market_->HasDetachedWindows(); }, 5000));
  frame.SwitchTopPage(1);
  EXPECT_FALSE(frame.state().timer_on[quorvel::mainframe::kTimerPoolReload - 1]);
}

// 行情 opens on the last symbol viewed (kept across runs), else on the first
// of the watchlist; viewing a symbol elsewhere makes it the one kept.
TEST_F(MarketWatchTest, MarketPageOpensOnTheLastViewedSymbolElseTheWatchlistsFirst) {
  struct Row {
    const char* case_name;
    const char* last_viewed;  // key 42, "" for none
    const char* watchlist;    // key 22
    const char* expected;
  };
  const Row rows[] = {
      {"kept from an earlier run", "sz000001",
       R"({"activeGroupIndex":0,"groups":[{"id":"g0","name":"自选","symbols":["sh600519"]}]})", "sz000001"},
      {"new user with a watchlist", "",
       R"({"activeGroupIndex":0,"groups":[{"id":"g0","name":"自选","symbols":["sh600519","sz000001"]}]})",
       "sh600519"},
      // With nothing to show, the first main index rather than a blank chart.
      {"new user, empty watchlist", "", "", "sh000001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.case_name);
    settings_.values = {{7, "0"}};  // 首页 first: nothing viewed yet this run
    if (*row.last_viewed != '\0') settings_.values[42] = row.last_viewed;
    if (*row.watchlist != '\0') settings_.values[22] = row.watchlist;
    requests_.clear();
    CMainFrame& frame = Open();
    frame.SwitchTopPage(3);
    auto* chart = dynamic_cast<CKLineCharts*>(frame.paint_manager().FindControl("stockcharts"));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->m_symbolKey, row.expected);
    EXPECT_EQ(frame.state().selected_symbol, row.expected);
    ASSERT_FALSE(requests_.empty());
    EXPECT_EQ(requests_.back().symbol, row.expected);
    EXPECT_EQ(settings_.values[42], row.expected);
    frame_.reset();
    host_.Pump();
  }

  // A symbol viewed on another page is the one the next run opens on.
  settings_.values = {{7, "0"}};
  CMainFrame& frame = Open();
  frame.SwitchTopPage(5);
  frame.state().selected_symbol = "sh600036";  // as the row click stores it
  market_->ActivateKLineView("klinechartsview.stocks", frame.state().selected_symbol);
  EXPECT_EQ(settings_.values[42], "sh600036");
  frame_.reset();
  host_.Pump();
  settings_.values[7] = "0";
  CMainFrame& again = Open();
  again.SwitchTopPage(3);
  auto* chart = dynamic_cast<CKLineCharts*>(again.paint_manager().FindControl("stockcharts"));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->m_symbolKey, "sh600036");
}

// After another page built its chart views, 行情's chart is the one its bars
// and ticks go to, so it draws them.
TEST_F(MarketWatchTest, MarketPageDrawsItsBarsAfterAnotherPagesCharts) {
  settings_.values = {{7, "0"}};
  CMainFrame& frame = Open();
  frame.SwitchTopPage(5);
  frame.state().selected_symbol = "sh600000";
  market_->ActivateKLineView("klinechartsview.stocks", "sh600000");
  requests_.clear();
  frame.SwitchTopPage(3);
  auto* chart = dynamic_cast<CKLineCharts*>(frame.paint_manager().FindControl("stockcharts"));
  ASSERT_NE(chart, nullptr);
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().symbol, "sh600000");
  EXPECT_EQ(frame.state().charts, std::vector<CKLineCharts*>{chart});
  quorvel::strategy::T_UpdateKLineDataRsp reply;
  reply.symbol = "sh600000";
  reply.ktype = requests_.back().ktype;
  for (int n = 0; n < 50; ++n) {
    quorvel::strategy::ChartBarRecord bar;
    bar.time = 1766970000 + 300 * n;
    bar.open = bar.high = bar.low = bar.close = 9 + 0.01 * n;
    bar.volume = 100;
    reply.bars.push_back(bar);
  }
  market_->OnKLineDataLoaded(reply);
  EXPECT_EQ(chart->m_bars.size(), reply.bars.size());

  // Opening 行情 again keeps bars it has, and asks again for bars it never got.
  frame.SwitchTopPage(5);
  requests_.clear();
  frame.SwitchTopPage(3);
  EXPECT_TRUE(requests_.empty());
  chart->m_bars.clear();
  frame.SwitchTopPage(5);
  requests_.clear();
  frame.SwitchTopPage(3);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_.back().symbol, "sh600000");
}

// 行情's chart has its periods and its dates: each period button over it, and
// the period field of its title, load it at that period; three days of
// 5-minute bars label the day starts under its main pane.
TEST_F(MarketWatchTest, MarketPageChartHasPeriodButtonsAndATimeAxis) {
  CMainFrame& frame = OpenMarketPage();
  auto* chart = dynamic_cast<CKLineCharts*>(frame.paint_manager().FindControl("stockcharts"));
  ASSERT_NE(chart, nullptr);
  CControlUI* toolbar = frame.paint_manager().FindControl("kline.toolbar.market");
  ASSERT_NE(toolbar, nullptr);
  frame.paint_manager().UpdateLayout();
  EXPECT_TRUE(toolbar->IsVisible());
  EXPECT_GE(toolbar->GetPos().Height(), 24);
  EXPECT_LE(toolbar->GetPos().bottom, chart->GetPos().top) << "the buttons sit over the chart";
  EXPECT_TRUE(chart->m_showPeriodButton);
  struct Row {
    const char* button;
    int period;
    const char* ktype;
  };
  const Row rows[] = {{"daybtn", 6, "1d"}, {"min15btn", 2, "15m"}, {"fsbtn", 9, "1m"}, {"min5btn", 1, "5m"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    requests_.clear();
    Click(row.button);
    EXPECT_EQ(chart->m_periodIndex, row.period);
    EXPECT_EQ(chart->m_lineMode, row.period == 9);
    ASSERT_FALSE(requests_.empty());
    EXPECT_EQ(requests_.back().symbol, "sh600000");
    EXPECT_EQ(requests_.back().ktype, row.ktype);
  }
  ASSERT_TRUE(chart->m_onPeriodSelected);
  requests_.clear();
  chart->m_onPeriodSelected(chart, 4);
  EXPECT_EQ(chart->m_periodIndex, 4);
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().ktype, "60m");

  Click("min5btn");
  quorvel::strategy::T_UpdateKLineDataRsp reply;
  reply.symbol = "sh600000";
  reply.ktype = "5m";
  // Three sessions of 48 bars each, 09:35 to 13:30 Shanghai time.
  for (int day = 0; day < 3; ++day) {
    for (int n = 0; n < 48; ++n) {
      quorvel::strategy::ChartBarRecord bar;
      bar.time = 1766970900 + day * 86400 + 300 * n;
      bar.open = bar.high = bar.low = bar.close = 9 + 0.01 * n;
      bar.high += 0.05;
      bar.volume = 100;
      reply.bars.push_back(bar);
    }
  }
  market_->OnKLineDataLoaded(reply);
  ASSERT_EQ(chart->m_bars.size(), reply.bars.size());
  std::vector<quorvel::chart::ChartTextRun> runs;
  chart->m_textRuns = &runs;
  frame.paint_manager().RenderFull();
  chart->m_textRuns = nullptr;
  int dates = 0;
  const float axis = float(chart->m_mainPaneY + chart->m_mainPaneH);
  const float bottom = float(chart->GetPos().bottom);
  for (const auto& run : runs) {
    if (run.text.size() != 10 || run.text[4] != '-' || run.y <= axis) continue;
    EXPECT_LE(run.y + 2, bottom) << run.text << " drawn below the chart, where nobody sees it";
    ++dates;
  }
  EXPECT_GE(dates, 2) << "day starts labelled under the main pane";
}

// The period a trader chose on 行情 stays when the page shows another symbol
// (chosen on another page): the next symbol's bars come at that period.
TEST_F(MarketWatchTest, MarketPageKeepsTheChosenPeriodForTheNextSymbol) {
  CMainFrame& frame = OpenMarketPage();
  auto* chart = dynamic_cast<CKLineCharts*>(frame.paint_manager().FindControl("stockcharts"));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->m_periodIndex, 1) << "the first symbol opens at 5 minutes";
  struct Row {
    const char* button;
    const char* symbol;
    int period;
    const char* ktype;
  };
  const Row rows[] = {
      {"daybtn", "sh600036", 6, "1d"}, {"fsbtn", "sz000001", 9, "1m"}, {"min15btn", "sh600000", 2, "15m"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    Click(row.button);
    frame.SwitchTopPage(5);
    frame.state().selected_symbol = row.symbol;
    requests_.clear();
    frame.SwitchTopPage(3);
    EXPECT_EQ(chart->m_symbolKey, row.symbol);
    EXPECT_EQ(chart->m_periodIndex, row.period);
    EXPECT_EQ(chart->m_lineMode, row.period == 9);
    ASSERT_FALSE(requests_.empty());
    EXPECT_EQ(requests_.back().symbol, row.symbol);
    EXPECT_EQ(requests_.back().ktype, row.ktype);
  }
}

// 行情's chart in the window, as a trader drives it: wheel notches over it
// and Left, then its boxes read the bar under the cross-hair's line (the box
// once read a bar far from the line, at 12.06 over candles near 10.8).
TEST_F(MarketWatchTest, MarketPageCrossHairReadsTheBarUnderItAfterZoom) {
  CMainFrame& frame = OpenMarketPage();
  auto* chart = dynamic_cast<CKLineCharts*>(frame.paint_manager().FindControl("stockcharts"));
  ASSERT_NE(chart, nullptr);
  Click("daybtn");
  quorvel::strategy::T_UpdateKLineDataRsp reply;
  reply.symbol = "sh600000";
  reply.ktype = "1d";
  // 160 days falling from 12.06 to 10.47, one cent a day: every close is its own text.
  for (int n = 0; n < 160; ++n) {
    quorvel::strategy::ChartBarRecord bar;
    bar.time = 1780012800 + 86400 * n;  // midnights from 2026-05-29
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(bar.time);
    gmtime_r(&t, &tm);
    bar.tm_mday = tm.tm_mday;
    bar.tm_mon = tm.tm_mon;
    bar.tm_year = tm.tm_year;
    bar.tm_wday = tm.tm_wday;
    bar.tm_yday = tm.tm_yday;
    bar.open = bar.close = 12.06 - 0.01 * n;
    bar.high = bar.close + 0.05;
    bar.low = bar.close - 0.05;
    bar.volume = 100;
    reply.bars.push_back(bar);
  }
  market_->OnKLineDataLoaded(reply);
  ASSERT_EQ(chart->m_bars.size(), reply.bars.size());
  frame.paint_manager().RenderFull();

  struct Case {
    const char* name;
    int notches;  // wheel steps over the chart
    int delta;    // 120 zooms in, -120 out
  };
  for (const Case& row : {Case{"ThreeIn", 3, 120}, Case{"ThreeOut", 3, -120}}) {
    SCOPED_TRACE(row.name);
    const auto& rc = chart->GetPos();
    const POINT mouse{(rc.left + rc.right) / 2, chart->m_mainPaneY + chart->m_mainPaneH / 3};
    host_.MouseMove(frame.GetHWND(), mouse);
    for (int n = 0; n < row.notches; ++n) {
      clock_.Advance(50);
      host_.Wheel(frame.GetHWND(), mouse, row.delta);
    }
    frame.paint_manager().RenderFull();
    chart->SetFocus();
    clock_.Advance(50);
    host_.KeyDown(frame.GetHWND(), VK_LEFT);
    std::vector<quorvel::chart::ChartTextRun> runs;
    chart->m_textRuns = &runs;
    frame.paint_manager().RenderFull();
    chart->m_textRuns = nullptr;
    ASSERT_TRUE(chart->m_crossFlags & 0x40) << "Left shows the cross-hair";
    const int under = chart->BarIndexAtX(chart->m_crossPoint.x);
    ASSERT_GE(under, chart->m_firstVisible);
    ASSERT_LE(under, chart->m_lastVisible);
    EXPECT_EQ(chart->m_cursorIndex, under) << "cross-hair at x " << chart->m_crossPoint.x;
    const auto& bar = chart->m_bars[static_cast<size_t>(under)];
    auto shown = [&runs](const std::string& text) {
      return std::count_if(runs.begin(), runs.end(), [&](const auto& run) { return run.text == text; });
    };
    const std::string date = zov::FormatCalendar(bar.tm, "%Y%m%d");
    EXPECT_EQ(date.substr(0, 3), "202");
    EXPECT_GE(shown(date), 2) << "the box and the cross-hair's date read the bar's date";
    EXPECT_GE(shown(fmt::format("{:.2f}", bar.close)), 1) << "the box reads the bar's close";
    if (const char* bin = std::getenv("QUORVEL_BINARY_DIR")) {
      const std::string path = fmt::format("{}/tests/market_page_crosshair_{}.png", bin, row.name);
      EXPECT_TRUE(RenderToPng(frame.GetHWND(), path).ok());
    }
    // Esc hides it again for the next case.
    host_.KeyDown(frame.GetHWND(), VK_ESCAPE);
  }
}

TEST_F(MarketWatchTest, SlowReloadNeverHoldsTheWindowAndAFailureKeepsTheRows) {
  CMainFrame& frame = Open();
  ASSERT_TRUE(PumpUntil([&] { return CountLinesRead("stocks", "4 / 16 25.00%"); }, 10000));
  const std::vector<std::string> rows = Column("window.zndp.list1.stocks", 0);
  CDataCenterClient::Instance()->SetCallTimeout(std::chrono::milliseconds(500));
  DataCentreRouter().InjectFault("GetZndpStocks", sandbox::RpcFault{.delay_ms = 2000});
  zov::testing::LogCapture log;
  frame.timers().Dispatch(quorvel::mainframe::kTimerPoolReload);
  // The UI tick and a click run while the reload is out.
  const auto started = std::chrono::steady_clock::now();
  frame.timers().Dispatch(quorvel::mainframe::kTimerUiTick);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
  const bool shown = frame.paint_manager().FindControl("zndp.universe.stocks")->IsVisible();
  Click("btn.zndp.universe.stocks");
  EXPECT_NE(frame.paint_manager().FindControl("zndp.universe.stocks")->IsVisible(), shown);
  ASSERT_TRUE(PumpUntil([&] { return log.Contains("hs300"); }, 10000)) << log.text();
  EXPECT_TRUE(log.Contains("[warning]")) << log.text();
  EXPECT_EQ(Column("window.zndp.list1.stocks", 0), rows);
  EXPECT_TRUE(CountLinesRead("stocks", "4 / 16 25.00%"));
  EXPECT_EQ(market_->stored_pool(kZndpStocks).size(), 16u);
  DataCentreRouter().ClearFaults();
}

// The minute's pool reloads: a routine one is a diagnostic, a failure is
// told once however long it lasts, and the load that ends it is told again.
TEST_F(MarketWatchTest, PoolReloadsLogAFailureOnceAndItsEnd) {
  CMainFrame& frame = Open();
  ASSERT_TRUE(PumpUntil([&] { return CountLinesRead("stocks", "4 / 16 25.00%"); }, 10000));
  auto reload = [&](zov::testing::LogCapture& log, const char* expected) {
    frame.timers().Dispatch(quorvel::mainframe::kTimerPoolReload);
    EXPECT_TRUE(PumpUntil([&] { return log.Contains(expected); }, 10000)) << log.text();
  };
  auto count = [](const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  {
    zov::testing::LogCapture log;
    reload(log, "盯盘股票池加载完成, type=hs300");
    EXPECT_EQ(count(log.text(), "[info] 盯盘股票池加载完成, type=hs300"), 0u) << log.text();
  }
  DataCentreRouter().InjectFault("GetZndpStocks",
                                 sandbox::RpcFault{.status_code = 14, .status_message = "down"});
  {
    zov::testing::LogCapture log;
    reload(log, "盯盘股票池加载失败, type=hs300");
    reload(log, "[debug] 盯盘股票池加载失败, type=hs300");
    EXPECT_EQ(count(log.text(), "[warning] 盯盘股票池加载失败, type=hs300"), 1u) << log.text();
  }
  DataCentreRouter().ClearFaults();
  {
    zov::testing::LogCapture log;
    reload(log, "[info] 盯盘股票池加载完成, type=hs300");
  }
}

TEST_F(MarketWatchTest, ThemeColoursTitlesByTheirWordsAndPanelsByTheirAncestors) {
  CMainFrame& frame = Open();
  auto title_label = [&](const std::string& title) {
    auto* box = dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl(title));
    return dynamic_cast<CLabelUI*>(box->GetItemAt(0));
  };
  title_label("title.zndp.list3")->SetText("启动后主跌");
  title_label("title.zndp.list2")->SetText("二");
  title_label("title.zndp.list4")->SetText("四");
  title_label("title.zndp.list1")->SetText("衰退");
  market_->ApplyZndpPageTheme();
  const MarketPalette c = CurrentMarketColours();
  EXPECT_EQ(title_label("title.zndp.list3")->GetTextColor(), c.rise);  // rising words are tested first
  EXPECT_EQ(title_label("title.zndp.list2")->GetTextColor(), c.rise);
  EXPECT_EQ(title_label("title.zndp.list4")->GetTextColor(), c.fall);
  EXPECT_EQ(title_label("title.zndp.list1")->GetTextColor(), c.fall);

  // The order-book walk: a skin-background ancestor follows, another does not.
  CVerticalLayoutUI outer, middle;
  outer.SetBkColor(0xFF123456);
  middle.SetBkColor(0xFF262626);
  auto* panel = new CVerticalLayoutUI();
  panel->SetName("handicap_info.stocks");
  auto* inside = new CLabelUI();
  panel->Add(inside);
  auto* holder = new CVerticalLayoutUI();
  holder->Add(panel);
  middle.Add(holder);
  outer.SetAutoDestroy(false);
  outer.Add(&middle);
  int inner_calls = 0;
  ApplyHandicapPanelTheme(&outer, 0xFF010203, 0xFF040506, [&](CControlUI* control) {
    ++inner_calls;
    EXPECT_EQ(control, panel);
  });
  EXPECT_EQ(inner_calls, 1);
  EXPECT_EQ(panel->GetBkColor(), 0xFF010203u);
  EXPECT_EQ(middle.GetBkColor(), 0xFF010203u);
  EXPECT_EQ(holder->GetBkColor(), 0u);
  EXPECT_EQ(outer.GetBkColor(), 0xFF123456u);
  outer.Remove(&middle, true);
}

// The live page's pool lists are the pages' layout; the test adds stand-ins.
TEST_F(MarketWatchTest, OnlyThePoolOfTheSelectedLiveStrategyShows) {
  CMainFrame& frame = Open();
  auto* root = dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl("main.root"));
  ASSERT_NE(root, nullptr);
  auto* holder = new CHorizontalLayoutUI();
  root->Add(holder);
  for (int n = 1; n <= 4; ++n) {
    auto* list = new CListUI();
    list->SetName(fmt::format("window.zndp.list{}.livetrading", n));
    holder->Add(list);
  }
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_livetrading_id = 7;
  }
  auto result = [](int32_t id, std::vector<std::string> symbols) {
    auto record = std::make_unique<quorvel::mainframe::ZndpStocksResult>();
    record->strategyId = id;
    for (const auto& symbol : symbols) {
      auto stock = std::make_shared<stZndpStockData>();
      stock->symbol = symbol;
      stock->bullbear = 1;
      stock->diff = 1;
      record->stocks.push_back(stock);
    }
    return record;
  };
  auto& worker = *frame.state().worker;
  // The page's three pool loads are the worker's only tasks before; the next one is the live pool.
  ASSERT_TRUE(PumpUntil([&] { return worker.TasksRun() == 3; }, 10000));
  const uint64_t runs = 3;
  // What the pages' mode option hands the market watch.
  market_->SetLiveUniverseZndpMode(true);  // asks the sandbox for strategy 7's pool: empty
  EXPECT_TRUE(market_->LiveUniverseInZndpMode());
  ASSERT_TRUE(PumpUntil([&] { return worker.TasksRun() > runs; }, 10000));
  host_.Pump();
  // The first strategy's fetch finishes last.
  PostMessage(frame.GetHWND(), quorvel::mainframe::kMsgZndpStocksLoaded, 0,
              result(7, {"sh600519", "sz000001"}));
  PostMessage(frame.GetHWND(), quorvel::mainframe::kMsgZndpStocksLoaded, 0, result(5, {"sh601318"}));
  ASSERT_TRUE(PumpUntil([&] { return List("window.zndp.list3.livetrading")->GetCount() == 2; }, 10000));
  host_.Pump();
  EXPECT_EQ(Column("window.zndp.list3.livetrading", 0), (std::vector<std::string>{"sh600519", "sz000001"}));
  EXPECT_EQ(Text("label.zndp.list3.livetrading"), "<missing>");
  market_->SetLiveUniverseZndpMode(false);
  EXPECT_FALSE(market_->LiveUniverseInZndpMode());
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_livetrading_id = 0;
  }
}

// Charts the test owns, joined to the window's chart list after its own.
class ChartBarsTest : public MarketWatchTest {
 protected:
  void TearDown() override {
    if (frame_) {
      auto& charts = frame_->state().charts;
      for (auto& chart : owned_)
        charts.erase(std::remove(charts.begin(), charts.end(), chart.get()), charts.end());
    }
    quorvel::mainframe::ProcessAdjustMode = 0;
    ExRightsStore().clear();
    MarketWatchTest::TearDown();
  }
  CKLineCharts* AddChart(const std::string& symbol) {
    owned_.push_back(std::make_unique<CKLineCharts>());
    owned_.back()->SetSymbolKey(symbol);
    frame_->state().charts.push_back(owned_.back().get());
    return owned_.back().get();
  }
  std::vector<std::unique_ptr<CKLineCharts>> owned_;
};

TEST_F(ChartBarsTest, RequestsRegisterTheChartAndRememberTheSlotPeriod) {
  CMainFrame& frame = Open();
  frame.state().charts.clear();  // only the test's charts
  std::vector<CKLineCharts*> charts;
  for (int i = 0; i < 7; ++i) charts.push_back(AddChart("sz300750"));
  settings_.values.erase(10);
  market_->LoadChartBars(charts[0], 7);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].ktype, "1d");  // weekly charts are fed daily bars
  EXPECT_TRUE(requests_[0].start_date.empty());
  ASSERT_EQ(market_->chart_keys().count("sz300750.W"), 1u);
  EXPECT_EQ(market_->chart_keys().at("sz300750.W"), std::vector<CKLineCharts*>{charts[0]});
  EXPECT_EQ(frame.state().chart_bindings.at("sz300750.W"), charts[0]);
  EXPECT_EQ(settings_.values[10], "7:7,1,13,2,3,0");

  // A chart past the sixth slot changes period without touching key 10.
  market_->LoadChartBars(charts[6], 9);
  EXPECT_EQ(requests_.back().ktype, "1m");
  EXPECT_TRUE(charts[6]->m_lineMode);
  EXPECT_EQ(settings_.values[10], "7:7,1,13,2,3,0");

  // One key holds every chart under it; re-registering moves a chart.
  market_->LoadChartBars(charts[1], 7);
  EXPECT_EQ(market_->chart_keys().at("sz300750.W").size(), 2u);
  market_->LoadChartBars(charts[0], 6);
  EXPECT_EQ(market_->chart_keys().at("sz300750.W"), std::vector<CKLineCharts*>{charts[1]});
  EXPECT_EQ(frame.state().chart_bindings.at("sz300750.W"), charts[1]);
  market_->RemoveChartsForSymbols(charts);
  EXPECT_TRUE(market_->chart_keys().empty());
  EXPECT_TRUE(frame.state().chart_bindings.empty());
  frame.state().charts.clear();
}

// A chart showing a symbol holds it in the engine's K-line cache, so its bars
// are evicted after those of symbols no one views; closing the chart lets go.
TEST_F(ChartBarsTest, ChartsHoldTheirSymbolsInTheEnginesCache) {
  CMainFrame& frame = Open();
  frame.state().charts.clear();
  quorvel::strategy::KLineCache cache(
      [](const std::string&) -> std::optional<int32_t> { return std::nullopt; });
  auto& context = quorvel::strategy::StrategyContext::Instance();
  context.Start(quorvel::strategy::EngineHandles{nullptr, &cache, nullptr, nullptr}, {}, nullptr);
  CKLineCharts* first = AddChart("sz300750");
  CKLineCharts* second = AddChart("sh600519");
  market_->LoadChartBars(first, 7);
  market_->LoadChartBars(second, 6);
  market_->LoadChartBars(second, 7);  // a new period: the symbol is still held once
  EXPECT_TRUE(cache.SymbolInUse("sz300750"));
  EXPECT_TRUE(cache.SymbolInUse("sh600519"));
  market_->RemoveChartsForSymbols({first});
  EXPECT_FALSE(cache.SymbolInUse("sz300750"));
  EXPECT_TRUE(cache.SymbolInUse("sh600519"));
  market_->RemoveChartsForSymbols({second});
  EXPECT_FALSE(cache.SymbolInUse("sh600519"));
  context.Start(quorvel::strategy::EngineHandles{}, {}, nullptr);
  frame.state().charts.clear();
}

// Bars routed into a chart bring their own sessions and the light analyses, whatever the chart
// showed before.
TEST_F(ChartBarsTest, RoutedBarsCarryTheLightAnalysisFlagAndTheirSessions) {
  session_info_ = [](const std::string& symbol, const std::string& ktype, int32_t& duration,
                     std::map<int32_t, int32_t>& sessions) {
    // Five-minute A-share bars: the morning and afternoon sessions.
    if (symbol.rfind("sh", 0) == 0 && ktype == "5m") {
      duration = 300;
      sessions = {{570, 690}, {780, 900}};
    }
  };
  Open();
  CKLineCharts* chart = AddChart("rb2701");
  chart->SetTradingSessions(60, {{540, 615}, {630, 690}, {810, 900}, {1260, 1380}});
  chart->m_heavyAnalysesOff = false;
  std::vector<KLineBar> bars(3);
  for (size_t i = 0; i < bars.size(); ++i) {
    bars[i].time = 1717407300 + 300 * static_cast<int64_t>(i);
    bars[i].open = bars[i].high = bars[i].low = bars[i].close = 1600 + i;
  }
  market_->ApplyKLineBarsToChart(chart, "sh600519", "5m", bars, 1);
  EXPECT_TRUE(chart->m_heavyAnalysesOff);
  EXPECT_EQ(chart->m_barDurationSec, 300);
  EXPECT_EQ(chart->m_sessionMap, (std::map<int, int>{{570, 690}, {780, 900}}));
  // A series the engine knows no sessions of leaves none behind.
  market_->ApplyKLineBarsToChart(chart, "EURUSD", "5m", bars, 1);
  EXPECT_TRUE(chart->m_sessionMap.empty());
  frame_->state().charts.clear();
}

// The backtest page's range, as the pages answer it.
struct RangePages final : quorvel::mainframe::testing::MockStrategyPages {
  bool refreshing = false;
  bool ReadBacktestKLineRange(std::string& start, std::string& end) override {
    start = "2024-01-02";
    end = "2024/06/28";
    return true;
  }
  bool BacktestBarsRefreshing() override { return refreshing; }
};

TEST_F(ChartBarsTest, AnIdenticalRangedRequestWaitsForItsReplyAtMostThirtySeconds) {
  auto pages = std::make_unique<RangePages>();
  RangePages* range = pages.get();
  pages_ = std::move(pages);
  CMainFrame& frame = Open();
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(1);
  CKLineCharts* chart = AddChart("sh600519");
  market_->LoadChartBars(chart, 6);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].start_date, "20240102");
  EXPECT_EQ(requests_[0].end_date, "20240628");
  const int64_t tag = market_->request_tag(chart);
  EXPECT_GT(tag, 0);
  market_->LoadChartBars(chart, 6);
  EXPECT_EQ(requests_.size(), 1u);  // still outstanding
  range->refreshing = true;
  market_->LoadChartBars(chart, 6);
  EXPECT_EQ(requests_.size(), 2u);  // the query button asks anew
  range->refreshing = false;
  clock_.Advance(30'000);
  market_->LoadChartBars(chart, 6);
  EXPECT_EQ(requests_.size(), 3u);  // a lost reply holds nothing back for ever
  EXPECT_GT(market_->request_tag(chart), tag);
  // The reply frees the key; the chart's tag goes with the chart.
  quorvel::strategy::T_UpdateKLineDataRsp reply;
  reply.market_id = requests_.back().market_id;
  reply.symbol = "sh600519";
  reply.ktype = "1d";
  market_->OnKLineDataLoaded(reply);
  market_->LoadChartBars(chart, 6);
  EXPECT_EQ(requests_.size(), 4u);
  market_->RemoveChartsForSymbols({chart});
  EXPECT_EQ(market_->request_tag(chart), 0);
}

int64_t Midnight(int y, int m, int d) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  return static_cast<int64_t>(timegm(&tm));
}

TEST_F(ChartBarsTest, SandboxExRightsAdjustDayBarsInModeOneAndModeZeroRestoresThem) {
  CMainFrame& frame = Open();
  CKLineCharts* chart = AddChart("sh600519");
  market_->LoadChartBars(chart, 6);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].ktype, "1d");
  EXPECT_EQ(requests_[0].symbol, "sh600519");
  EXPECT_EQ(frame.state().worker->exRightsSeq().load(), 1);  // one ex-rights fetch
  ASSERT_TRUE(PumpUntil([&] { return ExRightsStore().count("sh600519") == 1; }, 10000));

  // Day bars from 2023-06-26 to 2024-06-21, one a day, closing 1600 + n.
  quorvel::strategy::T_UpdateKLineDataRsp reply;
  reply.symbol = "sh600519";
  reply.ktype = "1d";
  for (int64_t t = Midnight(2023, 6, 26); t <= Midnight(2024, 6, 21); t += 86400) {
    quorvel::strategy::ChartBarRecord bar;
    bar.time = t;
    bar.open = bar.high = bar.low = bar.close = 1600 + static_cast<double>(reply.bars.size());
    bar.volume = 1000;
    reply.bars.push_back(bar);
  }
  quorvel::mainframe::ProcessAdjustMode = 1;
  market_->OnKLineDataLoaded(reply);
  ASSERT_EQ(chart->m_bars.size(), reply.bars.size());
  double close_before = 0;
  for (const auto& bar : reply.bars) {
    if (bar.time == Midnight(2024, 6, 18)) close_before = bar.close;
  }
  const double factor = (close_before - 30.876) / close_before;
  for (size_t i = 0; i < reply.bars.size(); ++i) {
    const int64_t t = reply.bars[i].time;
    SCOPED_TRACE(BarDate(t));
    if (t >= Midnight(2023, 6, 30) && t <= Midnight(2024, 6, 18)) {
      EXPECT_NEAR(chart->m_bars[i].close, reply.bars[i].close * factor, 1e-6);
    } else if (t >= Midnight(2024, 6, 19)) {
      EXPECT_DOUBLE_EQ(chart->m_bars[i].close, reply.bars[i].close);
    } else {
      EXPECT_LT(chart->m_bars[i].close, reply.bars[i].close * factor);  // both events
    }
  }
  EXPECT_EQ(chart->m_exRightsRecords.size(), 2u);
  EXPECT_EQ(chart->m_adjustMode, 1);

  quorvel::mainframe::ProcessAdjustMode = 0;
  market_->RefreshAllChartsFromCache();
  for (size_t i = 0; i < reply.bars.size(); ++i)
    EXPECT_DOUBLE_EQ(chart->m_bars[i].close, reply.bars[i].close);
  EXPECT_EQ(chart->m_adjustMode, 0);
}

}  // namespace
}  // namespace quorvel::market

namespace quorvel::market {
namespace {

// The chart views of the market-watch page with empty settings.
class ChartViewsTest : public MarketWatchTest {
 protected:
  std::vector<int> Periods() {
    std::vector<int> periods;
    for (CKLineCharts* chart : frame_->state().charts) periods.push_back(chart->m_periodIndex);
    return periods;
  }
  bool Selected(const std::string& name) {
    auto* option = dynamic_cast<COptionUI*>(frame_->paint_manager().FindControl(name));
    return option != nullptr && option->IsSelected();
  }
  // An option of that name inside the named toolbar (page toolbars share their names).
  bool SelectedIn(const std::string& toolbar, const std::string& name) {
    auto* bar = dynamic_cast<CContainerUI*>(frame_->paint_manager().FindControl(toolbar));
    for (int i = 0; bar != nullptr && i < bar->GetCount(); ++i) {
      auto* option = dynamic_cast<COptionUI*>(bar->GetItemAt(i));
      if (option != nullptr && option->GetName() == name) return option->IsSelected();
    }
    ADD_FAILURE() << name << " not in " << toolbar;
    return false;
  }
};

TEST_F(ChartViewsTest, FirstGridWithEmptySettingsAndSymbolSwitches) {
  CMainFrame& frame = Open();
  auto& state = frame.state();
  EXPECT_EQ(market_->arrangement(), ChartArrangement::Grid);  // the market-watch page was entered
  settings_.values.erase(10);
  market_->ActivateKLineView("klinechartsview.stocks", "sh600519");
  ASSERT_EQ(state.charts.size(), 3u);
  EXPECT_EQ(Periods(), (std::vector<int>{4, 1, 13}));  // 60m left top, 5m left bottom, 30s right
  // Layout 7: one row holding a column of two cells, then the right cell.
  auto* view = dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl("klinechartsview.stocks"));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetCount(), 1);
  EXPECT_EQ(state.charts[0]->GetParent()->GetParent()->GetParent(),
            state.charts[1]->GetParent()->GetParent()->GetParent());
  EXPECT_EQ(state.charts[2]->GetParent()->GetParent(), view->GetItemAt(0));
  for (CKLineCharts* chart : state.charts) {
    EXPECT_EQ(chart->m_symbolName, L"贵州茅台");
    EXPECT_EQ(MarketWatchController::IndicatorState(*chart), (ChartIndicatorState{2, 0x1, 0x5}));
  }
  EXPECT_TRUE(Selected("ibtn.EMA.0"));
  EXPECT_TRUE(Selected("ibtn.MACD.2"));
  EXPECT_FALSE(Selected("ibtn.DK.1"));
  EXPECT_EQ(settings_.values[14], "7:2,1,5;2,1,5;2,1,5");
  EXPECT_EQ(settings_.values[19], "7:12,26,9,14,9,3,3|12,26,9,14,9,3,3|12,26,9,14,9,3,3");
  ASSERT_EQ(requests_.size(), 3u);
  for (const auto& request : requests_) EXPECT_EQ(request.symbol, "sh600519");

  // Another symbol keeps the charts and their periods.
  const std::vector<CKLineCharts*> before = state.charts;
  state.charts[2]->SetPeriod(2);
  market_->LoadChartBars(state.charts[2], 2);
  market_->ActivateKLineView("klinechartsview.stocks", "sz000001");
  EXPECT_EQ(state.charts, before);
  EXPECT_EQ(Periods(), (std::vector<int>{4, 1, 2}));
  EXPECT_EQ(state.selected_symbol, "sz000001");

  // A per-chart button toggles its chart only and saves key 14.
  TNotifyUI msg;
  msg.sType = "click";
  msg.pSender = frame.paint_manager().FindControl("ibtn.MACD.0");
  ASSERT_NE(msg.pSender, nullptr);
  frame.Notify(msg);
  EXPECT_EQ(state.charts[0]->m_subIndicators & 0x4, 0u);
  EXPECT_EQ(state.charts[1]->m_subIndicators & 0x4, 0x4u);
  EXPECT_EQ(settings_.values[14], "7:2,1,1;2,1,5;2,1,5");
  // A button for a chart index past the list does nothing.
  EXPECT_TRUE(market_->OnChartToolbarClick("ibtn.DK.3"));
  EXPECT_EQ(settings_.values[14], "7:2,1,1;2,1,5;2,1,5");

  // Layout 0 keeps chart 0's indicators; layout 9 gives the new charts the defaults.
  market_->RebuildKLineCharts(0);
  ASSERT_EQ(state.charts.size(), 1u);
  EXPECT_EQ(MarketWatchController::IndicatorState(*state.charts[0]).sub_mask, 0x1u);
  market_->RebuildKLineCharts(9);
  ASSERT_EQ(state.charts.size(), 4u);
  EXPECT_EQ(MarketWatchController::IndicatorState(*state.charts[1]).sub_mask, 0x5u);
  EXPECT_EQ(state.split_layout_index, 9);
  EXPECT_EQ(GetLayoutSection(settings_.values[14], 9), "2,1,1;2,1,5;2,1,5;2,1,5");
}

// 10 pixels a code point: captions wider than the buttons' old 44 pixels.
class TenPixelMeasurer final : public zov::canvas::ITextMeasurer {
 public:
  float Advance(const zov::canvas::FontSpec&, std::string_view text) override {
    float n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 10.0f : 0.0f;
    return n;
  }
  zov::canvas::RectF InkBounds(const zov::canvas::FontSpec& font, std::string_view text) override {
    if (text.empty()) return {};
    return {0, -0.8f * font.size_px, Advance(font, text), 0.2f * font.size_px};
  }
  zov::canvas::FontMetrics Metrics(const zov::canvas::FontSpec& font) override {
    return {0.8f * font.size_px, 0.2f * font.size_px, 1.2f * font.size_px};
  }
};

// Each indicator caption gets the width it measures, and a cell narrower
// than its bar shows whole captions only, none cut at the cell's edge.
TEST_F(ChartViewsTest, IndicatorBarsShowWholeMeasuredCaptions) {
  CMainFrame& frame = Open();
  TenPixelMeasurer measurer;
  frame.paint_manager().SetTextMeasurer(&measurer);
  settings_.values.erase(10);
  market_->ActivateKLineView("klinechartsview.stocks", "sh600519");
  for (int width : {1366, 1920}) {
    SCOPED_TRACE(width);
    frame.ResizeClient(width, 1000);
    frame.paint_manager().UpdateLayout();
    ASSERT_FALSE(frame.state().charts.empty());
    for (CKLineCharts* chart : frame.state().charts) {
      auto* cell = dynamic_cast<CContainerUI*>(chart->GetParent());
      ASSERT_NE(cell, nullptr);
      auto* bar = dynamic_cast<CContainerUI*>(cell->GetItemAt(1));
      ASSERT_NE(bar, nullptr);
      EXPECT_LE(bar->GetPos().right, cell->GetPos().right);
      for (int i = 0; i < bar->GetCount(); ++i) {
        CControlUI* item = bar->GetItemAt(i);
        if (!item->IsVisible() || item->GetText().empty()) continue;
        SCOPED_TRACE(item->GetText());
        EXPECT_GE(static_cast<float>(item->GetFixedWidth()), measurer.Advance({}, item->GetText()) + 8);
        const RECT pos = item->GetPos();
        // Shown whole or not at all.
        if (pos.left < bar->GetPos().right) {
          EXPECT_LE(pos.right, bar->GetPos().right);
        }
      }
    }
  }
  frame.paint_manager().SetTextMeasurer(nullptr);
}

TEST_F(ChartViewsTest, SavedSectionsAndPageButtons) {
  settings_.values[14] = "7:3,8209,1;2,1,5";
  settings_.values[10] = "3:5,-1,99";
  CMainFrame& frame = Open();
  auto& state = frame.state();
  state.selected_symbol = "sh600519";
  market_->RebuildKLineCharts(7);
  ASSERT_EQ(state.charts.size(), 3u);
  // The saved states, overlay bits 0x2280 cleared; the third chart takes the defaults.
  EXPECT_EQ(MarketWatchController::IndicatorState(*state.charts[0]), (ChartIndicatorState{3, 17, 1}));
  EXPECT_EQ(MarketWatchController::IndicatorState(*state.charts[2]), (ChartIndicatorState{2, 1, 5}));
  EXPECT_TRUE(Selected("ibtn.DK.0"));
  state.charts.clear();  // as at start-up: the saved sections are read again
  market_->RebuildKLineCharts(3);
  EXPECT_EQ(Periods(), (std::vector<int>{5, 1, 13}));
  // Setting layout 3's sections left layout 7's alone.
  EXPECT_EQ(GetLayoutSection(settings_.values[14], 7), "3,17,1;2,1,5;2,1,5");

  // The page toolbar's sync skipping "btn.EMA" still sets "btn.DC".
  market_->SyncIndicatorButtons(state.charts[2], "btn.EMA");
  EXPECT_FALSE(SelectedIn("indicator_toolbar_stocks", "btn.EMA"));
  EXPECT_TRUE(SelectedIn("indicator_toolbar_stocks", "btn.DC"));
  EXPECT_TRUE(SelectedIn("indicator_toolbar_stocks", "btn.VOL"));
}

// How often the pager controls were updated.
struct UniversePages final : quorvel::mainframe::testing::MockStrategyPages {
  int pager_updates = 0;
  void UpdateMultiSymbolPager() override { ++pager_updates; }
};

// Fills a universe list as the strategy pages do: number, code, name.
void FillUniverseList(CListUI* list, const std::vector<std::string>& codes) {
  ASSERT_NE(list, nullptr);
  for (const std::string& code : codes) {
    auto* row = new CListHBoxElementUI();
    for (const std::string& text : {std::string("1"), code, std::string("name")}) {
      auto* label = new CLabelUI();
      label->SetText(text);
      row->Add(label);
    }
    list->Add(row);
  }
}

TEST_F(ChartViewsTest, PeriodButtonsAndMultiPeriodArrangements) {
  CMainFrame& frame = Open();
  auto& state = frame.state();
  market_->ActivateKLineView("klinechartsview.stocks", "sh600519");
  ASSERT_EQ(state.charts.size(), 3u);
  requests_.clear();
  Click("fsbtn");
  ASSERT_EQ(state.charts.size(), 1u);
  EXPECT_EQ(state.charts[0]->m_periodIndex, 9);
  EXPECT_TRUE(state.charts[0]->m_lineMode);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].ktype, "1m");
  EXPECT_EQ(state.split_layout_index, 0);
  EXPECT_EQ(settings_.values.count(11), 0u);  // not the live page

  // After a multi-period button, another symbol rebuilds that arrangement.
  Click("mzqbtn2");
  EXPECT_EQ(market_->arrangement(), ChartArrangement::Periods120m30m5m);
  ASSERT_EQ(state.charts.size(), 3u);
  state.selected_symbol = "sz000001";  // as the row click stores it
  market_->ActivateKLineView("klinechartsview.stocks", state.selected_symbol);
  ASSERT_EQ(state.charts.size(), 3u);
  EXPECT_EQ(Periods(), (std::vector<int>{5, 3, 1}));
  EXPECT_EQ(state.charts[0]->m_symbolKey, "sz000001");
}

TEST_F(ChartViewsTest, SplitMenuAndPagerOnTheStrategyPages) {
  auto pages = std::make_unique<UniversePages>();
  UniversePages* universe = pages.get();
  std::vector<std::string> codes;
  for (int i = 0; i < 20; ++i) codes.push_back(fmt::format("sh6000{:02}", i));
  pages_ = std::move(pages);
  CMainFrame& frame = Open();
  auto& state = frame.state();
  // The paper and live pages' chart views, split buttons and pagers are the skin's own.
  FillUniverseList(dynamic_cast<CListUI*>(frame.paint_manager().FindControl("universe_list.livetrading")),
                   codes);
  state.current_top_page = 6;
  state.current_strategy_page = 2;
  settings_.values[11] = "7";
  menu_choice_ = 2009;
  Click("btn.pt.split");
  EXPECT_EQ(state.charts.size(), 4u);
  EXPECT_EQ(state.split_layout_index, 9);
  EXPECT_EQ(settings_.values[11], "7");  // the paper page's choice is not stored

  state.current_strategy_page = 3;
  market_->LayoutStrategyKLineCharts(9, 2);
  ASSERT_EQ(state.charts.size(), 9u);
  EXPECT_TRUE(market_->multi_symbol_mode());
  int shown = 0;
  for (CKLineCharts* chart : state.charts) shown += chart->GetParent()->IsVisible() ? 1 : 0;
  EXPECT_EQ(shown, 2);
  const std::vector<CKLineCharts*> page_two = state.charts;
  const int updates = universe->pager_updates;
  Click("btn.livetrading.multisymbol.next");
  EXPECT_EQ(state.charts, page_two);  // the last page: only the controls refresh
  EXPECT_EQ(universe->pager_updates, updates + 1);
  EXPECT_EQ(state.current_chart_page, 2);

  // Period buttons in the pager: 5 minutes keeps the remembered period, 15 minutes sets it.
  state.chart_period_index = 4;
  requests_.clear();
  Click("min5btn");
  EXPECT_EQ(state.chart_period_index, 4);
  for (CKLineCharts* chart : state.charts) EXPECT_EQ(chart->m_periodIndex, 1);
  EXPECT_FALSE(requests_.empty());
  for (const auto& request : requests_) EXPECT_EQ(request.ktype, "5m");
  Click("min15btn");
  EXPECT_EQ(state.chart_period_index, 2);
  EXPECT_EQ(state.charts[8]->m_periodIndex, 2);
}

std::string Triple(const ChartIndicatorState& s) {
  return fmt::format("{},{},{}", s.kline_type, s.overlay_mask, s.sub_mask);
}

TEST_F(ChartViewsTest, TwoChartGridButtonsAndThePageToolbar) {
  CMainFrame& frame = Open();
  auto& state = frame.state();
  state.selected_symbol = "sh600519";
  market_->RebuildKLineCharts(1);
  ASSERT_EQ(state.charts.size(), 2u);
  auto states = [&] {
    return std::vector<std::string>{Triple(MarketWatchController::IndicatorState(*state.charts[0])),
                                    Triple(MarketWatchController::IndicatorState(*state.charts[1]))};
  };
  const std::vector<std::string> before = states();
  const std::string saved = settings_.values[14];
  // A chart past the two, an empty or non-numeric index, an empty code: nothing changes.
  for (const char* name : {"ibtn.MA.2", "ibtn.MA.", "ibtn.MA.x", "ibtn..0"}) {
    SCOPED_TRACE(name);
    market_->OnChartToolbarClick(name);
    EXPECT_EQ(states(), before);
    EXPECT_EQ(settings_.values[14], saved);
  }
  Click("ibtn.MA.0");
  const std::vector<std::string> after = states();
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(GetLayoutSection(settings_.values[14], 1), after[0] + ";" + after[1]);

  // The page toolbar: EMA, then ZOV, leaves the overlay at 0x1.
  state.active_chart_index = 1;
  CKLineCharts* active = frame.GetActiveKLineChart();
  ASSERT_EQ(active, state.charts[1]);
  EXPECT_TRUE(market_->OnPageIndicatorClick("btn.EMA"));
  EXPECT_EQ(MarketWatchController::IndicatorState(*active).overlay_mask, 0u);
  EXPECT_TRUE(market_->OnPageIndicatorClick("btn.ZOV"));
  EXPECT_EQ(MarketWatchController::IndicatorState(*active).overlay_mask, 0x1u);
}

TEST_F(ChartViewsTest, PagerOpensTheSelectedSymbolsPage) {
  auto pages = std::make_unique<UniversePages>();
  UniversePages* universe = pages.get();
  pages_ = std::move(pages);
  CMainFrame& frame = Open();
  auto& state = frame.state();
  CControlUI* caption = frame.paint_manager().FindControl("label.livetrading.multisymbol.page");
  CControlUI* pager = frame.paint_manager().FindControl("livetrading.multisymbol.pager");
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(pager, nullptr);
  EXPECT_FALSE(pager->IsVisible());
  std::vector<std::string> codes;
  for (int i = 0; i < 10; ++i) codes.push_back(fmt::format("sh6000{:02}", i));
  FillUniverseList(dynamic_cast<CListUI*>(frame.paint_manager().FindControl("universe_list.livetrading")),
                   codes);
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(3);
  market_->LayoutStrategyKLineCharts(4, 0);
  EXPECT_EQ(caption->GetText(), "1/3");
  EXPECT_TRUE(pager->IsVisible());
  EXPECT_FALSE(frame.paint_manager().FindControl("btn.livetrading.multisymbol.prev")->IsEnabled());

  // The tenth of ten symbols, four to a page: the third page.
  market_->ActivateKLineView("klinechartsview.livetrading", codes[9]);
  EXPECT_EQ(state.current_chart_page, 2);
  EXPECT_EQ(caption->GetText(), "3/3");
  const std::vector<CKLineCharts*> last_page = state.charts;
  const int updates = universe->pager_updates;
  Click("btn.livetrading.multisymbol.next");
  EXPECT_EQ(state.charts, last_page);
  EXPECT_EQ(universe->pager_updates, updates + 1);
  EXPECT_EQ(caption->GetText(), "3/3");
  EXPECT_FALSE(frame.paint_manager().FindControl("btn.livetrading.multisymbol.next")->IsEnabled());
  EXPECT_TRUE(frame.paint_manager().FindControl("btn.livetrading.multisymbol.prev")->IsEnabled());
  // Leaving the pager hides it again.
  Click("btn.livetrading.multisymbol.exit");
  EXPECT_FALSE(pager->IsVisible());
  EXPECT_EQ(caption->GetText(), "");
}

TEST_F(ChartViewsTest, FiveThreeOneMinuteArrangement) {
  // As start-up builds them for the windows.
  quorvel::strategy::StrategyCore::LoadUniverseInstruments({"sh600519"});
  CMainFrame& frame = Open();
  auto& state = frame.state();
  state.selected_symbol = "sh600519";  // as the row click stores it
  market_->ActivateKLineView("klinechartsview.stocks", state.selected_symbol);
  requests_.clear();
  Click("mzqbtn135");
  ASSERT_EQ(state.charts.size(), 3u);
  std::vector<std::string> ktypes;
  for (const auto& request : requests_) ktypes.push_back(request.ktype);
  EXPECT_EQ(ktypes, (std::vector<std::string>{"5m", "3m", "1m"}));

  // A symbol the reference data does not know: three empty charts.
  requests_.clear();
  state.selected_symbol = "sh999999";
  market_->ActivateKLineView("klinechartsview.stocks", state.selected_symbol);
  ASSERT_EQ(state.charts.size(), 3u);
  for (CKLineCharts* chart : state.charts) EXPECT_TRUE(chart->m_bars.empty());
}

// The live page's close positions as the strategy pages hold them.
struct ClosePositionPages final : quorvel::mainframe::testing::MockStrategyPages {
  std::vector<std::shared_ptr<T_Hold>> today, history;
  bool history_lines = false;
  int marker_refreshes = 0;
  std::vector<std::shared_ptr<T_Hold>> LiveClosePositions(bool earlier) override {
    return earlier ? history : today;
  }
  bool LiveHistoryLinesShown() override { return history_lines; }
  void RefreshBacktestOrderMarkers() override { ++marker_refreshes; }
};

std::shared_ptr<T_Hold> Hold(const std::string& symbol, int32_t openclose) {
  auto hold = std::make_shared<T_Hold>();
  hold->symbol = symbol;
  hold->openclose = openclose;
  hold->buysell = 'S';
  hold->open_time = 1700000000;
  hold->close_time = 1700003600;
  return hold;
}

TEST_F(ChartViewsTest, BacktestChartAndLiveOpenCloseLinks) {
  auto pages = std::make_unique<ClosePositionPages>();
  ClosePositionPages* closes = pages.get();
  pages_ = std::move(pages);
  CMainFrame& frame = Open();
  auto& state = frame.state();
  // The backtest page's view in the skin.
  CControlUI* view = frame.paint_manager().FindControl("klinechartsview.backtest");
  ASSERT_NE(view, nullptr);
  state.current_top_page = 6;
  state.current_strategy_page = 1;

  // A run without tick replay opens its first symbol with nothing awaited.
  market_->OnMarketSymbolChanged("sh600519");
  ASSERT_EQ(state.charts.size(), 1u);
  CKLineCharts* chart = state.charts[0];
  EXPECT_TRUE(chart->GetParent() == view || chart->GetParent()->GetParent() == view);
  EXPECT_EQ(chart->m_symbolKey, "sh600519");
  EXPECT_EQ(chart->m_symbolName, L"贵州茅台");
  EXPECT_EQ(chart->m_periodIndex, 1);
  EXPECT_FALSE(chart->m_ticksOnly);
  EXPECT_EQ(frame.results().backtest_charts().chart_symbol, "sh600519");
  EXPECT_GT(closes->marker_refreshes, 0);
  EXPECT_TRUE(requests_.empty());  // the run's own bars fill it

  // The end-of-run bars fill it.
  std::vector<KLineBar> bars(3);
  for (size_t i = 0; i < bars.size(); ++i) {
    bars[i].time = 1700000000 + 300 * static_cast<int64_t>(i);
    bars[i].open = bars[i].close = bars[i].high = bars[i].low = 10.0 + static_cast<double>(i);
  }
  market_->ApplyStrategyBarsToChart("sh600519", "5m", bars);
  EXPECT_EQ(state.charts, std::vector<CKLineCharts*>{chart});
  EXPECT_EQ(chart->m_bars.size(), 3u);

  // A period change while the run replays ticks: new period, emptied, no request.
  backtest_running_ = true;
  frame.results().backtest_charts().tick_view = true;
  EXPECT_TRUE(market_->OpenBacktestChartAt(4));
  EXPECT_EQ(state.charts, std::vector<CKLineCharts*>{chart});
  EXPECT_EQ(chart->m_periodIndex, 4);
  EXPECT_TRUE(chart->m_ticksOnly);
  EXPECT_TRUE(requests_.empty());
  // Two charts on the view: a period change rebuilds it with one new chart.
  backtest_running_ = false;
  auto* row = new CHorizontalLayoutUI();
  dynamic_cast<CContainerUI*>(view)->Add(row);
  auto* second = new CKLineCharts();
  row->Add(second);
  state.charts.push_back(second);
  EXPECT_TRUE(market_->OpenBacktestChartAt(2));
  ASSERT_EQ(state.charts.size(), 1u);
  EXPECT_EQ(dynamic_cast<CContainerUI*>(view)->GetCount(), 1);
  EXPECT_EQ(state.charts[0]->m_periodIndex, 2);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].ktype, "15m");
  // Off the backtest page the period buttons take other ways.
  state.current_strategy_page = 2;
  EXPECT_FALSE(market_->OpenBacktestChartAt(3));

  // Live page: key 26 "1" without close positions only sets the flag.
  state.current_strategy_page = 3;
  settings_.values[26] = "1";
  market_->RefreshLiveOpenCloseLinks();
  EXPECT_TRUE(state.charts[0]->m_showTrades[0]);
  EXPECT_TRUE(state.charts[0]->m_tradeRecords.empty());
  // An opening record (code 79) is never drawn; the history's come with its toggle.
  settings_.values[26] = "0";
  closes->today = {Hold("sh600519", 'C'), Hold("sh600519", 79), Hold("sz000001", 'C')};
  closes->history = {Hold("sh600519", 'C')};
  market_->RefreshLiveOpenCloseLinks();
  ASSERT_EQ(state.charts[0]->m_tradeRecords.size(), 1u);
  EXPECT_EQ(state.charts[0]->m_tradeRecords[0]->side, 'S');
  EXPECT_FALSE(state.charts[0]->m_showTrades[0]);
  closes->history_lines = true;
  market_->RefreshLiveOpenCloseLinks();
  EXPECT_EQ(state.charts[0]->m_tradeRecords.size(), 2u);
  EXPECT_TRUE(state.charts[0]->m_showTrades[0]);
}

TEST_F(ChartViewsTest, InformationPanelFollowsTheSelectionAndItsTicks) {
  CMainFrame& frame = Open();
  auto* panel =
      dynamic_cast<CMarketInformationUI*>(frame.paint_manager().FindControl("marketinfomation.stocks"));
  ASSERT_NE(panel, nullptr) << "the layout's MarketInformation class";
  auto* worker = frame.state().worker.get();
  ASSERT_NE(worker, nullptr);
  const int64_t finance_before = worker->financeSeq().load();
  market_->UpdateMarketInfoPanel("sh600519", "marketinfomation.stocks");
  EXPECT_EQ(panel->symbol(), "sh600519");
  EXPECT_EQ(panel->name(), "贵州茅台");
  EXPECT_EQ(panel->decimals(), 2);
  EXPECT_EQ(panel->texts().last_price, "0.00");    // no tick yet
  EXPECT_EQ(panel->texts().net_assets, "400.00");  // the stock's finance figures
  EXPECT_EQ(worker->financeSeq().load(), finance_before + 1);

  // A tick of the shown symbol reaches the panel; another symbol's does not.
  T_TickData tick;
  tick.symbol = "sh600519";
  tick.price = 1520;
  tick.pre_close = 1500;
  market_->ApplyQuoteToPanels(tick, quorvel::mainframe::SnapshotFromTick(tick));
  EXPECT_EQ(panel->texts().change, "+20.00");
  tick.symbol = "sz000001";
  tick.price = 10;
  market_->ApplyQuoteToPanels(tick, quorvel::mainframe::SnapshotFromTick(tick));
  EXPECT_EQ(panel->texts().last_price, "1520.00");
  // A missing panel is skipped.
  market_->UpdateMarketInfoPanel("sh600519", "marketinfomation.nowhere");
}

// A detached live-trading window whose news panel is the main window's own.
struct SharedPanelWindow final : quorvel::mainframe::ILiveTradingDetachWindow {
  zov::uikit::CPaintManagerUI* manager = nullptr;
  HWND GetHWND() const override { return nullptr; }
  int32_t StrategyId() const override { return 7; }
  zov::uikit::CPaintManagerUI* PaintManager() override { return manager; }
};

struct DetachWindowPages final : quorvel::mainframe::testing::MockStrategyPages {
  std::vector<quorvel::mainframe::ILiveTradingDetachWindow*> windows;
  std::vector<quorvel::mainframe::ILiveTradingDetachWindow*> LiveTradingDetachWindows() override {
    return windows;
  }
};

TEST_F(ChartViewsTest, NewsCardsFromTheSandboxAndTheEndStates) {
  CMainFrame& frame = Open();
  frame.SwitchTopPage(6);  // the live page shows the panel
  frame.SwitchStrategyPage(3);
  market_->SwitchNewsSymbol("sz300750");
  EXPECT_EQ(frame.state().news_symbol, "sz300750");
  EXPECT_EQ(Text("lt.news.symbol"), "sz300750  宁德时代");
  EXPECT_EQ(Text("lt.news.status"), "加载中...");
  ASSERT_TRUE(PumpUntil([&] { return Text("lt.news.count") != "0 条"; }, 10000));
  EXPECT_EQ(Text("lt.news.count"), "4 条");
  EXPECT_FALSE(frame.paint_manager().FindControl("lt.news.status")->IsVisible());
  auto* list = dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl("lt.news.list"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 8);  // a card and a spacer each
  std::vector<std::string> sources;
  for (int i = 0; i < list->GetCount(); i += 2) {
    auto* card = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetClass(), "NewsCardUI");
    sources.push_back(dynamic_cast<CContainerUI*>(card->GetItemAt(0))->GetItemAt(1)->GetText());
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"东方财富", "交易所", "选股宝", "市场资讯"}));
  // The item without an address has a plain title: no link, no tooltip.
  EXPECT_NE(dynamic_cast<CButtonUI*>(frame.paint_manager().FindControl("lt.news.item.0")), nullptr);
  EXPECT_EQ(dynamic_cast<CButtonUI*>(frame.paint_manager().FindControl("lt.news.item.3")), nullptr);
  EXPECT_TRUE(frame.paint_manager().FindControl("lt.news.item.3")->GetToolTip().empty());

  // Empty and failed loads.
  struct Case {
    bool ok;
    std::string message;
    const char* status;
  } cases[] = {
      {true, "", "暂无该品种资讯"}, {false, "资讯服务不可用", "资讯服务不可用"}, {false, "", "资讯加载失败"}};
  for (const Case& c : cases) {
    quorvel::mainframe::NewsResult result;
    result.ok = c.ok;
    result.symbol = "sz300750";
    result.message = c.message;
    market_->FillNewsList(result);
    EXPECT_EQ(Text("lt.news.status"), c.status);
    EXPECT_TRUE(frame.paint_manager().FindControl("lt.news.status")->IsVisible());
    EXPECT_EQ(Text("lt.news.count"), "0 条");
    EXPECT_EQ(list->GetCount(), 0);
  }
}

TEST_F(ChartViewsTest, EachWindowsNewsLoadSupersedesOnlyItsOwn) {
  std::mutex mutex;
  std::vector<std::string> fetched;
  fetch_news_ = [&](const std::string& symbol, quorvel::mainframe::NewsResult& result) {
    std::lock_guard lock(mutex);
    fetched.push_back(symbol);
    result.items.resize(symbol == "sz300750" ? 2 : 1);
    for (auto& item : result.items) item.title = symbol;
    return true;
  };
  auto pages = std::make_unique<DetachWindowPages>();
  SharedPanelWindow window;
  pages->windows = {&window};
  pages_ = std::move(pages);
  CMainFrame& frame = Open();
  window.manager = &frame.paint_manager();
  auto* worker = frame.state().worker.get();
  ASSERT_NE(worker, nullptr);
  // Hold the worker so that both loads are queued before either runs.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  worker->Post([held] { held.wait(); });
  market_->SwitchNewsSymbol("sh600519");
  market_->SetNewsLoadingState(&window, "sz300750");
  release.set_value();
  ASSERT_TRUE(PumpUntil([&] { return Text("lt.news.count") == "2 条"; }, 10000));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(fetched, (std::vector<std::string>{"sh600519", "sz300750"}));
  }
  EXPECT_EQ(Text("lt.news.symbol"), "sz300750");  // the detached window names the symbol alone

  // A later load of the same window does supersede its earlier one.
  fetched.clear();
  std::promise<void> release_again;
  std::shared_future<void> held_again = release_again.get_future().share();
  worker->Post([held_again] { held_again.wait(); });
  market_->SetNewsLoadingState(&window, "sh600000");
  market_->SetNewsLoadingState(&window, "sz300750");
  release_again.set_value();
  ASSERT_TRUE(PumpUntil([&] { return Text("lt.news.count") == "2 条"; }, 10000));
  std::lock_guard lock(mutex);
  EXPECT_EQ(fetched, (std::vector<std::string>{"sz300750"}));
}

// What a row selection of the window hands over.
void OnSelect(CZndpDetachWindow& window, const std::string& symbol) {
  window.on_symbol_selected(&window, symbol);
}

TEST_F(ChartViewsTest, DetachedWindowsPlaceListSelectAndRelease) {
  CMainFrame& frame = Open();
  ASSERT_TRUE(PumpUntil([&] { return !market_->stored_pool(kZndpStocks).empty(); }, 10000));
  host_.SetMonitorWorkAreas({{0, 0, 1920, 1040}, {1920, 0, 3840, 1040}});
  market_->OpenZndpDetachWindow(0);
  ASSERT_EQ(market_->detach_windows().size(), 1u);
  CZndpDetachWindow* window = market_->detach_windows()[0].get();
  EXPECT_EQ(window->GetTitle(), "量化盯盘 - A股");
  const RECT rect = window->GetWindowRect();
  EXPECT_EQ(rect.left, 1940);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.Width(), 1400);
  EXPECT_EQ(rect.Height(), 900);
  auto* list = dynamic_cast<CListUI*>(window->GetPaintManager().FindControl("universe_list.stocks"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), static_cast<int>(market_->stored_pool(kZndpStocks).size()));
  EXPECT_EQ(window->row_symbols().size(), market_->stored_pool(kZndpStocks).size());

  // Selecting a row names the panel and loads the chart's 5-minute bars.
  const int row =
      static_cast<int>(std::find(window->row_symbols().begin(), window->row_symbols().end(), "sh600519") -
                       window->row_symbols().begin());
  ASSERT_LT(row, list->GetCount());
  requests_.clear();
  list->SelectItem(row);  // the list's "itemselect" reaches the window
  EXPECT_EQ(window->current_symbol(), "sh600519");
  CMarketInformationUI* panel = window->FindMarketInfoPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->name(), "贵州茅台");
  EXPECT_EQ(panel->decimals(), 2);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].ktype, "5m");
  EXPECT_EQ(market_->chart_keys().count("sh600519.5m"), 1u);
  // Its ticks reach the panel.
  T_TickData tick;
  tick.symbol = "sh600519";
  tick.price = 1510;
  tick.pre_close = 1500;
  market_->ApplyQuoteToPanels(tick, quorvel::mainframe::SnapshotFromTick(tick));
  EXPECT_EQ(panel->texts().change, "+10.00");

  // Closing unregisters the chart and leaves the list.
  window->Close(1);
  ASSERT_TRUE(PumpUntil([&] { return market_->detach_windows().empty(); }, 5000));
  EXPECT_EQ(market_->chart_keys().count("sh600519.5m"), 0u);

  // One monitor: centred; the foreign-exchange market: the A-share skin, no rows.
  host_.SetMonitorWorkAreas({{0, 0, 1920, 1040}});
  market_->OpenZndpDetachWindow(5);
  ASSERT_EQ(market_->detach_windows().size(), 1u);
  window = market_->detach_windows()[0].get();
  EXPECT_EQ(window->GetTitle(), "量化盯盘");
  EXPECT_EQ(window->GetSkinFileName(), "windows.zndp.detached.stocks.a.xml");
  EXPECT_TRUE(window->row_symbols().empty());
  EXPECT_EQ(dynamic_cast<CListUI*>(window->GetPaintManager().FindControl("universe_list.stocks"))->GetCount(),
            0);

  // A 3-decimal instrument: 2 decimals in the detached market-watch window,
  // its own 3 in a detached live-trading window (here: the main window's controls).
  OnSelect(*window, "00700");
  EXPECT_EQ(window->FindMarketInfoPanel()->decimals(), 2);
  SharedPanelWindow live;
  live.manager = &frame.paint_manager();
  market_->SetNewsLoadingState(&live, "00700");
  auto* live_panel =
      dynamic_cast<CMarketInformationUI*>(frame.paint_manager().FindControl("marketinfomation.livetrading"));
  ASSERT_NE(live_panel, nullptr);
  EXPECT_EQ(live_panel->symbol(), "00700");
  EXPECT_EQ(live_panel->decimals(), 3);
  EXPECT_EQ(Text("lt.news.symbol"), "00700  腾讯控股");
}

// A reply of `count` five-minute bars of `symbol`.
quorvel::strategy::T_UpdateKLineDataRsp FiveMinuteReply(const std::string& symbol, int count) {
  quorvel::strategy::T_UpdateKLineDataRsp reply;
  reply.symbol = symbol;
  reply.ktype = "5m";
  for (int n = 0; n < count; ++n) {
    quorvel::strategy::ChartBarRecord bar;
    bar.time = 1766970000 + 300 * n;
    bar.open = bar.high = bar.low = bar.close = 1500 + n;
    bar.volume = 100;
    reply.bars.push_back(bar);
  }
  return reply;
}

// The backtest chart's ranged bars answered while the live page shows (the
// chart went with its view): back on the backtest page its new chart asks
// again, and takes the reply.
TEST_F(ChartBarsTest, BacktestChartGetsItsBarsAfterASwitchBackFromAnotherPage) {
  pages_ = std::make_unique<RangePages>();
  CMainFrame& frame = Open();
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(1);
  frame.state().charts.clear();
  CKLineCharts* first = AddChart("sh600519");
  market_->LoadChartBars(first, 1);
  ASSERT_EQ(requests_.size(), 1u);
  const int64_t first_tag = market_->request_tag(first);

  frame.SwitchStrategyPage(3);
  frame.state().charts.clear();
  quorvel::strategy::T_UpdateKLineDataRsp late = FiveMinuteReply("sh600519", 40);
  late.market_id = requests_[0].market_id;
  late.request_seq = first_tag;
  market_->OnKLineDataLoaded(late);
  EXPECT_TRUE(first->m_bars.empty());

  frame.SwitchStrategyPage(1);
  CKLineCharts* second = AddChart("sh600519");
  market_->LoadChartBars(second, 1);
  ASSERT_EQ(requests_.size(), 2u) << "the answered request still held the new chart's back";
  EXPECT_EQ(requests_[1].start_date, "20240102");
  quorvel::strategy::T_UpdateKLineDataRsp reply = FiveMinuteReply("sh600519", 40);
  reply.market_id = requests_[1].market_id;
  reply.request_seq = market_->request_tag(second);
  market_->OnKLineDataLoaded(reply);
  EXPECT_EQ(second->m_bars.size(), 40u);
  frame.state().charts.clear();
}

// A detached live-trading window with a chart of its own.
struct ChartWindow final : quorvel::mainframe::ILiveTradingDetachWindow {
  CKLineCharts chart;
  HWND GetHWND() const override { return nullptr; }
  int32_t StrategyId() const override { return 5005; }
  CKLineCharts* FindKLineChart() const override { return const_cast<CKLineCharts*>(&chart); }
};

// The main window registers none of the detached windows' charts: the bars
// still reach each open one, and a closed one's chart is never touched.
TEST_F(ChartViewsTest, DetachedChartsGetTheirBars) {
  auto pages = std::make_unique<DetachWindowPages>();
  auto live = std::make_unique<ChartWindow>();
  pages->windows = {live.get()};
  DetachWindowPages& shown_pages = *pages;
  pages_ = std::move(pages);
  Open();
  ASSERT_TRUE(PumpUntil([&] { return !market_->stored_pool(kZndpStocks).empty(); }, 10000));

  // 智能盯盘's own window.
  market_->OpenZndpDetachWindow(0);
  ASSERT_EQ(market_->detach_windows().size(), 1u);
  CZndpDetachWindow* window = market_->detach_windows()[0].get();
  OnSelect(*window, "sh600519");
  ASSERT_NE(window->FindChart(), nullptr);
  market_->OnKLineDataLoaded(FiveMinuteReply("sh600519", 40));
  EXPECT_EQ(window->FindChart()->m_bars.size(), 40u);

  // 实盘交易's window.
  market_->SetNewsLoadingState(live.get(), "sz000001");
  EXPECT_EQ(market_->chart_keys().count("sz000001.5m"), 1u);
  market_->OnKLineDataLoaded(FiveMinuteReply("sz000001", 30));
  EXPECT_EQ(live->chart.m_bars.size(), 30u);

  // Closed: the binding goes with the next reply.
  shown_pages.windows.clear();
  live->chart.m_bars.clear();
  market_->OnKLineDataLoaded(FiveMinuteReply("sz000001", 30));
  EXPECT_TRUE(live->chart.m_bars.empty());
  EXPECT_EQ(market_->chart_keys().count("sz000001.5m"), 0u);
  window->Close(1);
  ASSERT_TRUE(PumpUntil([&] { return market_->detach_windows().empty(); }, 5000));
}

TEST_F(ChartViewsTest, WatchlistAddsAndRemovesTheCurrentSymbol) {
  CMainFrame& frame = Open();
  auto& state = frame.state();
  EXPECT_EQ(settings_.values.count(22), 0u);
  state.selected_symbol = "sh600519";
  Click("zndp.watchlist.add.stocks.a");
  EXPECT_EQ(settings_.values[22],
            R"({"activeGroupIndex":0,"groups":[{"id":"g0","name":"Default","symbols":["sh600519"]},)"
            R"({"id":"g1","name":"Group2","symbols":[]}]})");
  settings_.values.erase(22);
  market_->AddWatchlistSymbol("sh600519");  // already there: nothing saved
  EXPECT_EQ(settings_.values.count(22), 0u);
  market_->AddWatchlistSymbol("sz000001");
  settings_.values[22] =
      R"({"activeGroupIndex":0,"groups":[{"id":"g0","name":"D","symbols":["a","b","a"]}]})";
  market_->LoadWatchlistGroups();
  market_->RemoveWatchlistSymbol("a");
  EXPECT_EQ(market_->watchlist().groups[0].symbols, std::vector<std::string>{"b"});
  EXPECT_EQ(settings_.values[22],
            R"({"activeGroupIndex":0,"groups":[{"id":"g0","name":"D","symbols":["b"]}]})");
}

// The window's seam reaches the market watch's own commands: what a click or
// the main window calls through `IMarketWatchController` is never a default.
TEST_F(ChartViewsTest, ClickSeamsRunTheMarketWatchsCommands) {
  quorvel::strategy::StrategyCore::LoadUniverseInstruments({"sh600519"});
  CMainFrame& frame = Open();
  quorvel::mainframe::IMarketWatchController& seam = *frame.state().market;
  ASSERT_TRUE(PumpUntil([&] { return !market_->stored_pool(kZndpStocks).empty(); }, 10000));
  auto visible = [&](const char* name) {
    CControlUI* control = frame.paint_manager().FindControl(name);
    return control != nullptr && control->IsVisible();
  };

  // Watchlist group: a group that does not exist changes nothing.
  seam.SetWatchlistGroup(1);
  EXPECT_EQ(market_->watchlist().active, 1);
  seam.SetWatchlistGroup(2);
  seam.SetWatchlistGroup(-1);
  EXPECT_EQ(market_->watchlist().active, 1);

  // Category 3 (hotspot): only rows with a hotspot rank; 10 is no category.
  seam.FillZndpStocksLists(3);
  EXPECT_EQ(market_->filter_index(), 3);
  size_t ranked = 0;
  for (const auto& record : market_->stored_pool(kZndpStocks)) ranked += record->hotspot_rank > 0 ? 1 : 0;
  size_t rows = 0;
  for (int n = 1; n <= 4; ++n) rows += List(fmt::format("window.zndp.list{}.stocks", n))->GetCount();
  EXPECT_LE(rows, ranked);
  seam.FillZndpStocksLists(10);
  EXPECT_EQ(market_->filter_index(), 3);

  // Side panels, the order book and the long and short lists, each toggled by its own name.
  struct Toggle {
    const char* name;
    const char* panel;
  };
  for (const Toggle& t : {Toggle{"btn.zndp.news.stocks", "window.jzlj.stocks"},
                          Toggle{"btn.zndp.universe.stocks", "zndp.universe.stocks"}}) {
    SCOPED_TRACE(t.name);
    const bool before = visible(t.panel);
    seam.ToggleZndpSidePanel(t.name);
    EXPECT_NE(visible(t.panel), before);
  }
  const bool news = visible("window.jzlj.stocks");
  seam.ToggleZndpSidePanel("btn.zndp.nothing");
  EXPECT_EQ(visible("window.jzlj.stocks"), news);
  const bool book = visible("handicap_info.stocks");
  seam.ToggleQuoteBoard("switchbtn.quote");
  EXPECT_NE(visible("handicap_info.stocks"), book);
  seam.ShowZndpLongShort(true);
  EXPECT_TRUE(visible("zndp.short1.stocks.cn"));
  EXPECT_FALSE(visible("zndp.long1.stocks.cn"));
  seam.ShowZndpLongShort(false);
  EXPECT_FALSE(visible("zndp.short2.stocks.cn"));
  EXPECT_TRUE(visible("zndp.long2.stocks.cn"));

  // A pool period: the market's index and a reload of its pool.
  seam.SetZndpPoolPeriod("btn.zndp.futures.week");
  EXPECT_EQ(market_->period_index(kZndpFutures), 2);
  ASSERT_TRUE(PumpUntil(
      [&] {
        const auto asked = Asked();
        return std::find(asked.begin(), asked.end(), ZndpPoolType(kZndpFutures, 2)) != asked.end();
      },
      10000));
  seam.SetZndpPoolPeriod("btn.zndp.futures.year");
  EXPECT_EQ(market_->period_index(kZndpFutures), 2);

  // Multi-period buttons by name; an unknown name keeps the charts.
  frame.state().selected_symbol = "sh600519";
  market_->ActivateKLineView("klinechartsview.stocks", "sh600519");
  seam.OnMultiPeriodButton("mzqbtn2");
  EXPECT_EQ(market_->arrangement(), ChartArrangement::Periods120m30m5m);
  EXPECT_EQ(Periods(), (std::vector<int>{5, 3, 1}));
  const std::vector<CKLineCharts*> charts = frame.state().charts;
  seam.OnMultiPeriodButton("mzqbtn9");
  EXPECT_EQ(frame.state().charts, charts);

  // A rebuild at a period code: period, binding and a request for its bars.
  requests_.clear();
  seam.RebuildMarketKLineCharts(charts[0], "15m");
  EXPECT_EQ(charts[0]->m_periodIndex, 2);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].ktype, "15m");
  EXPECT_EQ(market_->chart_keys().count("sh600519.15m"), 1u);
  // The chart's own code keeps its period (the time-share chart stays time-share).
  charts[1]->SetPeriod(9);
  seam.RebuildMarketKLineCharts(charts[1], "1m");
  EXPECT_EQ(charts[1]->m_periodIndex, 9);
  EXPECT_TRUE(charts[1]->m_lineMode);
  requests_.clear();
  seam.RebuildMarketKLineCharts(charts[2], "7x");
  seam.RebuildMarketKLineCharts(nullptr, "1m");
  EXPECT_TRUE(requests_.empty());

  // The category buttons store the window's category even with another market shown.
  frame.SwitchZndpMarket(3);
  Click("btn.zndp.rd5");
  EXPECT_EQ(frame.state().zndp_category, 9);
  EXPECT_EQ(market_->filter_index(), 9);
}

TEST_F(ChartViewsTest, IndicatorHostSyncsThePageToolbarAndTheChartsOwnButtons) {
  CMainFrame& frame = Open();
  quorvel::mainframe::IMarketWatchController& seam = *frame.state().market;
  auto& state = frame.state();
  state.selected_symbol = "sh600519";
  market_->RebuildKLineCharts(1);
  ASSERT_EQ(state.charts.size(), 2u);
  // The market-watch page's own indicator toolbar.
  ASSERT_NE(frame.paint_manager().FindControl("indicator_toolbar_stocks"), nullptr);
  // As the indicator manager leaves chart 1: KDJ on, MACD off.
  CKLineCharts* chart = state.charts[1];
  chart->ToggleSubIndicator(0x4);
  chart->ToggleSubIndicator(0x8);
  seam.SyncIndicatorButtons(chart);
  EXPECT_TRUE(SelectedIn("indicator_toolbar_stocks", "btn.KDJ"));
  EXPECT_FALSE(SelectedIn("indicator_toolbar_stocks", "btn.MACD"));
  seam.SyncIndicatorStateAcrossCharts(chart);
  EXPECT_TRUE(Selected("ibtn.KDJ.1"));
  EXPECT_FALSE(Selected("ibtn.MACD.1"));
  EXPECT_TRUE(Selected("ibtn.MACD.0"));  // the other chart's buttons keep theirs
  EXPECT_FALSE(Selected("ibtn.KDJ.0"));
  // A chart outside the list changes nothing.
  CKLineCharts outside;
  outside.ToggleSubIndicator(0x4);
  seam.SyncIndicatorStateAcrossCharts(&outside);
  EXPECT_FALSE(Selected("ibtn.MACD.1"));
  seam.SyncIndicatorButtons(nullptr);
  seam.SyncIndicatorStateAcrossCharts(nullptr);
}

TEST_F(ChartViewsTest, ReplayTicksFollowTheBacktestChartOnlyWhileARunShowsTicks) {
  CMainFrame& frame = Open();
  quorvel::mainframe::IMarketWatchController& seam = *frame.state().market;
  auto& state = frame.state();
  state.current_top_page = 6;
  state.current_strategy_page = 1;
  auto& backtest = frame.results().backtest_charts();
  T_TickData tick;
  tick.symbol = "sh600519";
  tick.timestamp = 1718000000000;
  tick.price = 1520;
  tick.volume = 100;
  tick.bid_price[0] = 1519.9f;
  tick.ask_price[0] = 1520.1f;

  // No run, or a run without tick replay: nothing opens.
  backtest.tick_view = true;
  seam.OnReplayTick(tick);
  backtest_running_ = true;
  backtest.tick_view = false;
  seam.OnReplayTick(tick);
  EXPECT_TRUE(backtest.chart_symbol.empty());

  // The first replayed tick opens the chart at its symbol and draws itself.
  backtest.tick_view = true;
  seam.OnReplayTick(tick);
  ASSERT_EQ(state.charts.size(), 1u);
  CKLineCharts* chart = state.charts[0];
  EXPECT_EQ(backtest.chart_symbol, "sh600519");
  EXPECT_EQ(chart->m_symbolKey, "sh600519");
  ASSERT_EQ(chart->m_bars.size(), 1u);
  EXPECT_DOUBLE_EQ(chart->m_bars.back().close, 1520);
  EXPECT_TRUE(backtest.following_replay);
  // Another symbol's tick is not drawn.
  T_TickData other = tick;
  other.symbol = "sz000001";
  other.price = 12;
  seam.OnReplayTick(other);
  EXPECT_DOUBLE_EQ(chart->m_bars.back().close, 1520);
  // A chart showing another symbol takes the run's back.
  chart->ResetSymbol("sz000001");
  tick.timestamp += 1000;
  tick.price = 1521;
  seam.OnReplayTick(tick);
  EXPECT_EQ(chart->m_symbolKey, "sh600519");
  EXPECT_DOUBLE_EQ(chart->m_bars.back().close, 1521);
}

TEST_F(ChartViewsTest, ANewsResultFillsTheDetachedWindowsShowingItsSymbol) {
  fetch_news_ = [](const std::string&, quorvel::mainframe::NewsResult& result) {
    result.ok = true;
    return true;
  };
  auto pages = std::make_unique<DetachWindowPages>();
  SharedPanelWindow window;
  pages->windows = {&window};
  pages_ = std::move(pages);
  CMainFrame& frame = Open();
  quorvel::mainframe::IMarketWatchController& seam = *frame.state().market;
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(3);
  window.manager = &frame.paint_manager();
  seam.SetNewsLoadingState(&window, "sz300750");
  ASSERT_TRUE(PumpUntil([&] { return Text("lt.news.status") == "暂无该品种资讯"; }, 10000));
  quorvel::mainframe::NewsResult news;
  news.ok = true;
  news.symbol = "sh600519";
  news.items.resize(3);
  for (auto& item : news.items) item.title = "茅台";
  seam.OnNewsLoaded(news);  // no window shows this symbol
  EXPECT_EQ(Text("lt.news.count"), "0 条");
  news.symbol = "sz300750";
  seam.OnNewsLoaded(news);
  EXPECT_EQ(Text("lt.news.count"), "3 条");
  EXPECT_EQ(Text("lt.news.symbol"), "sz300750");
  // A closed window is forgotten.
  seam.ForgetNewsWindow(&window);
  news.items.resize(1);
  seam.OnNewsLoaded(news);
  EXPECT_EQ(Text("lt.news.count"), "3 条");
}

TEST_F(ChartViewsTest, TheWatchlistPanelTakesTheSkinsColours) {
  CMainFrame& frame = Open();
  quorvel::mainframe::IMarketWatchController& seam = *frame.state().market;
  auto find = [&](const char* name) { return frame.paint_manager().FindControl(name); };
  // A tick row as the UI tick writes it on a dark skin.
  auto* ticks = List("list_tick_prices.livetrading");
  ASSERT_NE(ticks, nullptr);
  auto* row = new CListHBoxElementUI();
  for (const char* text : {"09:30:00", "10.00", "300", "-5", "空开"}) {
    auto* label = new CLabelUI();
    label->SetText(text);
    label->SetTextColor(0xFFFFFF54);
    row->Add(label);
  }
  ticks->Add(row);
  auto* panel_child = new CLabelUI();
  panel_child->SetBkColor(0xFF262626);
  dynamic_cast<CContainerUI*>(find("handicap_info"))->Add(panel_child);
  seam.InitWatchlistPanel();
  const MarketPalette c = CurrentMarketColours();
  EXPECT_EQ(find("lt.clock.panel")->GetBkColor(), c.card_background);
  EXPECT_EQ(dynamic_cast<CLabelUI*>(find("label.livetrading.clock.time"))->GetTextColor(), c.accent);
  auto cell = [&](int index) { return dynamic_cast<CLabelUI*>(row->GetItemAt(index))->GetTextColor(); };
  EXPECT_EQ(cell(0), c.secondary_text);
  EXPECT_EQ(cell(2), IsLightSkin(c) ? 0xFFB8860Bu : 0xFFFFFF54u);
  EXPECT_EQ(cell(3), c.fall);
  EXPECT_EQ(cell(4), c.fall);
  EXPECT_EQ(panel_child->GetBkColor(), c.list_background);
  EXPECT_EQ(find("marketinfomation.livetrading")->GetBkColor(), c.window_background);
  EXPECT_EQ(find("watchlist.remove.symbol")->GetBkColor(), c.button_background);
  EXPECT_EQ(find("watchlist.remove.symbol")->GetParent()->GetBkColor(), c.header_background);
}

// A tick row's texts as a user reads them: centred in their cells with room
// between each and the next, in the 260-pixel columns of the paper and live
// pages and the watchlist's wider one.
TEST_F(ChartViewsTest, TickRowsLeaveRoomBetweenTheirTexts) {
  CMainFrame& frame = Open();
  frame.ResizeClient(1366, 768);
  T_TickData tick;
  tick.timestamp = 1766197200000;  // shown as "02:20:00"
  tick.price = 1917.67f;
  tick.pre_close = 1900;
  tick.volume_delta = 5030900;  // a first tick's: the day's volume so far
  tick.type = 7;
  struct Page {
    const char* list;
    int top;
    int strategy;
  } pages[] = {{"list_tick_prices.papertrading", 6, 2},
               {"list_tick_prices.livetrading", 6, 3},
               {"list_tick_prices.watchlist", 2, -1}};
  // A stock's first tick, a forex pair's, whose day volume so far fills the
  // 32-bit delta, and a futures contract's, whose open-interest change is the
  // whole open interest (up, or down after the feed came back lower).
  struct Volume {
    float price;
    int digits;
    int32_t volume;
    int32_t interest = -1234;
  } volumes[] = {{1917.67f, 2, 5030900},
                 {1.06945f, 5, 2147483647},
                 {3512, 0, 1234567, 1234567},
                 {3512, 0, 1234567, -2147483647 - 1}};
  auto& manager = frame.paint_manager();
  for (const Page& page : pages) {
    for (const Volume& v : volumes) {
      SCOPED_TRACE(std::string(page.list) + " " + std::to_string(v.volume) + " " +
                   std::to_string(v.interest));
      frame.SwitchTopPage(page.top);
      if (page.strategy >= 0) frame.SwitchStrategyPage(page.strategy);
      CListUI* list = List(page.list);
      ASSERT_NE(list, nullptr);
      tick.price = v.price;
      tick.volume_delta = v.volume;
      tick.position_delta = v.interest;
      AppendTickListRow(list, tick, v.digits);
      manager.UpdateLayout();
      auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCount() - 1));
      ASSERT_NE(row, nullptr);
      ASSERT_EQ(row->GetCount(), 5);
      float previous_right = -1;
      std::string previous;
      for (int cell = 0; cell < row->GetCount(); ++cell) {
        auto* label = dynamic_cast<CLabelUI*>(row->GetItemAt(cell));
        ASSERT_NE(label, nullptr);
        const RECT rc = label->GetPos();
        const float width = manager.Measurer().Advance(manager.GetFont(label->GetFont()), label->GetText());
        const float left = static_cast<float>(rc.left) + (static_cast<float>(rc.Width()) - width) / 2;
        EXPECT_GE(left, static_cast<float>(rc.left)) << label->GetText() << " is wider than its cell";
        if (previous_right >= 0) {
          EXPECT_GE(left - previous_right, 6.0f)
              << "\"" << previous << "\" runs into \"" << label->GetText() << "\"";
        }
        previous_right = left + width;
        previous = label->GetText();
      }
    }
  }
}

// A live tick list holding its thirty rows under the book shows the newest
// that fit whole: none lies outside the list, none is cut, none is stale.
TEST_F(ChartViewsTest, AFullTickListKeepsItsRowsInsideTheList) {
  CMainFrame& frame = Open();
  auto& manager = frame.paint_manager();
  T_TickData tick;
  tick.price = 3048.14f;
  tick.pre_close = 3036.71f;
  tick.volume_delta = 12292;
  tick.type = 7;
  for (const auto& [width, height] : {std::pair{1366, 768}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    frame.ResizeClient(width, height);
    frame.SwitchTopPage(6);
    frame.SwitchStrategyPage(3);
    CListUI* list = List("list_tick_prices.livetrading");
    ASSERT_NE(list, nullptr);
    list->RemoveAll();
    for (int i = 0; i < kTickListRows + 5; ++i) {
      tick.timestamp = 1766197200000 + i * 3000;
      AppendTickListRow(list, tick, 2);
    }
    EXPECT_EQ(list->GetCount(), kTickListRows);
    manager.UpdateLayout();
    // The newest trade is the last row in view, whole.
    const RECT body = list->GetList()->GetPos();
    CControlUI* newest = list->GetItemAt(list->GetCount() - 1);
    ASSERT_TRUE(newest->IsVisible());
    EXPECT_GE(newest->GetPos().top, body.top);
    EXPECT_LE(newest->GetPos().bottom, body.bottom);
    EXPECT_EQ(dynamic_cast<CContainerUI*>(newest)->GetItemAt(0)->GetText(),
              formula_engine::FormatUtcClockTime(tick.timestamp / 1000));
    for (const zov::uikit::LayoutProblem& p : zov::uikit::CheckLayout(zov::uikit::DumpControls(manager))) {
      if (p.what.find("list_tick_prices.livetrading") != std::string::npos) ADD_FAILURE() << p.what;
    }
  }
}

TEST_F(ChartViewsTest, StockLinkTextReadsTheNamedPanels) {
  CMainFrame& frame = Open();
  quorvel::mainframe::IMarketWatchController& seam = *frame.state().market;
  auto* plates = new CVerticalLayoutUI();
  plates->SetName("test.plates");
  auto* line = new CLabelUI();
  line->SetText("白酒板块走强,龙头领涨!");
  plates->Add(line);
  dynamic_cast<CContainerUI*>(frame.paint_manager().FindControl("klinechartsview.stocks")->GetParent())
      ->Add(plates);
  const std::vector<std::string> pieces = seam.ApplyStockLinkText("test.plates", "test.missing");
  EXPECT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces, CollectSentencesUnder({plates}));
}

std::vector<std::string> ChartTriples(const std::vector<CKLineCharts*>& charts) {
  std::vector<std::string> out;
  for (CKLineCharts* chart : charts) out.push_back(Triple(MarketWatchController::IndicatorState(*chart)));
  return out;
}

// Key 14 keeps a section per layout: layouts 1 and 11 are written apart and
// each reads its own back when the window starts again.
TEST_F(ChartViewsTest, KeyFourteenReadsLayoutsOneAndElevenBack) {
  CMainFrame& frame = Open();
  auto& state = frame.state();
  state.selected_symbol = "sh600519";
  market_->RebuildKLineCharts(1);
  ASSERT_EQ(state.charts.size(), 2u);
  Click("ibtn.MACD.0");
  Click("ibtn.KDJ.1");
  const std::vector<std::string> one = ChartTriples(state.charts);
  market_->RebuildKLineCharts(11);
  ASSERT_EQ(state.charts.size(), 4u);
  Click("ibtn.RSI.3");
  Click("ibtn.BOLL.2");
  const std::vector<std::string> eleven = ChartTriples(state.charts);
  EXPECT_EQ(GetLayoutSection(settings_.values[14], 1), fmt::format("{};{}", one[0], one[1]));
  EXPECT_EQ(GetLayoutSection(settings_.values[14], 11),
            fmt::format("{};{};{};{}", eleven[0], eleven[1], eleven[2], eleven[3]));

  struct Case {
    int layout;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{1, one}, Case{11, eleven}, Case{1, one}}) {
    SCOPED_TRACE(c.layout);
    state.charts.clear();  // as at start-up: the sections are read again
    market_->RebuildKLineCharts(c.layout);
    EXPECT_EQ(ChartTriples(state.charts), c.expected);
  }
}

// The page toolbar's DK button stores the window's K-line type, and the next
// single-chart fall-back rebuild (the research page has no grid) draws DK.
TEST_F(ChartViewsTest, DkButtonAndTheResearchPagesFallBackRebuild) {
  quorvel::strategy::StrategyCore::LoadUniverseInstruments({"sh600519"});
  CMainFrame& frame = Open();
  auto& state = frame.state();
  auto* stocks = frame.paint_manager().FindControl("klinechartsview.stocks");
  auto* view = new CVerticalLayoutUI();
  view->SetName("klinechartsview.research");
  dynamic_cast<CContainerUI*>(stocks->GetParent())->Add(view);
  state.current_top_page = 6;
  state.current_strategy_page = 0;
  state.selected_symbol = "sh600519";
  requests_.clear();
  Click("min15btn");
  ASSERT_EQ(state.charts.size(), 1u);
  CKLineCharts* first = state.charts[0];
  EXPECT_EQ(first->GetParent()->GetParent(), view);
  EXPECT_EQ(first->m_periodIndex, 2);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].ktype, "15m");
  const int plain = first->m_kLineType;

  // The research page's toolbar button, as the pages lay it out.
  auto* dk_button = new CButtonUI();
  dk_button->SetName("btn.DK");
  dynamic_cast<CContainerUI*>(stocks->GetParent())->Add(dk_button);
  Click("btn.DK");
  EXPECT_NE(first->m_kLineType, plain);
  EXPECT_EQ(state.kline_type, first->m_kLineType);
  const int dk = state.kline_type;
  Click("min5btn");
  ASSERT_EQ(state.charts.size(), 1u);
  EXPECT_EQ(state.charts[0]->GetParent()->GetParent(), view);
  EXPECT_EQ(state.charts[0]->m_periodIndex, 1);
  EXPECT_EQ(state.charts[0]->m_kLineType, dk);
}

// The split menu opens while the paper or live page is the current strategy
// page, whatever top page shows, and on the grid pages; key 11 keeps the
// choice only with the live page current. The page-size menu checks nothing
// while no pager runs, and its choice opens the selected symbol's page.
TEST_F(ChartViewsTest, LayoutMenusAndKeyEleven) {
  auto pages = std::make_unique<UniversePages>();
  pages_ = std::move(pages);
  CMainFrame& frame = Open();
  auto& state = frame.state();
  state.selected_symbol = "sh600519";
  struct Case {
    const char* what;
    int top_page, strategy_page;
    bool opens;
    const char* stored;  // key 11 afterwards; null: not written
    int layout_after;    // the split layout index afterwards
  };
  const Case cases[] = {
      {"market watch, backtest current", 5, 1, true, nullptr, 1},
      {"market watch, live current", 5, 3, true, "1", 1},
      {"home, live current: the rebuild ignores it", 0, 3, true, "11", 1},
      {"home, backtest current", 0, 1, false, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.values.erase(11);
    state.current_top_page = c.top_page;
    state.current_strategy_page = c.strategy_page;
    menu_choice_ = c.top_page == 0 ? 2011 : 2001;
    const int shown = menus_shown_;
    Click("btn.livetrading.split");
    EXPECT_EQ(menus_shown_, shown + (c.opens ? 1 : 0));
    if (c.stored == nullptr) {
      EXPECT_EQ(settings_.values.count(11), 0u);
    } else {
      EXPECT_EQ(settings_.values[11], c.stored);
    }
    EXPECT_EQ(state.split_layout_index, c.layout_after);
  }
  // The current layout carries the check mark.
  state.current_top_page = 5;
  menu_choice_ = 0;  // dismissed: nothing changes
  Click("btn.livetrading.split");
  EXPECT_EQ(checked_items_, std::vector<unsigned>{2001});
  EXPECT_EQ(state.split_layout_index, 1);

  // The page-size menu: offered on the paper and live pages only, no check while no pager runs.
  std::vector<std::string> codes;
  for (int i = 0; i < 10; ++i) codes.push_back(fmt::format("sh6000{:02}", i));
  FillUniverseList(List("universe_list.livetrading"), codes);
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(3);
  state.charts_per_page = 9;
  state.selected_symbol = codes[9];
  menu_choice_ = 3004;
  const int shown = menus_shown_;
  Click("btn.livetrading.multisymbol");
  EXPECT_EQ(menus_shown_, shown + 1);
  EXPECT_TRUE(checked_items_.empty());
  EXPECT_TRUE(market_->multi_symbol_mode());
  EXPECT_EQ(state.current_chart_page, 2);
  EXPECT_EQ(Text("label.livetrading.multisymbol.page"), "3/3");
  // Now the pager runs: its size is checked.
  menu_choice_ = 0;
  Click("btn.livetrading.multisymbol");
  EXPECT_EQ(checked_items_, std::vector<unsigned>{3004});
  state.current_strategy_page = 1;
  Click("btn.livetrading.multisymbol");
  EXPECT_EQ(menus_shown_, shown + 2);
}
}  // namespace
}  // namespace quorvel::market
