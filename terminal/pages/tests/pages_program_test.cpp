// The real terminal program under Xvfb against a sandbox on its fixed ports,
// started as the README starts it, driven with keys and clicks (xdotool):
// F5 on a simulated live strategy, the code editor's Ctrl+S and the copy
// button of the live page; a paper order; a local backtest started by its
// button on a 1366x768 screen, clicked where the screens tool lays it out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_test_support.h"
#include "sandbox/core/sandbox_state.h"
#include "window_capture.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"
#include "zov/uikit/ui_types.h"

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
  // Positions in the maximised window, wide layout (a window of 1900 px or
  // more): the live page's code toggle, its editor, the editor's copy button
  // and the log's view button.
  const std::string d = xvfb.display();
  const std::string window = MaximizeProgramWindow("quorvel", d, 1920);
  ASSERT_FALSE(window.empty()) << "the window was not maximized";
  ASSERT_FALSE(WaitForStillPixels(d, 0, 40, 1920, 1040).pixels.empty())
      << "the maximized window kept changing";
  auto& router = sandbox.world->strategy_center().router();
  auto calls = [&](const char* rpc) { return router.Received(rpc).size(); };

  // F5 and F6 with the focus on the window itself (the hidden editors hold
  // none) start and stop the selected strategy.
  ASSERT_TRUE(PressKeyInWindow(window, d, "F5")) << "the window did not take the focus";
  ASSERT_TRUE(WaitUntil([&] { return calls("StartupStrategy") == 1; }, 10s));
  EXPECT_TRUE(
      WaitUntil([&] { return Contains(home.ReadLog("quorvel.log"), "策略 " + id + " 运行中"); }, 10s));
  Xdo({"key", "F6"});
  ASSERT_TRUE(WaitUntil([&] { return calls("StopStrategy") == 1; }, 10s));

  // The code panel opens and its editor page paints.
  const WindowCapture without_code = CaptureMainWindow(d, 0, 40, 1920, 1040);
  Xdo({"mousemove", "--sync", "--window", window, "34", "88", "click", "1"});
  EXPECT_FALSE(WaitForRepaint(d, 0, 40, 1920, 1040, without_code, 1000, 15s).pixels.empty())
      << "the code panel did not open";

  // F5 in the live editor starts the selected strategy. On a busy machine the
  // editor page may not take keys yet: press again until the centre hears it.
  bool started = false;
  for (int attempt = 0; attempt < 4 && !started; ++attempt) {
    // The key once the click's repaint (the editor's caret) has settled.
    Xdo({"mousemove", "--sync", "--window", window, "879", "751", "click", "1"});
    (void)WaitForStillPixels(d, 0, 40, 1920, 1040);
    Xdo({"key", "F5"});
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
  Xdo({"mousemove", "--sync", "--window", window, "512", "634", "click", "1"});
  EXPECT_TRUE(WaitUntil(
      [&] {
        return RunTool({"xclip", "-o", "-selection", "clipboard"}, d) == "x = 42";
      },
      10s))
      << RunTool({"xclip", "-o", "-selection", "clipboard"}, d);

  // The log pane's text, written out by its view button, holds the start line.
  Xdo({"mousemove", "--sync", "--window", window, "786", "862", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return Contains(home.ReadLog("logs_" + id + ".log"), "策略已启动"); }, 10s))
      << home.ReadLog("logs_" + id + ".log");

  // The code panel hidden again, its editor's focus goes back to the window:
  // F6 there stops the strategy.
  Xdo({"mousemove", "--sync", "--window", window, "879", "751", "click", "1"});
  const WindowCapture with_code = CaptureMainWindow(d, 0, 40, 1920, 1040);
  Xdo({"mousemove", "--sync", "--window", window, "34", "88", "click", "1"});
  EXPECT_FALSE(WaitForRepaint(d, 0, 40, 1920, 1040, with_code, 1000, 15s).pixels.empty())
      << "the code panel did not close";
  Xdo({"key", "F6"});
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
  ASSERT_FALSE(WaitForStillPixels(d, 0, 40, 1920, 1040).pixels.empty())
      << "the maximized window kept changing";

  // The paper strategies' list (under its 30-pixel bar): the second row is the
  // new strategy; its pool fills the universe list below (15 pixels lower for the bar). The page's middle
  // column keeps its chart and code panel whole and scrolls: the trade panel starts 200 pixels down.
  const std::string orders_before = "strategy_id:" + std::to_string(paper.strategy_id) + " order_id:";
  Xdo({"mousemove", "--sync", "250", "175", "click", "1"});  // under the list bar (刷新, 新建)
  ASSERT_TRUE(WaitUntil([&] { return InkIn(d, 4, 605, 380, 635) > 200; }, 10s)) << "no pool rows";
  // A pool row picked, the buy button (price and lots filled in) sends a buy
  // at the last price.
  const WindowCapture before_row = CaptureMainWindow(d, 0, 40, 1920, 1040);
  Xdo({"mousemove", "--sync", "149", "619", "click", "1"});
  const size_t orders_empty = InkIn(d, 382, 856, 870, 883);
  bool sent = false;
  for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
    // The ticket has taken the symbol's quote once the page, repainted for
    // the picked row, stops changing.
    WaitForRepaint(d, 0, 40, 1920, 1040, before_row, 0, 5s);
    Xdo({"mousemove", "--sync", "1541", "796", "click", "1"});
    sent = WaitUntil([&] { return Contains(log(), "code:0 message:OK " + orders_before); }, 5s);
  }
  ASSERT_TRUE(sent) << log();
  EXPECT_FALSE(Contains(log(), "toast 2 下单失败"));
  EXPECT_TRUE(WaitUntil([&] { return InkIn(d, 382, 856, 870, 883) > orders_empty + 200; }, 10s))
      << "today's orders list shows no row";

  // The history tab's query lists today's order; its export asks where to
  // save (Return takes the dialog's default name and folder).
  Xdo({"mousemove", "--sync", "497", "814", "click", "1"});
  const size_t history_empty = InkIn(d, 382, 887, 870, 911);
  Xdo({"mousemove", "--sync", "637", "842", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return InkIn(d, 382, 887, 870, 911) > history_empty + 200; }, 10s))
      << "the history query listed nothing";
  // Dialogs are waited for, not slept for: a loaded machine may take seconds
  // to show one, and keys sent before it shows go to the page.
  auto windows = [&] {
    // A search that meets a window as it closes lists nothing: search again.
    std::vector<std::string> ids;
    WaitUntil([&] { return !(ids = FindWindows({"--class", "quorvel"}, d)).empty(); }, 5s);
    return ids;
  };
  constexpr int kFileDialogWidth = 600;
  std::vector<std::string> shown = windows();
  Xdo({"mousemove", "--sync", "697", "842", "click", "1"});
  ASSERT_FALSE(WaitForNewWindow("quorvel", d, shown, kFileDialogWidth, "", 15s).empty()) << "no save dialog";
  Xdo({"key", "Return"});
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
  shown = windows();
  Xdo({"mousemove", "--sync", "149", "642", "click", "3"});
  ASSERT_FALSE(WaitForNewWindow("quorvel", d, shown, 100, "", 10s).empty()) << "the pool's menu did not open";
  shown = windows();
  Xdo({"mousemove", "--sync", "200", "684", "click", "1"});
  ASSERT_FALSE(WaitForNewWindow("quorvel", d, shown, kFileDialogWidth, "", 15s).empty()) << "no open dialog";
  shown = windows();
  Xdo({"key", "ctrl+l", "type", "--delay", "20", csv_path});
  Xdo({"key", "Return"});
  ASSERT_FALSE(WaitForNewWindow("quorvel", d, shown, 360, "从CSV导入", 15s).empty())
      << "the import's question did not show";
  Xdo({"key", "Return"});
  auto pool = [&] { return sandbox.world->state().Records(paper.strategy_id).universe; };
  EXPECT_TRUE(WaitUntil([&] { return pool().size() == 3 && pool().back() == "sh600036"; }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return InkIn(d, 4, 667, 380, 691) > 200; }, 10s))
      << "the pool shows no third row";

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

// Where the screens tool lays out the named controls of one screen of the
// main window at `size` ("1366x768") for the user of `home`: name (or, for a
// list row, "LIST/" and the text of its first cell) to rectangle in the
// window. Empty when the tool did not run.
std::map<std::string, zov::uikit::RECT> ScreenControls(const TempHome& home, const std::string& host,
                                                       const std::string& size, const std::string& screen) {
  const std::string out = home.root + "/screens-" + size;
  zov::os::SpawnOptions options;
  options.argv = {std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin/quorvel-screens",
                  "--server",
                  host,
                  "--size",
                  size,
                  "--skin",
                  "0",
                  "--out",
                  out};
  options.env_set = {{"HOME", home.home}, {"TZ", "Asia/Shanghai"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  std::map<std::string, zov::uikit::RECT> controls;
  if (!zov::os::Process::Run(std::move(options), "", 60'000)) return controls;
  std::ifstream dump(out + "/" + screen + ".txt");
  std::string row_path;  // a row waiting for its first cell's text
  zov::uikit::RECT row_rect{};
  for (std::string line; std::getline(dump, line);) {
    std::istringstream fields(line);
    std::string path, cls, rect, fits, text;
    if (!std::getline(fields, path, '\t') || !std::getline(fields, cls, '\t') ||
        !std::getline(fields, rect, '\t'))
      continue;
    std::getline(fields, fits, '\t');
    std::getline(fields, text);
    zov::uikit::RECT rc{};
    if (std::sscanf(rect.c_str(), "%d,%d,%d,%d", &rc.left, &rc.top, &rc.right, &rc.bottom) != 4) continue;
    const size_t slash = path.rfind('/');
    if (!row_path.empty() && path.rfind(row_path + "/", 0) == 0) {
      const std::string list = row_path.substr(0, row_path.rfind('/'));
      controls[list.substr(list.rfind('/') + 1) + "/" + text] = row_rect;
      row_path.clear();
    }
    if (Contains(cls, "ListHBoxElement") || Contains(cls, "StrategyListRow")) {
      row_path = path;
      row_rect = rc;
    } else {
      controls[path.substr(slash + 1)] = rc;
    }
  }
  return controls;
}

// Clicks the middle of a control laid out by ScreenControls, window-relative.
void ClickControl(const std::string& window, const zov::uikit::RECT& rc) {
  Xdo({"mousemove", "--sync", "--window", window, std::to_string((rc.left + rc.right) / 2),
       std::to_string((rc.top + rc.bottom) / 2), "click", "1"});
}

// A new user on a 1366x768 screen, the window maximised: picks the backtest
// strategy, the local mode and starts the run with the page's 回测 button,
// found by its control name; the run ends with its report.
TEST(PagesProgram, ALocalBacktestStartsFromItsButtonAt1366) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start("1366x768x24")) GTEST_SKIP() << "Xvfb is not available";
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start()) << "no loopback address with the sandbox's fixed ports free";
  // A strategy that buys once, so the run has an order to report.
  const std::string code =
      "def init(context):\n    set_universe(['sh600519'])\n    context.bought = False\n\n"
      "def handle_bar(context, bar_dict):\n    if not context.bought:\n"
      "        order_shares('sh600519', 100)\n        context.bought = True\n";
  // Over the last weeks, where the sandbox's bars are.
  auto day = [](int days_ago) {
    const std::time_t at = std::time(nullptr) - days_ago * 86400;
    std::tm local{};
    localtime_r(&at, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text);
  };
  sandbox::StrategyRecord record = DemoStrategyRecord(1, "小屏回测", code);
  record.start_dt = day(21);
  record.end_dt = day(7);
  const sandbox::StrategyRecord backtest = sandbox.world->state().CreateStrategy(record);
  sandbox.world->state().OpenRecords(backtest, {"sh600519"});
  const std::string id = std::to_string(backtest.strategy_id);

  TempHome home;
  ASSERT_TRUE(home.Create("quorvel-pages"));
  ASSERT_TRUE(home.InstallProgram("quorvel"));
  ASSERT_TRUE(home.InstallWeb());
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  home.WriteSettings({{7, "6", "top_menu"}, {6, "1", "run_type"}});
  // The backtest page as the tool lays it out for this user at this size.
  auto controls = ScreenControls(home, sandbox.host, "1366x768", "main.page6.strategy1");
  ASSERT_TRUE(controls.count("bt.backtest.code")) << "the screens tool gave no run button";
  ASSERT_TRUE(controls.count("bt.mode.local"));
  ASSERT_TRUE(controls.count("backtest.strategy/" + id)) << "no row of the backtest strategy";
  for (const char* name : {"bt.backtest.code", "bt.mode.local", "bt.stop.code", "bt.live.tick.replay"}) {
    const zov::uikit::RECT& rc = controls[name];
    EXPECT_TRUE(rc.left >= 0 && rc.right <= 1366 && rc.top >= 0 && rc.bottom <= 768) << name;
  }

  auto process = home.Spawn("quorvel", xvfb.display());
  ASSERT_TRUE(process.ok()) << process.message();
  auto log = [&] { return home.ReadLog("quorvel.log"); };
  ASSERT_TRUE(WaitUntil([&] { return Contains(log(), "主窗口已显示"); }, 40s)) << log();
  const std::string d = xvfb.display();
  // The window fits the smaller screen; its maximise button, by name, maximises it.
  const std::vector<std::string> windows = FindWindows({"--class", "quorvel"}, d);
  ASSERT_EQ(windows.size(), 1u);
  const std::string window = windows[0];
  ASSERT_TRUE(controls.count("maxbtn"));
  ClickControl(window, controls["maxbtn"]);
  ASSERT_TRUE(WaitUntil(
      [&] {
        const WindowRect shown = WindowGeometry(window, d);
        return shown.x == 0 && shown.y == 0 && shown.width == 1366 && shown.height == 768;
      },
      10s))
      << "the window does not fill the screen";
  ASSERT_FALSE(WaitForStillPixels(d, 0, 40, 1366, 728).pixels.empty())
      << "the maximized window kept changing";

  // The row selects the strategy (its code loads into the editor), the
  // option picks the local run, the button starts it.
  const size_t before_pick = log().size();
  ClickControl(window, controls["backtest.strategy/" + id]);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return log().find("[DIAG] backtest.load.done strategy_id=" + id, before_pick) != std::string::npos;
      },
      20s))
      << log().substr(before_pick);
  EXPECT_FALSE(WaitForStillPixels(d, 0, 40, 1366, 728).pixels.empty()) << "the page kept changing";
  ClickControl(window, controls["bt.mode.local"]);
  ClickControl(window, controls["bt.backtest.code"]);
  EXPECT_TRUE(WaitUntil([&] { return Contains(log(), "本地回测完成: 策略 " + id); }, 90s)) << log();

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

}  // namespace
}  // namespace quorvel::app::testing
