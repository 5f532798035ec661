// The real terminal program under Xvfb against a sandbox on its fixed ports,
// started as the README starts it, driven with keys and clicks (xdotool):
// F5 on a simulated live strategy, the code editor's Ctrl+S and the copy
// button of the live page.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_test_support.h"
#include "sandbox/core/sandbox_state.h"
#include "window_capture.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

using namespace std::chrono_literals;

// A strategy of the demo user (run type 2 paper, 3 live) with its pool and
// opening balance.
sandbox::StrategyRecord CreateStrategy(FixedPortSandbox& sandbox, int run_type, const std::string& name,
                                       const std::vector<std::string>& pool) {
  const sandbox::StrategyRecord record =
      sandbox.world->state().CreateStrategy(DemoStrategyRecord(run_type, name));
  sandbox.world->state().OpenRecords(record, pool);
  return record;
}

TEST(PagesProgram, LiveStrategyStartsSavesAndCopiesItsCode) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  if (!HaveTool("xdotool") || !HaveTool("xclip")) GTEST_SKIP() << "xdotool or xclip missing";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start("1920x1080x24")) GTEST_SKIP() << "Xvfb is not available";
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start()) << "no loopback address with the sandbox's fixed ports free";

  // A live strategy without an investor runs simulated; no gateway needed.
  const sandbox::StrategyRecord live = CreateStrategy(sandbox, 3, "模拟实盘", {"sz000001"});
  const std::string id = std::to_string(live.strategy_id);

  TempHome home;
  ASSERT_TRUE(home.Create("quorvel-pages"));
  ASSERT_TRUE(home.InstallProgram("quorvel"));
  ASSERT_TRUE(home.InstallWeb());
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  home.WriteSettings({{7, "6", "top_menu"},
                      {6, "3", "run_type"},
                      {13, std::to_string(live.strategy_id), "livetrading_strategy_id"}});

  auto process = home.Spawn("quorvel", xvfb.display());
  ASSERT_TRUE(process.ok()) << process.message();
  ASSERT_TRUE(
      WaitUntil([&] { return home.ReadLog("quorvel.log").find("主窗口已显示") != std::string::npos; }, 40s))
      << home.ReadLog("quorvel.log");
  // Positions in the window, wide layout (a screen of 1900 px or more): the live page's
  // code toggle, its editor, the editor's copy button and the log's view button.
  const std::string d = xvfb.display();
  std::string window = RunTool({"xdotool", "search", "--onlyvisible", "--class", "quorvel"}, d);
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  auto& router = sandbox.world->strategy_center().router();
  auto calls = [&](const char* rpc) { return router.Received(rpc).size(); };

  // F5 and F6 with the focus on the window itself (the hidden editors hold
  // none) start and stop the selected strategy.
  Xdo({"windowfocus", "--sync", window, "sleep", "0.5", "key", "F5"});
  ASSERT_TRUE(WaitUntil([&] { return calls("StartupStrategy") == 1; }, 10s));
  EXPECT_TRUE(
      WaitUntil([&] { return Contains(home.ReadLog("quorvel.log"), "策略 " + id + " 运行中"); }, 10s));
  Xdo({"key", "F6"});
  ASSERT_TRUE(WaitUntil([&] { return calls("StopStrategy") == 1; }, 10s));

  Xdo({"mousemove", "--sync", "--window", window, "34", "88", "click", "1"});
  std::this_thread::sleep_for(2s);  // the editor page loads

  // F5 in the live editor starts the selected strategy. On a busy machine the
  // editor page may not take keys yet: press again until the centre hears it.
  bool started = false;
  for (int attempt = 0; attempt < 4 && !started; ++attempt) {
    Xdo({"mousemove", "--sync", "--window", window, "879", "634", "click", "1", "sleep", "0.5", "key", "F5"});
    started = WaitUntil([&] { return calls("StartupStrategy") == 2; }, 5s);
  }
  ASSERT_TRUE(started);
  EXPECT_TRUE(
      WaitUntil([&] { return Contains(home.ReadLog("quorvel.log"), "策略 " + id + " 运行中"); }, 10s));

  // Code typed into the editor and Ctrl+S there reaches the centre.
  Xdo({"key", "ctrl+a", "type", "--delay", "20", "x = 42"});
  Xdo({"key", "ctrl+s"});
  ASSERT_TRUE(WaitUntil(
      [&] { return sandbox.world->state().FindStrategy(live.strategy_id)->python_code == "x = 42"; }, 10s))
      << sandbox.world->state().FindStrategy(live.strategy_id)->python_code;

  // The copy button fills the clipboard with the editor's code.
  Xdo({"mousemove", "--sync", "--window", window, "512", "517", "click", "1"});
  EXPECT_TRUE(WaitUntil(
      [&] {
        return RunTool({"xclip", "-o", "-selection", "clipboard"}, d) == "x = 42";
      },
      10s))
      << RunTool({"xclip", "-o", "-selection", "clipboard"}, d);

  // The log pane's text, written out by its view button, holds the start line.
  Xdo({"mousemove", "--sync", "--window", window, "785", "745", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return Contains(home.ReadLog("logs_" + id + ".log"), "策略已启动"); }, 10s))
      << home.ReadLog("logs_" + id + ".log");

  // The code panel hidden again, its editor's focus goes back to the window:
  // F6 there stops the strategy.
  Xdo({"mousemove", "--sync", "--window", window, "879",   "634", "click", "1",   "mousemove", "--sync",
       "--window",  window,   "34",       "88",   "click", "1",   "sleep", "0.5", "key",       "F6"});
  EXPECT_TRUE(WaitUntil([&] { return calls("StopStrategy") == 2; }, 10s));

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

// A new user on the paper-trading page, the window maximized: picks the
// paper strategy, a symbol of its pool, and buys at the last price with the
// panel's buy button; the order is accepted and listed among today's orders,
// found again by the history query and exported to a CSV file; a symbol
// joins the pool through the pool menu's CSV import.
TEST(PagesProgram, APaperStrategyIsTradedFromItsPanel) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start("1920x1080x24")) GTEST_SKIP() << "Xvfb is not available";
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start()) << "no loopback address with the sandbox's fixed ports free";
  const sandbox::StrategyRecord paper = CreateStrategy(sandbox, 2, "模拟交易", {"sh600519", "sz000001"});

  TempHome home;
  ASSERT_TRUE(home.Create("quorvel-pages"));
  ASSERT_TRUE(home.InstallProgram("quorvel"));
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  home.WriteSettings({{7, "6", "top_menu"}, {6, "2", "run_type"}});
  auto process = home.Spawn("quorvel", xvfb.display());
  ASSERT_TRUE(process.ok()) << process.message();
  auto log = [&] { return home.ReadLog("quorvel.log"); };
  ASSERT_TRUE(WaitUntil([&] { return Contains(log(), "主窗口已显示"); }, 40s)) << log();
  const std::string d = xvfb.display();
  ASSERT_FALSE(MaximizeProgramWindow("quorvel", d, 1920).empty()) << "the window was not maximized";
  std::this_thread::sleep_for(1s);

  // The paper strategies' list: the second row is the new strategy; its pool
  // fills the universe list below.
  const std::string orders_before = "strategy_id:" + std::to_string(paper.strategy_id) + " order_id:";
  Xdo({"mousemove", "--sync", "250", "145", "click", "1"});
  ASSERT_TRUE(WaitUntil([&] { return InkIn(d, 4, 590, 380, 620) > 200; }, 10s)) << "no pool rows";
  // A pool row picked, the buy button (price and lots filled in) sends a buy
  // at the last price.
  Xdo({"mousemove", "--sync", "149", "604", "click", "1"});
  const size_t orders_empty = InkIn(d, 382, 535, 870, 562);
  bool sent = false;
  for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
    std::this_thread::sleep_for(1s);  // the ticket takes the symbol's quote
    Xdo({"mousemove", "--sync", "1548", "496", "click", "1"});
    sent = WaitUntil([&] { return Contains(log(), "code:0 message:OK " + orders_before); }, 5s);
  }
  ASSERT_TRUE(sent) << log();
  EXPECT_FALSE(Contains(log(), "toast 2 下单失败"));
  EXPECT_TRUE(WaitUntil([&] { return InkIn(d, 382, 535, 870, 562) > orders_empty + 200; }, 10s))
      << "today's orders list shows no row";

  // The history tab's query lists today's order; its export asks where to
  // save (Return takes the dialog's default name and folder).
  Xdo({"mousemove", "--sync", "497", "493", "click", "1"});
  const size_t history_empty = InkIn(d, 382, 566, 870, 590);
  Xdo({"mousemove", "--sync", "637", "521", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return InkIn(d, 382, 566, 870, 590) > history_empty + 200; }, 10s))
      << "the history query listed nothing";
  Xdo({"mousemove", "--sync", "697", "521", "click", "1", "sleep", "2", "key", "Return"});
  auto exported = [&] {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(home.root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("历史委托_", 0) == 0 && it->path().extension() == ".csv") return it->path().string();
    }
    return std::string();
  };
  ASSERT_TRUE(WaitUntil([&] { return !exported().empty(); }, 10s)) << "no history CSV under " << home.root;
  {
    std::ifstream csv(exported(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_TRUE(Contains(text, "sh600519")) << text;
  }

  // A right-click on the pool opens its menu; its CSV import adds a symbol
  // picked in the open dialog, after the import's question.
  const std::string csv_path = home.root + "/pool.csv";
  {
    std::ofstream csv(csv_path);
    csv << "code\nsh600036\n";
  }
  Xdo({"mousemove", "--sync", "149",  "627",     "click", "3",     "sleep", "1",
       "mousemove", "--sync", "200",  "669",     "click", "1",     "sleep", "2",
       "key",       "ctrl+l", "type", "--delay", "20",    csv_path});
  Xdo({"key", "Return", "sleep", "2"});
  Xdo({"key", "Return"});
  auto pool = [&] { return sandbox.world->state().Records(paper.strategy_id).universe; };
  EXPECT_TRUE(WaitUntil([&] { return pool().size() == 3 && pool().back() == "sh600036"; }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return InkIn(d, 4, 652, 380, 676) > 200; }, 10s))
      << "the pool shows no third row";

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

}  // namespace
}  // namespace quorvel::app::testing
