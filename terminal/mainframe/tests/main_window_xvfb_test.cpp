// The main window on the wx host under Xvfb, fed by a logged-in quote feed of
// an in-process sandbox through the strategy core: the chart bound to
// sh600519 takes its live ticks, the title clock runs, a click on a backtest
// strategy's row shows its report from the sandbox data centre, and
// "closebtn" ends the modal loop with the worker joined.

#include <gtest/gtest.h>
#include <wx/wx.h>
#include <zov/time_text.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "backtest_sandbox_support.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/worker/worker_task_queue.h"
#include "mainframe_test_support.h"
#include "net/data_center_client.h"
#include "net/session_token.h"
#include "net/user_context.h"
#include "quorvel/net/data_feed_client.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "zov/testing/xvfb.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/wx_host.h"

namespace quorvel::mainframe {

using quorvel::net::kRunBacktest;

namespace {

using namespace zov::uikit;

int64_t ExchangeWallMs(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return (static_cast<int64_t>(timegm(&parts)) - zov::kExchangeUtcOffsetSeconds) * 1000;
}

// Names the strategy in the user context as a listed backtest.
void ListBacktest(int32_t backtest_id, const std::string& name) {
  auto info = std::make_shared<T_StrategyInfo>();
  info->strategy_id = backtest_id;
  info->run_type = kRunBacktest;
  info->name = name;
  info->init_cash = 1e6;
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  context->strategies[backtest_id] = info;
  context->backtest_strategies = {info};
}

void ClickAt(HWND hwnd, const RECT& rc) {
  const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  SendMessage(hwnd, WM_MOUSEMOVE, 0, at);
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(hwnd, WM_LBUTTONUP, 0, at);
}

struct MenuClick {
  const char* name;
  int (*shown)(const MainFrameState&);
  int page;
};
const MenuClick kMenuClicks[] = {
    {"top.menu.strategy", [](const MainFrameState& s) { return s.current_top_page; }, 6},
    {"strategy.menu.papertrading", [](const MainFrameState& s) { return s.current_strategy_page; }, 2},
    {"strategy.menu.backtest", [](const MainFrameState& s) { return s.current_strategy_page; }, 1}};

// What a user does, one step per UI tick once the chart has a tick and the
// clock runs: the menus, the backtest row, then "closebtn".
struct UserSteps {
  bool saw_tick_on_chart = false;
  std::string first_clock;
  bool clock_advanced = false;
  bool close_clicked = false;
  int backtest_step = 0;  // 1 page shown, 2 row clicked, 3 report seen
  size_t menu_clicks = 0;

  void OnUiTick(CMainFrame& frame) {
    CKLineCharts* chart = frame.state().charts.empty() ? nullptr : frame.state().charts.front();
    saw_tick_on_chart = chart != nullptr && !chart->m_bars.empty() && chart->m_lastPrice > 0;
    CControlUI* clock = frame.paint_manager().FindControl("label.titlebar.time");
    if (clock != nullptr) {
      if (first_clock.empty()) first_clock = clock->GetText();
      clock_advanced |= !first_clock.empty() && clock->GetText() != first_clock;
    }
    if (!saw_tick_on_chart || !clock_advanced) return;
    if (backtest_step == 0) {
      // The menus are clicked like a user would, each once the last one took effect.
      const MenuClick& last = kMenuClicks[menu_clicks > 0 ? menu_clicks - 1 : 0];
      if (menu_clicks > 0 && last.shown(frame.state()) != last.page) return;
      if (menu_clicks == std::size(kMenuClicks)) {
        backtest_step = 1;
        return;
      }
      CControlUI* button = frame.paint_manager().FindControl(kMenuClicks[menu_clicks].name);
      if (button == nullptr || button->GetPos().right <= button->GetPos().left) return;
      ClickAt(frame.GetHWND(), button->GetPos());
      ++menu_clicks;
      return;
    }
    if (backtest_step == 1) {
      // The row of the backtest list, once laid out, is clicked like a user would.
      auto* list = dynamic_cast<CListUI*>(frame.paint_manager().FindControl(kBacktestList));
      CControlUI* row = list != nullptr && list->GetCount() > 0 ? list->GetItemAt(0) : nullptr;
      if (row == nullptr || row->GetPos().right <= row->GetPos().left) return;
      ClickAt(frame.GetHWND(), row->GetPos());
      backtest_step = 2;
      return;
    }
    if (backtest_step == 2) {
      auto* orders = dynamic_cast<CListUI*>(frame.paint_manager().FindControl("list_orders.backtest"));
      if (frame.results().backtest().orders.size() != 5u || orders == nullptr) return;
      backtest_step = 3;
    }
    if (!close_clicked) {
      close_clicked = true;
      CControlUI* button = frame.paint_manager().FindControl("closebtn");
      ASSERT_NE(button, nullptr);
      ClickAt(frame.GetHWND(), button->GetPos());
    }
  }
};

TEST(MainWindowUnderX, ChartTakesLiveTicksAndCloseButtonEndsTheLoop) {
  const char* src = std::getenv("QUORVEL_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";

  // A trading Monday at 10:00 in the sandbox; pushes every 100 ms.
  zov::ManualClock market_clock(ExchangeWallMs(2025, 1, 6, 10, 0));
  auto sandbox_options = sandbox::SandboxOptions::ForTests();
  sandbox_options.clock = &market_clock;
  sandbox::Sandbox world(sandbox_options);
  sandbox::LiveServicesOptions live_options;
  live_options.quote_feed.push_interval_ms = 100;
  sandbox::LiveServices live = sandbox::AddLiveServices(world, live_options);
  ASSERT_TRUE(world.Start().ok());
  CDataCenterClient::Instance()->Connect(world.Address("data_center"));
  quorvel::net::SetSessionToken(world.state().OpenSession(1001));
  const int32_t backtest_id = testing::AddDemoBacktest(world, "演示回测", 5, 20);
  ListBacktest(backtest_id, "演示回测");

  auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
  ASSERT_TRUE(skin.ok());
  SetProcessSkin(*skin);

  int argc = 1;
  char name[] = "mainframe_xvfb_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp());
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  {
    WxHost host;
    SetCurrentHost(&host);
    UserSteps steps;
    CMainFrame* frame_ptr = nullptr;

    MainFrameOptions options;
    // Runs on every UI tick, on the UI thread: clicks "closebtn" once both have been seen.
    options.chrome.refresh_connection_indicators = [&] { steps.OnUiTick(*frame_ptr); };
    auto frame = std::make_unique<CMainFrame>(std::move(options));
    frame_ptr = frame.get();
    ASSERT_TRUE(frame->CreateMainWindow("Quorvel量化交易终端"));
    ASSERT_FALSE(frame->state().charts.empty());
    frame->state().charts.front()->SetSymbolKey("sh600519");

    quorvel::strategy::StrategyCore core;
    core.SetMainWindow(frame->Posters().get());
    ASSERT_TRUE(core.Start(quorvel::strategy::StrategyRunParams{}, nullptr).ok());
    auto feed = std::make_shared<CDataFeedClient>();
    feed->SetServerUrl(world.Address("quote_feed"));
    feed->RegisterSpi(&core);
    feed->SetSubscriptions({"sh600519"});
    feed->Start();
    feed->StartIoThread();
    frame->SetDataFeed(feed);

    // A watchdog ends the loop should the window never close by itself.
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
      for (int waited = 0; waited < 30000 && !finished; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!finished) PostQuitMessage(1);
    });
    frame->ShowModal();
    finished = true;
    watchdog.join();

    EXPECT_TRUE(feed->IsLoggedIn());
    EXPECT_TRUE(steps.saw_tick_on_chart);
    EXPECT_TRUE(steps.clock_advanced);
    EXPECT_TRUE(steps.close_clicked);
    EXPECT_EQ(steps.menu_clicks, std::size(kMenuClicks)) << "the top and strategy menus were clicked";
    EXPECT_EQ(steps.backtest_step, 3) << "the backtest row's click shows its report";
    EXPECT_FALSE(IsWindow(frame->GetHWND()));
    core.SetMainWindow(nullptr);
    feed->Stop();
    core.Stop();
    frame.reset();
    EXPECT_EQ(g_workerTaskQueue, nullptr) << "the teardown joined the worker";
    host.RunUntil([] { return false; }, 50);
    SetCurrentHost(nullptr);
  }
  CDataCenterClient::Instance()->InstallLink(nullptr);
  quorvel::net::ClearSessionToken();
  testing::ResetUserContext();
  SetProcessSkin(nullptr);
  quorvel::strategy::StrategyContext::Instance().Start(quorvel::strategy::EngineHandles{},
                                                       quorvel::strategy::StrategyRunParams{}, nullptr);
  wxEntryCleanup();
}

}  // namespace
}  // namespace quorvel::mainframe
