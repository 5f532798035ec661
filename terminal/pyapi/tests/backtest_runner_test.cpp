// quorvel-backtest as a user starts it, against an in-process sandbox.
#include <gtest/gtest.h>
#include <zov/os/process.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "sandbox/sandbox.h"
#include "strategy_test_support.h"

namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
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
  EXPECT_NE(first.out.find("---- 回测结果 ----\n交易日数: 9\n初始资金: 1000000.00\n"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("委托笔数: "), std::string::npos);
  EXPECT_NE(first.err.find("[info] 双均线策略初始化"), std::string::npos);
  EXPECT_NE(first.err.find("本地回测完成"), std::string::npos);
  std::vector<std::string> with_home = window;  // the probed home, named
  with_home.insert(with_home.end(), {"--python-home", "/usr"});
  const auto second = RunBacktest(Example("ma_crossover.py"), with_home);
  ASSERT_TRUE(second.status.ok()) << second.err;
  EXPECT_EQ(first.out, second.out);
}

TEST_F(BacktestRunnerTest, FailuresExitNonZeroWithTheReason) {
  struct Row {
    const char* name;
    std::string source;
    const char* reason;
  };
  const Row rows[] = {
      {"syntax error", "def init(context):\n    pass\ndef oops(:\n", "加载策略代码(含 import)"},
      {"raising init", "def init(context):\n    raise ValueError('no')\n", "ValueError: no"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto ran =
        RunBacktest(WriteStrategy("bad.py", row.source), {"--start", "20240102", "--end", "20240102"});
    EXPECT_TRUE(ran.status.exited);
    EXPECT_NE(ran.status.exit_code, 0);
    EXPECT_NE(ran.err.find(row.reason), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("回测失败: "), std::string::npos);
    EXPECT_EQ(ran.out.find("回测结果"), std::string::npos);
  }
  const auto missing = RunBacktest(dir_.path() + "/none.py", {"--start", "20240102", "--end", "20240102"});
  EXPECT_EQ(missing.status.exit_code, 2);
}

TEST_F(BacktestRunnerTest, CtrlCStopsAPacedRun) {
  zov::os::SpawnOptions options;
  options.argv = {FromEnv("QUORVEL_BINARY_DIR") + "/bin/quorvel-backtest",
                  Example("tick_printer.py"),
                  "--start",
                  "20240102",
                  "--end",
                  "20240105",
                  "--speed",
                  "2",
                  "--ticks-server",
                  world_->Address("ticks_server"),
                  "--data-center",
                  world_->Address("data_center")};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto child = zov::os::Process::Spawn(options);
  ASSERT_TRUE(child.ok()) << child.message();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // into the paced replay
  ASSERT_TRUE(child.value().Signal(SIGINT).ok());
  const auto ended = child.value().WaitFor(30'000);
  ASSERT_TRUE(ended.has_value()) << "Ctrl-C did not stop the run";
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->exit_code, 1);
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
}

}  // namespace
