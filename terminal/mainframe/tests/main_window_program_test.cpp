// The real program under Xvfb against a sandbox on its fixed ports, as
// scripts/run starts it: after the auto-login the main window of "main.xml"
// opens (with its chart and worker), and SIGTERM ends the program with 0.
// Clicked through the X server (xdotool) on the maximized window: a local
// backtest from the backtest page's run button to its report; a four-chart
// layout, an indicator button of one chart, a period change and a manual
// paper buy.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "program_test_support.h"
#include "sandbox/core/sandbox_state.h"
#include "window_capture.h"
#include "zov/os/process.h"
#include "zov/settings/local_data_processor.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

using namespace std::chrono_literals;

TEST(MainWindowProgram, DemoLoginShowsTheMainWindow) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start()) << "no loopback address with the sandbox's fixed ports free";
  TempHome home;
  ASSERT_TRUE(home.Create("quorvel-mainframe"));
  ASSERT_TRUE(home.InstallProgram("quorvel"));
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);

  zov::os::SpawnOptions options;
  options.argv = {home.app_dir + "/quorvel"};
  options.working_dir = home.root;
  options.env_set = {{"HOME", home.home}, {"DISPLAY", xvfb.display()}, {"TZ", "Asia/Shanghai"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY"};
  options.stdout_mode = zov::os::StdioMode::kNull;
  auto process = zov::os::Process::Spawn(options);
  ASSERT_TRUE(process.ok()) << process.message();

  ASSERT_TRUE(
      WaitUntil([&] { return home.ReadLog("quorvel.log").find("主窗口已显示") != std::string::npos; }, 40s))
      << home.ReadLog("quorvel.log");
  const std::string log = home.ReadLog("quorvel.log");
  EXPECT_NE(log.find("主窗口已创建"), std::string::npos) << log;
  EXPECT_EQ(log.find("主窗口创建失败"), std::string::npos) << log;
  EXPECT_EQ(log.find("个图表, 0 个后台服务"), std::string::npos) << "the worker queue was not created";

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

// The program of the README on a 1920x1080 display, logged in as the demo
// user with `settings` (key, value, remark) in wt.dat, its window maximized;
// `prepare` adds to the sandbox before the program starts.
struct ClickedProgram {
  zov::testing::XvfbDisplay xvfb;
  FixedPortSandbox sandbox;
  TempHome home;
  std::optional<zov::os::Process> process;

  // Empty text: started; otherwise why not.
  std::string Start(const std::vector<TempHome::Setting>& settings,
                    const std::function<void(sandbox::Sandbox&)>& prepare = {}) {
    if (!xvfb.Start("1920x1080x24")) return "Xvfb is not available";
    if (!sandbox.Start()) return "no loopback address with the sandbox's fixed ports free";
    if (prepare) prepare(*sandbox.world);
    if (!home.Create("quorvel-mainframe") || !home.InstallProgram("quorvel") || !home.InstallWeb())
      return "cannot install the program";
    home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
    home.WriteSettings(settings);
    auto spawned = home.Spawn("quorvel", xvfb.display());
    if (!spawned.ok()) return spawned.message();
    process.emplace(std::move(*spawned));
    if (!WaitUntil([&] { return Contains(Log(), "主窗口已显示"); }, 40s)) return "no main window:\n" + Log();
    if (MaximizeProgramWindow("quorvel", xvfb.display(), 1920).empty()) return "the window was not maximized";
    if (WaitForStillPixels(xvfb.display(), 0, 40, 1920, 1040).pixels.empty())
      return "the maximized window kept changing";
    return {};
  }
  std::string Log() const { return home.ReadLog("quorvel.log"); }
  std::string Setting(int key) const {
    zov::settings::CLocalDataProcessor store;
    store.Open(home.home + "/.config/quorvel/wt.dat");
    std::string value = store.GetValue(key);
    store.Close();
    return value;
  }
  void Click(int x, int y) {
    Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }
  bool Stop() {
    if (!process || !process->Signal(SIGTERM).ok()) return false;
    auto status = process->WaitFor(20'000);
    return status.has_value() && status->ok();
  }
};

#define START_OR_SKIP(run, ...)                                                                     \
  do {                                                                                              \
    if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set"; \
    if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";                                    \
    if (const std::string why = (run).Start(__VA_ARGS__); !why.empty()) {                           \
      if (why == "Xvfb is not available") GTEST_SKIP() << why;                                      \
      FAIL() << why;                                                                                \
    }                                                                                               \
  } while (0)

// The demo user's backtest strategy holding the crossover example as its code,
// over the first two weeks of 2024.
int32_t AddCrossoverBacktest(sandbox::Sandbox& world) {
  std::ifstream in(std::string(std::getenv("QUORVEL_SOURCE_DIR")) +
                   "/terminal/pyapi/examples/ma_crossover.py");
  std::stringstream code;
  code << in.rdbuf();
  sandbox::StrategyRecord record = DemoStrategyRecord(1, "双均线", code.str());
  record.start_dt = "2024-01-02";
  record.end_dt = "2024-01-12";
  return world.state().CreateStrategy(record).strategy_id;
}

// On the backtest page in local mode (without the tick replay), a user picks
// the crossover strategy (third row, after the sandbox's two demo backtests)
// and presses "回测": the run ends with its report filled.
TEST(MainWindowProgram, ALocalBacktestRunsFromTheRunButtonToItsReport) {
  ClickedProgram run;
  int32_t id = 0;
  START_OR_SKIP(run,
                {{7, "6", "top_menu"},
                 {6, "1", "run_type"},
                 {30, "1", "backtest_mode"},
                 {34, "0", "backtest_live_tick_replay"}},
                [&](sandbox::Sandbox& world) { id = AddCrossoverBacktest(world); });
  const std::string d = run.xvfb.display();
  const std::string loaded = "[DIAG] backtest.load.done strategy_id=" + std::to_string(id);
  bool selected = false;
  for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
    run.Click(250, 205);  // under the list bar (刷新, 新建)
    selected = WaitUntil([&] { return Contains(run.Log(), loaded); }, 5s);
  }
  ASSERT_TRUE(selected) << run.Log();
  // The position, order and close lists stand under the K-line.
  auto trade_lists = [&] { return CaptureMainWindow(d, 301, 700, 1119, 1040); };
  // Compared once the selection's report is painted.
  const WindowCapture lists_before = WaitForStillPixels(d, 301, 700, 1119, 1040);
  ASSERT_FALSE(lists_before.pixels.empty()) << "no main window on the display, or its lists kept changing";

  run.Click(1669, 144);  // 回测, in the code toolbar's run row
  std::smatch finished;
  const std::regex line("本地回测完成: 策略 " + std::to_string(id) +
                        R"( 收益曲线 (\d+) 个交易日, 委托 (\d+) 行, 平仓 (\d+) 笔)");
  std::string log;
  ASSERT_TRUE(WaitUntil(
      [&] {
        log = run.Log();
        return std::regex_search(log, finished, line);
      },
      45s))
      << log;
  EXPECT_EQ(finished[1], "9") << "one point of the curve per trading day";
  EXPECT_GT(std::stoi(finished[2]), 0) << "the crossover's orders are listed";
  EXPECT_GT(std::stoi(finished[3]), 0) << "and its closed trades";
  EXPECT_FALSE(Contains(log, "本地回测启动失败")) << log;
  // The trade lists show the run.
  EXPECT_TRUE(WaitUntil([&] { return ChangedPixels(lists_before, trade_lists()) > 2000; }, 10s))
      << "no rows in the trade lists: " << ChangedPixels(lists_before, trade_lists());
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

// The services killed and started again on the same address under the
// logged-in program: the restarted centres know none of its sessions. The
// terminal logs in again and the backtest page loads the demo backtest 5003
// again, without a failure, within 10 s of the restart.
TEST(MainWindowProgram, AfterAServiceRestartTheBacktestPageLoadsAgain) {
  ClickedProgram run;
  START_OR_SKIP(run, {{7, "6", "top_menu"}, {6, "1", "run_type"}});
  const std::string loaded = "[DIAG] backtest.load.done strategy_id=5003";
  bool selected = false;
  for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
    run.Click(250, 175);  // the second demo backtest's row, under the list bar
    selected = WaitUntil([&] { return Contains(run.Log(), loaded); }, 5s);
  }
  ASSERT_TRUE(selected) << run.Log();

  const size_t before = run.Log().size();
  ASSERT_TRUE(run.sandbox.Restart()) << "the services did not start again on " << run.sandbox.host;
  const auto restarted = std::chrono::steady_clock::now();
  std::string after;
  ASSERT_TRUE(WaitUntil(
      [&] {
        after = run.Log().substr(before);
        const size_t restored = after.find("服务已恢复，重新载入当前页面");
        return restored != std::string::npos && after.find(loaded, restored) != std::string::npos;
      },
      20s))
      << after;
  EXPECT_LT(std::chrono::steady_clock::now() - restarted, 10s) << after;
  EXPECT_TRUE(Contains(after, "重新登录成功")) << after;
  const std::string reloaded = after.substr(after.find("服务已恢复，重新载入当前页面"));
  EXPECT_FALSE(Contains(reloaded, "数据加载失败")) << reloaded;
  EXPECT_FALSE(Contains(reloaded, "请先登录")) << reloaded;
  EXPECT_FALSE(run.sandbox.world->strategy_center().router().Received("UserLogin").empty())
      << "the restarted centre saw no login";
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

// Pixels of the pills' green text and dot (dark skin) in the status bar's right end.
size_t GreenPillPixels(const std::string& display) {
  const WindowCapture bar = CaptureMainWindow(display, 1400, 1050, 1920, 1080);
  return static_cast<size_t>(std::count_if(bar.pixels.begin(), bar.pixels.end(), [](unsigned long p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return g > 170 && r < 110 && b < 140;
  }));
}

// The same restart while the restarted strategy centre refuses every login:
// one warning, the page says why on its P/L chart, and no pill is green.
TEST(MainWindowProgram, WhileTheCentreRefusesTheLoginNoPillIsGreen) {
  ClickedProgram run;
  START_OR_SKIP(run, {{7, "6", "top_menu"}, {6, "1", "run_type"}});
  const std::string d = run.xvfb.display();
  ASSERT_TRUE(WaitUntil([&] { return GreenPillPixels(d) > 20; }, 10s)) << "no green pill before the restart";
  const size_t before = run.Log().size();
  ASSERT_TRUE(run.sandbox.Restart());
  run.sandbox.world->strategy_center().router().InjectFault(
      "UserLogin", {.reply_code = 1003, .reply_message = "账号已停用"});
  const std::string warning = "[warning] 数据加载失败：账号已停用，正在重试";
  ASSERT_TRUE(WaitUntil([&] { return Contains(run.Log().substr(before), warning); }, 20s))
      << run.Log().substr(before);
  // The message centre is back meanwhile; its pill says 登录失败 in red.
  EXPECT_TRUE(WaitUntil([&] { return GreenPillPixels(d) == 0; }, 5s)) << GreenPillPixels(d);
  // Retries go on without another line of the same warning.
  const size_t retries = run.sandbox.world->strategy_center().router().Received("UserLogin").size();
  ASSERT_TRUE(WaitUntil(
      [&] { return run.sandbox.world->strategy_center().router().Received("UserLogin").size() > retries; },
      20s));
  const std::string after = run.Log().substr(before);
  EXPECT_EQ(after.find(warning), after.rfind(warning)) << after;
  EXPECT_EQ(GreenPillPixels(d), 0u);
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

// The triples "type,overlay,sub" of layout `layout`'s charts in key 14's text.
std::vector<std::string> IndicatorTriples(const std::string& setting, const std::string& layout) {
  const std::string head = layout + ":";
  std::vector<std::string> triples;
  std::stringstream sections(setting);
  for (std::string section; std::getline(sections, section, ';');) {
    // A section's first triple carries its layout; the next ones follow bare.
    if (section.find(':') != std::string::npos) {
      if (!triples.empty()) break;
      if (section.rfind(head, 0) != 0) continue;
      section = section.substr(head.size());
    } else if (triples.empty()) {
      continue;
    }
    triples.push_back(section);
  }
  return triples;
}

// The periods whose bars the log, from `from` on, hands to at least one of
// `symbol`'s charts. A set, not a count: a reply asked for by the layout
// before may land after a split and must not make the count wrong.
std::set<std::string> FilledPeriods(const std::string& log, const std::string& symbol, size_t from) {
  std::set<std::string> periods;
  const std::string head = "K线数据: " + symbol + " ";
  for (size_t at = log.find(head, from); at != std::string::npos; at = log.find(head, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (Contains(line, " 0 根") || Contains(line, " 0 个图表")) continue;
    const size_t start = at + head.size();
    periods.insert(log.substr(start, log.find(' ', start) - start));
  }
  return periods;
}

// Clicks the first row of the pool's list on the right until the log names
// the stock it holds, then waits until `periods` periods of the layout's
// charts have its bars; empty when either never happens.
std::string PickFirstPoolRow(ClickedProgram& run, size_t periods) {
  std::string symbol;
  const size_t before_pick = run.Log().size();
  for (int attempt = 0; attempt < 5 && symbol.empty(); ++attempt) {
    run.Click(1450, 117);
    WaitUntil(
        [&] {
          const std::string log = run.Log();
          const std::string head = "盯盘选中品种: ";
          const size_t at = log.rfind(head);
          if (at == std::string::npos || at < before_pick) return false;
          const size_t start = at + head.size();
          symbol = log.substr(start, log.find(' ', start) - start);
          return true;
        },
        2s);
  }
  if (symbol.empty()) return symbol;
  const bool filled =
      WaitUntil([&] { return FilledPeriods(run.Log(), symbol, before_pick).size() == periods; }, 10s);
  return filled ? symbol : std::string();
}

// On the market-watch page a user picks a stock, splits the chart view into
// four ("4 2×2" of the "分屏" menu), turns the MACD pane of the second chart
// off with its own button and changes the period with "5分钟"; then, on the
// paper-trading page, buys the first stock of a paper strategy's pool.
TEST(MainWindowProgram, FourChartsAnIndicatorButtonAPeriodAndAPaperBuy) {
#if defined(__SANITIZE_ADDRESS__)
  // Its clicks race the ticket taking its quote, which the instrumented
  // program loses; the plain build runs it.
  GTEST_SKIP() << "timed clicks, run by the plain build";
#endif
  zov::ShiftedClock morning(LastWeekdayMorningMs());  // four charts of bars and a fill need trading
  ClickedProgram run;
  run.sandbox.clock = &morning;
  int32_t paper_id = 0;
  START_OR_SKIP(run, {{7, "8", "top_menu"}}, [&](sandbox::Sandbox& world) {
    const sandbox::StrategyRecord paper = world.state().CreateStrategy(DemoStrategyRecord(2, "模拟交易"));
    world.state().OpenRecords(paper, {"sh600519", "sz000001"});
    paper_id = paper.strategy_id;
  });
  const std::string d = run.xvfb.display();
  ASSERT_TRUE(WaitUntil([&] { return Contains(run.Log(), "type=hs300 count=16"); }, 20s)) << run.Log();

  // The three charts of the opening layout have their bars before the split.
  const std::string symbol = PickFirstPoolRow(run, 3);
  ASSERT_FALSE(symbol.empty()) << run.Log();

  // "分屏" opens the layout menu above it; "4 2×2" is its tenth item.
  auto charts = [&] { return CaptureMainWindow(d, 0, 720, 1300, 1030); };
  const WindowCapture three_charts = WaitForStillPixels(d, 0, 720, 1300, 1030);
  ASSERT_FALSE(three_charts.pixels.empty()) << "the charts kept changing";
  size_t mark = run.Log().size();
  const std::vector<std::string> shown = FindWindows({"--class", "quorvel"}, d);
  run.Click(1115, 708);
  ASSERT_FALSE(WaitForNewWindow("quorvel", d, shown, 100, "", 10s).empty()) << "the layout menu did not open";
  run.Click(1143, 676);
  EXPECT_TRUE(WaitUntil([&] { return FilledPeriods(run.Log(), symbol, mark).size() == 4; }, 10s))
      << run.Log().substr(mark);
  EXPECT_TRUE(WaitUntil([&] { return ChangedPixels(three_charts, charts()) > 20000; }, 10s))
      << "the chart view still shows three charts";

  // "ibtn.MACD.1", on the second chart's own toolbar, changes that chart only.
  const std::vector<std::string> before = IndicatorTriples(run.Setting(14), "9");
  ASSERT_EQ(before.size(), 4u) << run.Setting(14);
  run.Click(1259, 861);
  std::vector<std::string> after;
  EXPECT_TRUE(WaitUntil(
      [&] {
        after = IndicatorTriples(run.Setting(14), "9");
        return after.size() == 4 && after[1] != before[1];
      },
      10s))
      << run.Setting(14);
  if (after.size() == 4) {
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
  }

  // "5分钟" shows one chart of five-minute bars.
  mark = run.Log().size();
  run.Click(338, 708);
  EXPECT_TRUE(WaitUntil([&] { return ChartFilled(run.Log(), symbol, " 5m ", mark); }, 10s))
      << run.Log().substr(mark);

  // The top menu's "策略" and the "模拟交易" tab; the paper strategy (second
  // row), its first pool symbol, and the panel's buy at the last price (the
  // page's middle column keeps its chart and code whole: the trade panel
  // starts 200 pixels down).
  // Under load the page may still be switching when a click comes, and the
  // row click then picks a row of the page before: the three clicks (each
  // one picks what is already picked, if it took) go again until the paper
  // list has picked the strategy and the pool shows its rows.
  const std::string picked = "策略选中: " + std::to_string(paper_id) + " (papertrading_list)";
  // Each page switch is waited for until it has painted (a retry's switch to
  // the page already shown paints nothing and only waits its limit).
  auto switched = [&](int x, int y) {
    const WindowCapture before = CaptureMainWindow(d, 0, 40, 1920, 1040);
    run.Click(x, y);
    WaitForRepaint(d, 0, 40, 1920, 1040, before, 1000, 5s);
  };
  bool pool_rows = false;
  for (int attempt = 0; attempt < 4 && !pool_rows; ++attempt) {
    const size_t clicks = run.Log().size();
    switched(760, 21);
    switched(233, 57);
    run.Click(250, 175);
    pool_rows = WaitUntil([&] { return run.Log().find(picked, clicks) != std::string::npos; }, 5s) &&
                WaitUntil([&] { return InkIn(d, 4, 605, 380, 635) > 200; }, 8s);
  }
  ASSERT_TRUE(pool_rows) << "the paper strategy was not picked or its pool shows no rows\n" << run.Log();
  const WindowCapture before_row = CaptureMainWindow(d, 0, 40, 1920, 1040);
  run.Click(149, 619);
  const std::string accepted = "code:0 message:OK strategy_id:" + std::to_string(paper_id) + " order_id:";
  const size_t orders_empty = InkIn(d, 382, 856, 870, 883);
  bool sent = false;
  for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
    // The ticket has taken the symbol's quote once the page, repainted for
    // the picked row, stops changing.
    WaitForRepaint(d, 0, 40, 1920, 1040, before_row, 0, 5s);
    if (attempt == 2) run.Click(149, 619);  // the pool row again, in case the first click came early
    run.Click(1541, 796);
    sent = WaitUntil([&] { return Contains(run.Log(), accepted); }, 5s);
  }
  ASSERT_TRUE(sent) << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return InkIn(d, 382, 856, 870, 883) > orders_empty + 200; }, 10s))
      << "today's orders list shows no row";

  // The sandbox fills the buy once the market comes down to its price (at
  // once when it already has), and the row shows the fill.
  auto orders = [&] { return run.sandbox.world->state().Records(paper_id).orders; };
  ASSERT_EQ(orders().size(), 1u);
  const datacenter::StrategyOrder bought = orders().front();
  if (bought.trade_volume() < bought.volume()) {
    const WindowCapture working_row = CaptureMainWindow(d, 382, 856, 870, 883);
    run.sandbox.live.board->SetPrice(bought.symbol(), bought.price() - 0.01);
    EXPECT_TRUE(WaitUntil([&] { return orders().front().trade_volume() == bought.volume(); }, 10s))
        << "the buy of " << bought.symbol() << " at " << bought.price() << " was not filled";
    EXPECT_TRUE(WaitUntil(
        [&] { return ChangedPixels(working_row, CaptureMainWindow(d, 382, 856, 870, 883)) > 50; }, 10s))
        << "the order's row did not change with the fill";
  }
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

}  // namespace
}  // namespace quorvel::app::testing
