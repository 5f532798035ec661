// The real program under Xvfb against a sandbox on its fixed ports, logged
// in as the shell's program tests do, on the market-watch page (settings
// key 7 "8", restored as the market watch): the sandbox's pools fill the
// A-share lists and moving prices change them; with the pool call delayed
// the window shows, and its clock runs, first. Clicked through the X server
// (xdotool): a picked stock fills the information panel and its three charts,
// goes to the watchlist and out of it, and "新窗口" opens the pool centred.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "program_test_support.h"
#include "sandbox/core/grpc_sandbox_service.h"
#include "window_capture.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

using namespace std::chrono_literals;

struct ProgramRun {
  zov::testing::XvfbDisplay xvfb;
  FixedPortSandbox sandbox;
  TempHome home;
  std::optional<zov::os::Process> process;

  // Empty text: started; otherwise why not.
  std::string Start(int pool_delay_ms) {
    if (!xvfb.Start("1920x1080x24")) return "Xvfb is not available";
    if (!sandbox.Start()) return "no loopback address with the sandbox's fixed ports free";
    if (pool_delay_ms > 0) {
      for (auto* service : sandbox.world->Services()) {
        if (service->Name() == "data_center") {
          static_cast<sandbox::GrpcSandboxService*>(service)->router().InjectFault(
              "GetZndpStocks", sandbox::RpcFault{.delay_ms = pool_delay_ms});
        }
      }
    }
    if (!home.Create("quorvel-market") || !home.InstallProgram("quorvel"))
      return "cannot install the program";
    home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
    home.WriteSettings({{7, "8", "top_menu"}});
    auto spawned = home.Spawn("quorvel", xvfb.display());
    if (!spawned.ok()) return spawned.message();
    process.emplace(std::move(*spawned));
    return {};
  }
  std::string Log() const { return home.ReadLog("quorvel.log"); }
  bool Stop() {
    if (!process || !process->Signal(SIGTERM).ok()) return false;
    auto status = process->WaitFor(20'000);
    return status.has_value() && status->ok();
  }
};

TEST(MarketWatchProgram, TheAShareListsShowTheSandboxPools) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  ProgramRun run;
  if (const std::string why = run.Start(0); !why.empty()) {
    if (why.find("Xvfb") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("type=hs300 count=16") != std::string::npos; }, 40s))
      << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("type=futmain count=26") != std::string::npos; }, 10s))
      << run.Log();
  EXPECT_NE(run.Log().find("外汇盯盘列表加载完成, market=30001 count=6"), std::string::npos) << run.Log();

  // The A-share pool lists (left of the universe list, below the tool bars)
  // change once the pool's prices move, compared from when the first pushes
  // have repainted the rows.
  const std::string d = run.xvfb.display();
  const WindowCapture loaded = CaptureMainWindow(d, 0, 140, 900, 800);
  ASSERT_FALSE(loaded.pixels.empty()) << "no main window on the display";
  const WindowCapture before = WaitForRepaint(d, 0, 140, 900, 800, loaded, 0, 20s);
  ASSERT_FALSE(before.pixels.empty()) << "no push reached the rows";
  int step = 0;
  for (const char* symbol : {"sh600900", "sh601012", "sh600000", "sh600036", "sh601288", "sh601398"}) {
    run.sandbox.live.board->SetPrice(symbol, 20.0 + ++step);
  }
  size_t changed = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        changed = ChangedPixels(before, CaptureMainWindow(d, 0, 140, 900, 800));
        return changed > 100;
      },
      10s))
      << "the lists did not change: " << changed;
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

TEST(MarketWatchProgram, ASlowPoolCallNeverHoldsTheWindow) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  ProgramRun run;
  if (const std::string why = run.Start(10'000); !why.empty()) {
    if (why.find("Xvfb") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("主窗口已显示") != std::string::npos; }, 40s))
      << run.Log();
  const auto shown = std::chrono::steady_clock::now();
  // The title bar's clock runs while the pools are out.
  const WindowCapture first = CaptureMainWindow(run.xvfb.display(), 1000, 0, 1600, 40);
  ASSERT_FALSE(first.pixels.empty()) << "no main window on the display";
  EXPECT_TRUE(WaitUntil(
      [&] { return CaptureMainWindow(run.xvfb.display(), 1000, 0, 1600, 40).pixels != first.pixels; },
      1500ms))
      << "the clock stood still";
  EXPECT_EQ(run.Log().find("type=hs300 count=16"), std::string::npos) << "the pools came before the window";
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("type=hs300 count=16") != std::string::npos; }, 40s))
      << run.Log();
  EXPECT_GT(std::chrono::steady_clock::now() - shown, 3s);
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

// Requests of `rpc` any of the sandbox's gRPC services received naming `symbol`.
size_t RequestsFor(sandbox::Sandbox& world, const std::string& service_name, const std::string& rpc,
                   const std::string& symbol) {
  size_t count = 0;
  for (auto* service : world.Services()) {
    if (service->Name() != service_name) continue;
    for (const std::string& bytes :
         static_cast<sandbox::GrpcSandboxService*>(service)->router().Received(rpc)) {
      count += Contains(bytes, symbol) ? 1 : 0;
    }
  }
  return count;
}

// A user on the A-share market page maximizes the window, picks sh600519 in
// the pool's list, adds it to the watchlist and removes it there, and opens
// the pool in a window of its own.
TEST(MarketWatchProgram, APickedStockShowsItsPanelAndGoesToTheWatchlistAndANewWindow) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  ProgramRun run;
  if (const std::string why = run.Start(0); !why.empty()) {
    if (why.find("Xvfb") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  const std::string d = run.xvfb.display();
  ASSERT_TRUE(WaitUntil([&] { return Contains(run.Log(), "type=hs300 count=16"); }, 40s)) << run.Log();
  const std::string main_window = MaximizeProgramWindow("quorvel", d, 1920);
  ASSERT_FALSE(main_window.empty()) << "the window was not maximized";

  // The panel's value columns: the five-level book and, below it, the
  // finance figures (net assets, ROE, shares).
  auto book = [&] { return CaptureMainWindow(d, 1630, 125, 1760, 323); };
  auto finance = [&] { return CaptureMainWindow(d, 1640, 462, 1830, 590); };
  // Each measured once the maximized window has painted it.
  const WindowCapture book_shown = WaitForStillPixels(d, 1630, 125, 1760, 323);
  const WindowCapture finance_shown = WaitForStillPixels(d, 1640, 462, 1830, 590);
  ASSERT_FALSE(book_shown.pixels.empty() || finance_shown.pixels.empty()) << "the panel kept changing";
  const size_t book_before = InkPixels(book_shown), finance_before = InkPixels(finance_shown);
  // The chart view under the pool lists: empty frames before, candles after.
  auto charts = [&] { return CaptureMainWindow(d, 20, 760, 1300, 1040); };
  const WindowCapture charts_shown = WaitForStillPixels(d, 20, 760, 1300, 1040);
  ASSERT_FALSE(charts_shown.pixels.empty()) << "the chart view kept changing";
  const size_t charts_before = InkPixels(charts_shown);

  // The pool's list on the right sorts by the moving prices: click down its
  // rows until the row under the pointer is sh600519.
  bool picked = false;
  for (int pass = 0; pass < 3 && !picked; ++pass) {
    for (int row = 0; row < 16 && !picked; ++row) {
      Xdo({"mousemove", "--sync", "1450", std::to_string(117 + 30 * row), "click", "1"});
      picked = WaitUntil(
          [&] {
            const std::string log = run.Log();
            const std::string want = "盯盘选中品种: sh600519";
            const size_t last = log.rfind("盯盘选中品种: ");
            return last != std::string::npos && log.compare(last, want.size(), want) == 0;
          },
          300ms);
    }
  }
  ASSERT_TRUE(picked) << run.Log();
  EXPECT_TRUE(WaitUntil(
      [&] { return RequestsFor(*run.sandbox.world, "data_center", "GetStockFinance", "sh600519") > 0; },
      10s));
  // Its three charts of layout 7 (60m, 5m, 30s) each get their bars.
  for (const char* period : {" 60m ", " 5m ", " 30s "}) {
    EXPECT_TRUE(WaitUntil([&] { return ChartFilled(run.Log(), "sh600519", period); }, 10s)) << period;
  }
  EXPECT_TRUE(WaitUntil([&] { return InkPixels(charts()) > charts_before + 3000; }, 10s))
      << charts_before << " → " << InkPixels(charts());
  // The book and the finance figures are written into the panel.
  EXPECT_TRUE(WaitUntil([&] { return InkPixels(book()) > book_before + 2000; }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return InkPixels(finance()) > finance_before + 2000; }, 10s));

  // 加自选 adds it to the active group.
  Xdo({"mousemove", "--sync", "1204", "90", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return Contains(run.Log(), "自选已加入: sh600519 分组 Default"); }, 10s));

  // 新窗口 opens the pool in a window of its own, centred on the one screen.
  Xdo({"mousemove", "--sync", "1266", "90", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return Contains(run.Log(), "盯盘独立窗口列表: 16 个品种"); }, 10s));
  std::vector<std::string> windows;
  ASSERT_TRUE(WaitUntil(
      [&] {
        windows = FindWindows({"--class", "quorvel"}, d);
        return windows.size() == 2;
      },
      10s));
  const std::string detached = windows[0] == main_window ? windows[1] : windows[0];
  const WindowRect placed = WindowGeometry(detached, d);
  EXPECT_GT(placed.width, 0);
  EXPECT_NEAR(placed.x + placed.width / 2, 960, 2);
  EXPECT_NEAR(placed.y + placed.height / 2, 540, 2);

  // The watchlist page (its controls lie clear of the new window) lists it; its row selected, 删自选 removes
  // it.
  Xdo({"mousemove", "--sync", "455", "21", "click", "1"});
  auto first_row = [&] { return InkPixels(CaptureMainWindow(d, 4, 102, 316, 128)); };
  EXPECT_TRUE(WaitUntil([&] { return first_row() > 100; }, 10s)) << "no row on the watchlist page";
  // The page settles before its row is clicked.
  EXPECT_FALSE(WaitForStillPixels(d, 0, 40, 1920, 1040).pixels.empty()) << "the watchlist page kept changing";
  // The row's highlight painted, 删自选 takes it (a row picked already paints nothing new).
  const WindowCapture row_before = CaptureMainWindow(d, 4, 102, 316, 128);
  Xdo({"mousemove", "--sync", "60", "115", "click", "1"});
  WaitForRepaint(d, 4, 102, 316, 128, row_before, 0, 5s);
  Xdo({"mousemove", "--sync", "202", "57", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return Contains(run.Log(), "自选已移除: sh600519 分组 Default"); }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return first_row() < 20; }, 10s)) << "the row stayed " << first_row();
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

}  // namespace
}  // namespace quorvel::app::testing
