// quorvel-backtest as a user starts it, against an in-process sandbox.
#include <gtest/gtest.h>
#include <zov/os/process.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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
