// The main window on the wx host under Xvfb, fed by a logged-in quote feed of
// an in-process sandbox through the strategy core: the chart bound to
// sh600519 takes its live ticks, the title clock runs, and "closebtn" ends
// the modal loop with the worker joined.

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "mainframe/main_frame.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/worker/worker_task_queue.h"
#include "quorvel/net/data_feed_client.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "zov/testing/xvfb.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/wx_host.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;

int64_t ExchangeWallMs(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return (static_cast<int64_t>(timegm(&parts)) - 8 * 3600) * 1000;
}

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
    bool saw_tick_on_chart = false;
    std::string first_clock;
    bool clock_advanced = false;
    bool close_clicked = false;
    CMainFrame* frame_ptr = nullptr;

    MainFrameOptions options;
    // Runs on every UI tick, on the UI thread: clicks "closebtn" once both have been seen.
    options.chrome.refresh_connection_indicators = [&] {
      CMainFrame& frame = *frame_ptr;
      CKLineCharts* chart = frame.state().charts.empty() ? nullptr : frame.state().charts.front();
      saw_tick_on_chart = chart != nullptr && !chart->m_bars.empty() && chart->m_lastPrice > 0;
      CControlUI* clock = frame.paint_manager().FindControl("label.titlebar.time");
      if (clock != nullptr) {
        if (first_clock.empty()) first_clock = clock->GetText();
        clock_advanced |= !first_clock.empty() && clock->GetText() != first_clock;
      }
      if (saw_tick_on_chart && clock_advanced && !close_clicked) {
        close_clicked = true;
        CControlUI* button = frame.paint_manager().FindControl("closebtn");
        ASSERT_NE(button, nullptr);
        const RECT& rc = button->GetPos();
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        SendMessage(frame.GetHWND(), WM_MOUSEMOVE, 0, at);
        SendMessage(frame.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(frame.GetHWND(), WM_LBUTTONUP, 0, at);
      }
    };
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
    EXPECT_TRUE(saw_tick_on_chart);
    EXPECT_TRUE(clock_advanced);
    EXPECT_TRUE(close_clicked);
    EXPECT_FALSE(IsWindow(frame->GetHWND()));
    core.SetMainWindow(nullptr);
    feed->Stop();
    core.Stop();
    frame.reset();
    EXPECT_EQ(g_workerTaskQueue, nullptr) << "the teardown joined the worker";
    host.RunUntil([] { return false; }, 50);
    SetCurrentHost(nullptr);
  }
  SetProcessSkin(nullptr);
  quorvel::strategy::StrategyContext::Instance().Start(quorvel::strategy::EngineHandles{},
                                                       quorvel::strategy::StrategyRunParams{}, nullptr);
  wxEntryCleanup();
}

}  // namespace
}  // namespace quorvel::mainframe
