// quorvel-backtest as a user starts it, against an in-process sandbox.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zov/os/process.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/sandbox.h"
#include "strategy_test_support.h"

namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

// The output with the run's wall time (the report's "回测时间") left out.
std::string WithoutWallTime(std::string out) {
  const size_t at = out.find("\n回测时间: ");
  if (at == std::string::npos) return out;
  const size_t end = out.find('\n', at + 1);
  return out.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

class BacktestRunnerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new sandbox::Sandbox(sandbox::SandboxOptions::ForTests());
    ASSERT_TRUE(world_->Start().ok());
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  // The README command with the sandbox's addresses.
  zov::os::RunOutput RunBacktest(const std::string& strategy, std::vector<std::string> extra = {}) {
    zov::os::SpawnOptions options;
    options.argv = {FromEnv("QUORVEL_BINARY_DIR") + "/bin/quorvel-backtest", strategy};
    for (auto& arg : extra) options.argv.push_back(std::move(arg));
    options.argv.insert(options.argv.end(), {"--ticks-server", world_->Address("ticks_server"),
                                             "--data-center", world_->Address("data_center")});
    options.working_dir = dir_.path();  // a datetime.py there must not matter
    options.stdout_mode = zov::os::StdioMode::kPipe;
    options.stderr_mode = zov::os::StdioMode::kPipe;
    auto ran = zov::os::Process::Run(options, "", 120'000);
    EXPECT_TRUE(ran.ok()) << ran.message();
    return ran.ok() ? ran.value() : zov::os::RunOutput{};
  }
  std::string Example(const std::string& name) const {
    return FromEnv("QUORVEL_SOURCE_DIR") + "/terminal/pyapi/examples/" + name;
  }
  std::string WriteStrategy(const std::string& name, const std::string& text) const {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  static sandbox::Sandbox* world_;
  quorvel::strategy::testing::TempDir dir_{"backtest_runner"};
};

sandbox::Sandbox* BacktestRunnerTest::world_ = nullptr;

TEST_F(BacktestRunnerTest, CrossoverOverTwoWeeksTradesAndRepeatsByteForByte) {
  WriteStrategy("datetime.py", "raise RuntimeError('the working folder is not on sys.path')\n");
  const std::vector<std::string> window = {"--start", "2024-01-02", "--end", "2024-01-12"};
  const auto first = RunBacktest(Example("ma_crossover.py"), window);
  ASSERT_TRUE(first.status.ok()) << first.err;
  EXPECT_NE(first.out.find("买入"), std::string::npos);
  EXPECT_NE(first.out.find("---- 回测结果 ----\n交易日数: 9\n策略收益: "), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\n初始资金: 1000000.00\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\n平仓: "), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("委托笔数: "), std::string::npos);
  EXPECT_NE(first.err.find("[info] 双均线策略初始化"), std::string::npos);
  EXPECT_NE(first.err.find("本地回测完成"), std::string::npos);
  std::vector<std::string> with_home = window;  // the probed home, named
  with_home.insert(with_home.end(), {"--python-home", "/usr"});
  const auto second = RunBacktest(Example("ma_crossover.py"), with_home);
  ASSERT_TRUE(second.status.ok()) << second.err;
  EXPECT_EQ(WithoutWallTime(first.out), WithoutWallTime(second.out));
}

TEST_F(BacktestRunnerTest, FailuresExitNonZeroWithTheReason) {
  struct Row {
    const char* name;
    std::string source;
    const char* reason;
    std::string failure;  // the last line's place in the strategy's file
  };
  const std::string file = dir_.path() + "/bad.py";
  const Row rows[] = {
      {"syntax error", "def init(context):\n    pass\ndef oops(:\n", "加载策略代码(含 import)",
       "回测失败: 策略出错: " + file + ":3:10: SyntaxError: invalid syntax\n"},
      {"raising init", "def init(context):\n    raise ValueError('no')\n", "ValueError: no",
       "回测失败: 策略出错: " + file + ":2: ValueError: no\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto ran =
        RunBacktest(WriteStrategy("bad.py", row.source), {"--start", "20240102", "--end", "20240102"});
    EXPECT_TRUE(ran.status.exited);
    EXPECT_NE(ran.status.exit_code, 0);
    EXPECT_NE(ran.err.find(row.reason), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find(row.failure), std::string::npos) << ran.err;
    // The traceback once, naming the file.
    const std::string traceback_line = "File \"" + file + "\", line ";
    const size_t first = ran.err.find(traceback_line);
    ASSERT_NE(first, std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find(traceback_line, first + 1), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("<string>"), std::string::npos);
    EXPECT_EQ(ran.out.find("回测结果"), std::string::npos);
  }
  const auto missing = RunBacktest(dir_.path() + "/none.py", {"--start", "20240102", "--end", "20240102"});
  EXPECT_EQ(missing.status.exit_code, 2);
}

// Ctrl-C ends a run within the 10 s limit with the interrupted messages and
// exit 1, also when the strategy loops in Python and never returns.
TEST_F(BacktestRunnerTest, CtrlCStopsTheRun) {
  struct Row {
    const char* name;
    std::string strategy;
    std::vector<std::string> extra;
    int64_t within_ms;
  };
  const std::string universe = "def init(context):\n    set_universe(['sh600000'])\n";
  const Row rows[] = {
      {"a paced replay", Example("tick_printer.py"), {"--speed", "2"}, 10'000},
      {"a loop in handle_data",
       WriteStrategy("loop.py", universe + "def handle_data(context):\n    while True:\n        pass\n"),
       {},
       10'000},
      {"a loop at the module's top", WriteStrategy("top.py", "n = 0\nwhile True:\n    n += 1\n"), {}, 10'000},
      // Swallows every interrupt: the program's own limit ends it.
      {"a loop that swallows the interrupt",
       WriteStrategy("stubborn.py", universe + "def handle_data(context):\n    while True:\n        try:\n"
                                               "            while True:\n                pass\n"
                                               "        except BaseException:\n            pass\n"),
       {},
       12'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The program itself (exec'd by the shell, which only sends its stderr to a file).
    const std::string err_path = dir_.path() + "/ctrl_c.err";
    zov::os::SpawnOptions options;
    options.argv = {"/bin/sh",
                    "-c",
                    "exec \"$0\" \"$@\" 2>\"$RUNNER_ERR\"",
                    FromEnv("QUORVEL_BINARY_DIR") + "/bin/quorvel-backtest",
                    row.strategy,
                    "--start",
                    "20240102",
                    "--end",
                    "20240105",
                    "--ticks-server",
                    world_->Address("ticks_server"),
                    "--data-center",
                    world_->Address("data_center")};
    options.argv.insert(options.argv.end(), row.extra.begin(), row.extra.end());
    options.env_set["RUNNER_ERR"] = err_path;
    options.stdout_mode = zov::os::StdioMode::kNull;
    auto child = zov::os::Process::Spawn(options);
    ASSERT_TRUE(child.ok()) << child.message();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // into the replay, or the loop
    ASSERT_TRUE(child.value().Signal(SIGINT).ok());
    const auto asked = std::chrono::steady_clock::now();
    const auto ended = child.value().WaitFor(30'000);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked)
            .count();
    ASSERT_TRUE(ended.has_value()) << "Ctrl-C did not stop the run";
    EXPECT_LE(took, row.within_ms);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->exit_code, 1);
    std::ifstream in(err_path);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("正在停止回测…"), std::string::npos) << err;
    EXPECT_NE(err.find("回测失败: 回测被中断 (Ctrl-C)"), std::string::npos) << err;
  }
}

// The edges a trader meets in the first week: a quantity beyond 32 bits is
// refused and the run goes on; the account is worth its cash at the first
// bar; a contract the data centre no longer lists keeps its own margin ratio.
TEST_F(BacktestRunnerTest, EdgeArgumentsAndUnlistedContractsKeepTheRunGoing) {
  const std::string source =
      "def init(context):\n"
      "    set_universe(['rb2405'])\n"
      "    g.done = False\n"
      "def handle_bar(context, bar):\n"
      "    if g.done or bar.type != '1m':\n"
      "        return\n"
      "    g.done = True\n"
      "    print('首根K线', context.current_dt, '总资产', context.portfolio.total_value)\n"
      "    print('巨量委托', order_shares('rb2405', 0, 30000000000))\n"
      "    sell_open('rb2405', 0, 2)\n"
      "    p = context.portfolio\n"
      "    hold = get_open_orders('rb2405')[0]\n"
      "    print('保证金率', round(hold.open_margin / (2 * hold.open_price * 10), 4))\n";
  const auto ran =
      RunBacktest(WriteStrategy("edges.py", source), {"--start", "20240103", "--end", "20240103"});
  ASSERT_TRUE(ran.status.ok()) << ran.err;
  EXPECT_NE(ran.err.find("[info] 首根K线 2024-01-02 21:01:00 总资产 1000000.0"), std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("[info] 巨量委托 None"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("order_shares: 参数 shares=30000000000 超出范围，已拒绝"), std::string::npos);
  EXPECT_NE(ran.err.find("[info] 保证金率 0.07"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.out.find("\033["), std::string::npos);  // not a terminal: no colour codes
  EXPECT_NE(ran.out.find("空开 "), std::string::npos) << ran.out;
}

// Orders meet the market as it stands when they are placed: at, one tick
// inside and one tick beyond the last trade, at several clock times of an
// A-share day and of night-session futures days (rb to 23:00, au to 02:30),
// and before the first trade of the day and in init, where there is none.
TEST_F(BacktestRunnerTest, OrdersFillOnlyWhereTheMarketStandsWhenPlaced) {
  struct Row {
    const char* name;
    std::string settings;
    const char* start;
    const char* end;
    size_t rows;  // 2 in init, 2 per before_trading, 10 per clock time
    const char* no_market;
  };
  const Row rows[] = {
      {"A-share",
       "SYMBOL = 'sh600000'\nTICK = 0.01\nSTOCK = True\nTIMES = ['09:31', '10:40', '14:00']\nROW_DAY = 2\n",
       "20240102", "20240103", 2 + 2 * 2 + 3 * 10,
       "order_shares: sh600000 本交易日尚无成交，没有可成交的市场，已拒绝"},
      {"rb night to 23:00",
       "SYMBOL = 'rb2701'\nTICK = 1.0\nSTOCK = False\nTIMES = ['21:30', '09:35', '14:00']\nROW_DAY = 1\n",
       "20260302", "20260302", 2 + 2 + 3 * 10,
       "sell_open: rb2701 本交易日尚无成交，没有可成交的市场，已拒绝"},
      {"au night to 02:30",
       "SYMBOL = 'au2702'\nTICK = 0.02\nSTOCK = False\nTIMES = ['21:30', '01:30', '09:35', '14:00']\nROW_DAY "
       "= 1\n",
       "20260303", "20260303", 2 + 2 + 4 * 10, "buy_open: au2702 本交易日尚无成交，没有可成交的市场，已拒绝"},
  };
  std::ifstream fixture(FromEnv("QUORVEL_SOURCE_DIR") + "/terminal/pyapi/tests/fixtures/fill_table.py");
  const std::string table((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(table.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto ran = RunBacktest(WriteStrategy("fill_table.py", row.settings + table),
                                 {"--start", row.start, "--end", row.end});
    ASSERT_TRUE(ran.status.ok()) << ran.err;
    size_t placed = 0;
    for (size_t at = ran.err.find("[info] ROW "); at != std::string::npos;
         at = ran.err.find("[info] ROW ", at + 1)) {
      ++placed;
      const std::string line = ran.err.substr(at, ran.err.find('\n', at) - at);
      EXPECT_TRUE(line.ends_with(" ok")) << line;
    }
    EXPECT_EQ(placed, row.rows) << ran.err;
    EXPECT_NE(ran.err.find(row.no_market), std::string::npos) << ran.err;
    // init runs on the run's clock, never the machine's.
    const std::string start = row.start;
    const std::string init_clock = start.substr(0, 4) + "-" + start.substr(4, 2) + "-" + start.substr(6, 2) +
                                   " 00:00:00 [info] ROW init ";
    EXPECT_NE(ran.err.find(init_clock), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("低于现价"), std::string::npos);
    EXPECT_NE(ran.err.find("高于现价"), std::string::npos);
    EXPECT_NE(ran.err.find("，市场未到此价，已拒绝"), std::string::npos);
  }
}

// A night-session contract's trading day starts the evening before, and each
// market keeps its own calendar: over four of its trading days the run's own
// day bars are the tick server's, one per day.
TEST_F(BacktestRunnerTest, DayBarsOfNightSessionsAreTheTickServersTradingDays) {
  std::ifstream fixture(FromEnv("QUORVEL_SOURCE_DIR") + "/terminal/pyapi/tests/fixtures/daily_bars.py");
  const std::string script((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(script.empty());
  // The DAY lines of `where`, the clock's prefix dropped.
  const auto days = [](const std::string& err, const std::string& where) {
    std::vector<std::string> lines;
    const std::string mark = "[info] DAY " + where + " ";
    for (size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
      const size_t from = at + mark.size();
      lines.push_back(err.substr(from, err.find('\n', from) - from));
    }
    return lines;
  };
  struct Row {
    const char* settings;
    const char* first;  // four trading days of the symbol's own calendar
    const char* last;
    const char* next;  // its next trading day
  };
  // HK futures trade their evening session for the next trading day as rb
  // does; AAPL keeps 2026-04-06, a day the mainland and Hong Kong close.
  const Row rows[] = {
      {"SYMBOL = 'rb2701'\nTICK = 1.0\n", "20260302", "20260305", "20260306"},
      {"SYMBOL = 'au2702'\nTICK = 0.02\n", "20260302", "20260305", "20260306"},
      {"SYMBOL = 'HSIZ6'\nTICK = 1.0\n", "20260302", "20260305", "20260306"},
      {"SYMBOL = 'MHIZ6'\nTICK = 1.0\n", "20260302", "20260305", "20260306"},
      {"SYMBOL = 'HSIJ6'\nTICK = 1.0\n", "20260408", "20260413", "20260414"},
      {"SYMBOL = 'AAPL'\nTICK = 0.01\n", "20260406", "20260409", "20260410"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    const std::string file = WriteStrategy("daily_bars.py", row.settings + script);
    const auto served = RunBacktest(file, {"--start", row.next, "--end", row.next});
    ASSERT_TRUE(served.status.ok()) << served.err;
    const auto built = RunBacktest(file, {"--start", row.first, "--end", row.last});
    ASSERT_TRUE(built.status.ok()) << built.err;
    EXPECT_EQ(built.err.find("找不到交易时间"), std::string::npos) << built.err;
    const std::vector<std::string> reference = days(served.err, "before");
    ASSERT_EQ(reference.size(), 4u) << served.err;
    const std::vector<std::string> after = days(built.err, "after");
    ASSERT_EQ(after.size(), 16u) << built.err;  // four days, four bars each
    EXPECT_EQ(std::vector<std::string>(after.end() - 4, after.end()), reference);
  }
}

// A bad argument never ends a run: each is refused with one line and the run
// goes on to its summary; a range that starts after today is refused once.
TEST_F(BacktestRunnerTest, BadArgumentsAreRefusedAndTheRunGoesOn) {
  struct Row {
    const char* call;
    const char* refusal;
  };
  const Row rows[] = {
      {"buy_open('rb2701', 'abc', 1)", "buy_open: 参数 price='abc' 不是可用的数值，已拒绝"},
      {"buy_open('rb2701', None, 1)", "buy_open: 参数 price=None 不是可用的数值，已拒绝"},
      {"buy_open('rb2701', float('nan'), 1)", "buy_open: 参数 price=nan 不是有限数，已拒绝"},
      {"sell_open('rb2701', float('inf'), 1)", "sell_open: 参数 price=inf 不是有限数，已拒绝"},
      {"buy_open('rb2701', 0, 'abc')", "buy_open: 参数 qty='abc' 不是可用的整数，已拒绝"},
      {"buy_open('rb2701', 0, None)", "buy_open: 参数 qty=None 不是可用的整数，已拒绝"},
      {"buy_open('rb2701', 0, float('nan'))", "buy_open: 参数 qty=nan 不是可用的整数，已拒绝"},
      {"buy_open('rb2701', 0, float('inf'))", "buy_open: 参数 qty=inf 不是可用的整数，已拒绝"},
      {"order_value('rb2701', 'x', 1000)", "order_value: 参数 price='x' 不是可用的数值，已拒绝"},
      {"order_value('rb2701', 0, None)", "order_value: 参数 value=None 不是可用的数值，已拒绝"},
      {"order_percent('rb2701', 0, float('nan'))", "order_percent: 参数 percent=nan 不是有限数，已拒绝"},
      {"order_target_value('rb2701', 1000, None)",
       "order_target_value: 参数 price=None 不是可用的数值，已拒绝"},
      {"close_order(1, 'x')", "close_order: 参数 price='x' 不是可用的数值，已拒绝"},
  };
  std::string source =
      "def init(context):\n"
      "    set_universe(['rb2701'])\n"
      "    g.done = False\n"
      "def handle_tick(context, tick):\n"
      "    if g.done:\n"
      "        return\n"
      "    g.done = True\n";
  for (const Row& row : rows) source += std::string("    print('结果', ") + row.call + ")\n";
  const auto ran =
      RunBacktest(WriteStrategy("bad_arguments.py", source), {"--start", "20260302", "--end", "20260302"});
  ASSERT_TRUE(ran.status.ok()) << ran.err;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const size_t first = ran.err.find(row.refusal);
    ASSERT_NE(first, std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find(row.refusal, first + 1), std::string::npos);
  }
  const size_t results = [&] {
    size_t count = 0;
    for (size_t at = ran.err.find("[info] 结果 None"); at != std::string::npos;
         at = ran.err.find("[info] 结果 None", at + 1))
      ++count;
    return count;
  }();
  EXPECT_EQ(results, std::size(rows));
  EXPECT_NE(ran.out.find("---- 回测结果 ----"), std::string::npos);
  // Days after today have no ticks: a run of them is refused once and ends well.
  const auto future =
      RunBacktest(WriteStrategy("future.py", "def init(context):\n    set_universe(['rb2701'])\n"),
                  {"--start", "20990105", "--end", "20990109"});
  ASSERT_TRUE(future.status.ok()) << future.err;
  const std::string refused = "回测开始日期 20990105 晚于今天 ";
  const size_t first = future.err.find(refused);
  ASSERT_NE(first, std::string::npos) << future.err;
  EXPECT_EQ(future.err.find(refused, first + 1), std::string::npos);
  EXPECT_NE(future.out.find("交易日数: 0\n"), std::string::npos) << future.out;
}

// handle_1d gets each trading day's finished bar once, before after_trading,
// with history_bars' last day bar that same bar; an order there fills at the
// day's last trade, one in after_trading meets no market.
TEST_F(BacktestRunnerTest, Handle1dFiresOncePerTradingDayAndAfterTheCloseNothingFills) {
  struct Row {
    const char* symbol;
    const char* order;  // placed in handle_1d and again in after_trading
    const char* function;
    const char* first;
    const char* last;
    int days;
  };
  const Row rows[] = {
      {"sh600000", "order_shares('sh600000', 0, 100)", "order_shares", "20260302", "20260306", 5},
      {"rb2701", "buy_open('rb2701', 0, 1)", "buy_open", "20260302", "20260306", 5},
      {"HSIZ6", "buy_open('HSIZ6', 0, 1)", "buy_open", "20260302", "20260306", 5},
      {"BTCUSDT", "buy_open('BTCUSDT', 0, 1)", "buy_open", "20260306", "20260309", 4},  // weekends too
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    const std::string source = std::string("def init(context):\n    set_universe(['") + row.symbol +
                               "'])\n"
                               "    g.calls = 0\n"
                               "def handle_1d(context, bar):\n"
                               "    g.calls += 1\n"
                               "    last = int(history_bars(bar.symbol, 1, '1d', 'datetime')[-1])\n"
                               "    print('D1', bar.type, last == bar.kdata.timestamp, " +
                               row.order +
                               " is not None)\n"
                               "def after_trading(context):\n"
                               "    print('AT', g.calls, " +
                               row.order + " is None)\n";
    const auto ran =
        RunBacktest(WriteStrategy("daily.py", source), {"--start", row.first, "--end", row.last});
    ASSERT_TRUE(ran.status.ok()) << ran.err;
    size_t calls = 0;
    for (size_t at = ran.err.find("[info] D1 1d True True"); at != std::string::npos;
         at = ran.err.find("[info] D1 1d True True", at + 1))
      ++calls;
    EXPECT_EQ(calls, static_cast<size_t>(row.days)) << ran.err;
    for (int day = 1; day <= row.days; ++day)
      EXPECT_NE(ran.err.find(fmt::format("[info] AT {} True", day)), std::string::npos) << ran.err;
    EXPECT_NE(
        ran.err.find(std::string(row.function) + ": " + row.symbol + " 已收盘，没有可成交的市场，已拒绝"),
        std::string::npos)
        << ran.err;
  }
}

// Each symbol's session ends on its own: with au trading to 02:30, rb's
// 23:00 bar reaches handle_bar at 23:00 and its order is booked then.
TEST_F(BacktestRunnerTest, SessionEndsArePerSymbolInAMixedUniverse) {
  const std::string source =
      "def init(context):\n"
      "    set_universe(['rb2701', 'au2702'])\n"
      "    g.done = False\n"
      "def handle_bar(context, bar):\n"
      "    if bar.symbol == 'rb2701' and bar.type == '1m' and str(context.current_dt).endswith('23:00:00'):\n"
      "        print('RB2300', context.current_dt, bar.kdata.timestamp % 86400 == 23 * 3600)\n"
      "        if not g.done:\n"
      "            g.done = True\n"
      "            buy_open('rb2701', 0, 1)\n";
  const auto ran =
      RunBacktest(WriteStrategy("mixed.py", source), {"--start", "20260303", "--end", "20260303"});
  ASSERT_TRUE(ran.status.ok()) << ran.err;
  EXPECT_NE(ran.err.find("[info] RB2300 2026-03-02 23:00:00 True"), std::string::npos) << ran.err;
  EXPECT_NE(ran.out.find("2026-03-02 23:00:00 "), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("02:30:00 螺纹"), std::string::npos) << ran.out;
  // An order is booked at the time of the tick it was placed on: HSIZ6's
  // first tick of the day opens its 17:00 evening session.
  const std::string first_tick =
      "def init(context):\n"
      "    set_universe(['HSIZ6'])\n"
      "    g.done = False\n"
      "def handle_tick(context, tick):\n"
      "    if g.done:\n"
      "        return\n"
      "    g.done = True\n"
      "    print('FIRST', context.current_dt)\n"
      "    buy_open('HSIZ6', 0, 1)\n";
  const auto hk =
      RunBacktest(WriteStrategy("first_tick.py", first_tick), {"--start", "20260303", "--end", "20260303"});
  ASSERT_TRUE(hk.status.ok()) << hk.err;
  EXPECT_NE(hk.err.find("[info] FIRST 2026-03-02 17:00:00"), std::string::npos) << hk.err;
  EXPECT_EQ(hk.out.rfind("2026-03-02 17:00:00 ", 0), 0u) << hk.out;
}

// Hong Kong futures trade at their exchange's terms: HSI 50 HKD a point,
// MHI 10, tick 1 and a margin ratio, the same in get_instrument and in
// what an opening ties up.
TEST_F(BacktestRunnerTest, HongKongFuturesTradeAtTheirExchangeTerms) {
  const std::string source =
      "def init(context):\n"
      "    set_universe(['HSIZ6', 'MHIZ6'])\n"
      "    g.done = set()\n"
      "    for s in ['HSIZ6', 'MHIZ6']:\n"
      "        i = get_instrument(s)\n"
      "        print('TERMS', s, i.multiplier, i.price_tick, i.long_margin_ratio)\n"
      "def handle_tick(context, tick):\n"
      "    if tick.symbol in g.done:\n"
      "        return\n"
      "    g.done.add(tick.symbol)\n"
      "    i = get_instrument(tick.symbol)\n"
      "    before = context.portfolio.available_cash\n"
      "    buy_open(tick.symbol, 0, 1)\n"
      "    tied = before - context.portfolio.available_cash\n"
      "    print('TIED', tick.symbol, round(tied / (tick.price * i.multiplier * i.long_margin_ratio), 2))\n";
  const auto ran =
      RunBacktest(WriteStrategy("hk_terms.py", source), {"--start", "20260303", "--end", "20260303"});
  ASSERT_TRUE(ran.status.ok()) << ran.err;
  for (const char* line : {"[info] TERMS HSIZ6 50 1.0 0.12", "[info] TERMS MHIZ6 10 1.0 0.12",
                           "[info] TIED HSIZ6 1.0", "[info] TIED MHIZ6 1.0"}) {
    EXPECT_NE(ran.err.find(line), std::string::npos) << line << "\n" << ran.err.substr(0, 4000);
  }
}

// Each kind of refused order says why in one line; repeats of a kind are
// counted and told when the run ends, even within the minute; the cash a
// script reads is current after its own order; and a chatty strategy never
// costs the run its per-day progress lines.
TEST_F(BacktestRunnerTest, EveryRefusalIsToldAndNoProgressLineIsLost) {
  const std::string source =
      "def init(context):\n"
      "    set_universe(['sh600000'])\n"
      "    g.done = False\n"
      "def handle_tick(context, tick):\n"
      "    print('tick', tick.price)\n"
      "    if g.done:\n"
      "        return\n"
      "    g.done = True\n"
      "    before = context.portfolio.available_cash\n"
      "    order_shares('sh600000', 0, 100)\n"
      "    print('CASH', context.portfolio.available_cash < before)\n"
      "    for _ in range(5):\n"
      "        order_shares('sh600000', 0, 100000000)\n"
      "    order_value('sh600000', 0, 1e18)\n"
      "    order_value('sh600000', 0, 1)\n"
      "    order_shares('sh600000', 0, 0)\n";
  const auto ran =
      RunBacktest(WriteStrategy("refusals.py", source), {"--start", "20260302", "--end", "20260304"});
  ASSERT_TRUE(ran.status.ok()) << ran.err;
  for (const char* line : {"[warning] 资金不足，已拒绝：sh600000 买入100000000股",
                           "[warning] 委托金额超出可用资金，已拒绝：sh600000",
                           "[warning] 金额不足一手，已拒绝：sh600000", "[warning] 卖出未成交：sh600000",
                           "[warning] 同类消息已省略 4 条：资金不足，已拒绝：sh600000", "[info] CASH True"}) {
    SCOPED_TRACE(line);
    const size_t first = ran.err.find(line);
    ASSERT_NE(first, std::string::npos) << ran.err.substr(0, 4000);
    EXPECT_EQ(ran.err.find(line, first + 1), std::string::npos);
  }
  for (const char* day : {"回测日期 [20260302]\n", "回测日期 [20260303]\n", "回测日期 [20260304]\n",
                          "回测日期 [20260304] 结束\n"})
    EXPECT_NE(ran.err.find(day), std::string::npos) << day;
}

// 基准收益 is the benchmark's move from its first trade of the run (the
// first day bar's open) to its last close, as its own day bars give them;
// "--" without a benchmark.
TEST_F(BacktestRunnerTest, BenchmarkReturnIsTheBenchmarksOwnMove) {
  const std::string source =
      "def init(context):\n"
      "    set_benchmark(BENCHMARK)\n"
      "    set_universe(['sh600000', 'sh000300'])\n"
      "def after_trading(context):\n"
      "    o = history_bars('sh000300', 5, '1d', 'open')\n"
      "    c = history_bars('sh000300', 5, '1d', 'close')\n"
      "    print('BM %.2f%%' % ((c[-1] / o[0] - 1) * 100))\n";
  const auto ran = RunBacktest(WriteStrategy("benchmark.py", "BENCHMARK = 'sh000300'\n" + source),
                               {"--start", "20260302", "--end", "20260306"});
  ASSERT_TRUE(ran.status.ok()) << ran.err;
  const size_t at = ran.err.rfind("[info] BM ");
  ASSERT_NE(at, std::string::npos) << ran.err;
  const std::string expected = ran.err.substr(at + 10, ran.err.find('\n', at) - at - 10);
  EXPECT_NE(ran.out.find("\n基准收益: " + expected + "\n"), std::string::npos) << expected << "\n" << ran.out;
  EXPECT_EQ(ran.out.find("\n基准年化: --\n"), std::string::npos) << ran.out;
  const auto none = RunBacktest(WriteStrategy("benchmark.py", "BENCHMARK = ''\n" + source),
                                {"--start", "20260302", "--end", "20260306"});
  ASSERT_TRUE(none.status.ok()) << none.err;
  EXPECT_NE(none.out.find("\n基准收益: --\n基准年化: --\n"), std::string::npos) << none.out;
}

// A symbol without sessions, and a range that ends before it starts, are
// refused at the start by name.
TEST_F(BacktestRunnerTest, UnknownSessionsAndReversedRangesAreRefused) {
  const auto unknown =
      RunBacktest(WriteStrategy("unknown.py", "def init(context):\n    set_universe(['zz2701'])\n"),
                  {"--start", "20260302", "--end", "20260303"});
  EXPECT_NE(unknown.status.exit_code, 0);
  EXPECT_NE(unknown.err.find("[zz2701] 找不到交易时间，不能回测，已拒绝"), std::string::npos) << unknown.err;
  const auto reversed =
      RunBacktest(WriteStrategy("reversed.py", "def init(context):\n    set_universe(['rb2701'])\n"),
                  {"--start", "20260310", "--end", "20260302"});
  EXPECT_EQ(reversed.status.exit_code, 2);
  EXPECT_NE(reversed.err.find("开始日期 20260310 晚于结束日期 20260302，已拒绝"), std::string::npos)
      << reversed.err;
}

TEST_F(BacktestRunnerTest, ProbeReportsTheLinkedPython) {
  zov::os::SpawnOptions options;
  options.argv = {FromEnv("QUORVEL_BINARY_DIR") + "/bin/quorvel-backtest", "--probe"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kPipe;
  auto ran = zov::os::Process::Run(options, "", 30'000);
  ASSERT_TRUE(ran.ok());
  EXPECT_TRUE(ran.value().status.ok());
  EXPECT_NE(ran.value().out.find("PYTHONHOME: /usr\n"), std::string::npos) << ran.value().out;
  EXPECT_NE(ran.value().out.find("就绪"), std::string::npos);
  const std::string& out = ran.value().out;
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_NE(out[out.size() - 2], '\n');  // exactly one newline at the end
}

}  // namespace
