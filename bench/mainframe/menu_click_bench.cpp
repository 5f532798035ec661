// A click on "top.menu.strategy" through the main window's click chain until
// the strategy page is painted, headless. The page must be the one shown.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench_window.h"
#include "mainframe/clicks/click_chain.h"
#include "mainframe/main_frame.h"
#include "zov/clock.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/skin_resources.h"

namespace {

using namespace zov::uikit;
using namespace quorvel::mainframe;
using Clock = std::chrono::steady_clock;

void BM_TopMenuStrategyClickToPaint(benchmark::State& state) {
  quorvel::bench::HeadlessSkinHost window_host(state);
  if (!window_host.ok()) return;
  zov::ManualClock& clock = window_host.clock;
  HeadlessHost& host = window_host.host;
  const std::string png = (std::filesystem::temp_directory_path() / "quorvel_menu_click_bench.png").string();
  bool answer_ok = true;
  {
    MainFrameOptions options;
    options.clock = &clock;
    CMainFrame frame(std::move(options));
    frame.CreateMainWindow("bench");
    CControlUI* button = frame.paint_manager().FindControl("top.menu.strategy");
    CButtonUI loose;
    loose.SetName("top.menu.strategy");
    host.Pump();
    for (auto _ : state) {
      state.PauseTiming();
      frame.SwitchTopPage(0);
      answer_ok &= RenderToPng(frame.GetHWND(), png).ok();
      state.ResumeTiming();
      TNotifyUI msg;
      msg.sType = DUI_MSGTYPE_CLICK;
      msg.pSender = button != nullptr ? button : &loose;
      frame.clicks().OnClick(msg);
      answer_ok &= RenderToPng(frame.GetHWND(), png).ok();
      answer_ok &= frame.state().current_top_page == 6;
    }
    frame.Close();
    host.Pump();
  }
  std::filesystem::remove(png);
  if (!answer_ok) state.SkipWithError("the strategy page was not shown");
}
BENCHMARK(BM_TopMenuStrategyClickToPaint)->Unit(benchmark::kMillisecond);

}  // namespace
