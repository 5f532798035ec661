/*
 * Drives the backtest manager with a recording script host, so that runs start, stop and get left
 * behind without an interpreter. A run borrows the process-wide StrategyContext and gives it back
 * when it is torn down, which is why several tests publish a context first and inspect it
 * afterwards. The script's on_load callback runs while the test thread goes on, so tests block it
 * on atomics to hold a run at a known point. A Python home has to exist on disk before a start is
 * accepted. The exit cases run in child processes, as they end the process.
 */
#include "strategy/local_backtest_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "recording_script_host.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

namespace fs = std::filesystem;
using quorvel::strategy::testing::RecordingPoster;
using quorvel::strategy::testing::RecordingScriptHost;

// Short waits keep the suite quick. Limits not set here keep their defaults, and the tests that
// destroy a manager during a run also set exit_wait_ms.
LocalBacktestLimits FastLimits() {
  LocalBacktestLimits limits;
  limits.start_wait_ms = 300;
  limits.min_cleanup_ms = 2000;
  limits.monitor_pause_ms = 10;
  limits.stop_poll_ms = 5;
  return limits;
}

// Polls every 2 ms and gives up after five seconds, so a run that never gets there fails the test
// instead of hanging it. The flag is read before the deadline, so one already set returns true at
// once.
bool WaitForTrue(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!flag) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A Python home the check accepts, without running any interpreter.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty());
    fs::create_directories(home_ + "/lib/python" + LinkedPythonVersion());
    // The temporary stream is closed at the end of this statement, so os.py is on disk before any
    // start looks at the home.
    std::ofstream(home_ + "/lib/python" + LinkedPythonVersion() + "/os.py") << "\n";
    manager_.SetScriptHost(&host_);
    // The search path names a directory that is not created, so a Python installed on the machine
    // cannot make the start without Python succeed.
    PythonProbeEnvironment nowhere;
    nowhere.path = home_ + "/empty";
    manager_.SetPythonProbeEnvironment(nowhere);
  }
  // The stop comes first because a run that ends puts back the context it replaced, which would
  // undo a reset made earlier. The empty context then drops handles to objects of the finished
  // test.
  void TearDown() override {
    manager_.StopAndWait(5000);
    StrategyContext::Instance().Start(EngineHandles{}, StrategyRunParams{}, nullptr);
  }
  // Only the home varies between tests; the strategy id is 11, which differs from the id 5 used
  // for live contexts.
  bool StartRun(std::string& error, const std::wstring& home) {
    return manager_.Start(&window_, 11, "pass", 500000, "20230103", "20230104", 0, false, "", "", home,
                          error);
  }
  std::wstring Home() const { return std::wstring(home_.begin(), home_.end()); }

  // Order matters here: home_ is built from dir_, and manager_ comes last so that it is destroyed
  // before the host and window it was given pointers to.
  quorvel::strategy::testing::TempDir dir_{"backtest_home"};
  const std::string home_ = dir_.path();
  RecordingScriptHost host_;
  RecordingPoster window_;
  LocalBacktestManager manager_{FastLimits()};
};

// The abort flag goes up even when there is no run, so a set flag does not prove that a run was
// stopped.
TEST_F(ManagerTest, IdleStopAndWaitSetsTheAbortFlagAndReturnsAtOnce) {
  EXPECT_TRUE(manager_.StopAndWait(3000));
  EXPECT_TRUE(StrategyContext::Instance().AbortRequested());
  EXPECT_FALSE(manager_.IsRunning());
}

TEST_F(ManagerTest, ARunSwapsTheContextAndRestoresItAfterwards) {
  RecordingPoster live_window;
  KLineCache live_cache;
  StrategyPortfolio live_portfolio;
  StrategyRunParams live_params;
  live_params.strategy_id = 5;
  // Stands for a live session: id 5, these handles and a non-empty universe are in place before
  // the backtest starts.
  StrategyContext::Instance().Start(EngineHandles{nullptr, &live_cache, &live_portfolio, &live_window},
                                    live_params, nullptr);
  StrategyContext::Instance().SetUniverse({"rb2505"});

  std::string ticks_address;
  std::string center_address;
  manager_.SetCoreSetup([&](StrategyCore& core) {
    ticks_address = core.TicksServerAddress();
    center_address = core.DataCenterAddress();
  });
  std::atomic<int> seen_id{0};
  std::atomic<bool> saw_own_window{false};
  host_.on_load = [&](StrategyCore& core) {
    seen_id = StrategyContext::Instance().StrategyId();
    // The run has to see its own window, the portfolio of its own core and an empty universe; the
    // live rb2505 must not leak into it.
    saw_own_window = StrategyContext::Instance().MainWindow() == &window_ &&
                     StrategyContext::Instance().Portfolio() == &core.Portfolio() &&
                     StrategyContext::Instance().Universe().empty();
  };
  std::string error;
  ASSERT_TRUE(StartRun(error, Home())) << error;
  EXPECT_TRUE(manager_.IsRunning());
  ASSERT_TRUE(manager_.StopAndWait(5000));
  EXPECT_FALSE(manager_.IsRunning());

  EXPECT_EQ(seen_id, 11);
  EXPECT_TRUE(saw_own_window);
  EXPECT_EQ(ticks_address, "127.0.0.1:8090");
  EXPECT_EQ(center_address, "127.0.0.1:19000");
  EXPECT_EQ(host_.Count("StartInterpreter"), 1u);
  EXPECT_EQ(host_.started_home, Home());
  // Pointers are compared, so the live objects themselves have to be back in the context.
  const EngineHandles handles = StrategyContext::Instance().Handles();
  EXPECT_EQ(handles.main_window, &live_window);
  EXPECT_EQ(handles.kline_cache, &live_cache);
  EXPECT_EQ(handles.portfolio, &live_portfolio);
  EXPECT_EQ(StrategyContext::Instance().StrategyId(), 5);
  // The stop above raised the abort flag for the backtest; left standing, it would also tell the
  // live strategy to abort.
  EXPECT_FALSE(StrategyContext::Instance().AbortRequested());
}

TEST_F(ManagerTest, ARunThatWillNotStopKeepsTheManagerBusy) {
  std::atomic<bool> release{false};
  host_.on_load = [&](StrategyCore&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // deaf to the abort flag
  };
  std::string error;
  ASSERT_TRUE(StartRun(error, Home())) << error;
  // The wait runs out after 100 ms and reports false, while the run stays in its script. The start
  // that follows is refused with a message telling the user that the previous run has not fully
  // exited.
  EXPECT_FALSE(manager_.StopAndWait(100));
  EXPECT_FALSE(StartRun(error, Home()));
  EXPECT_EQ(error, "上一轮本地回测尚未完全退出（可能仍在拉取 Tick）。请稍候再试，勿连续快速点击");
  release = true;
  EXPECT_TRUE(manager_.StopAndWait(5000));
  // The next start runs again.
  host_.on_load = nullptr;
  // This last run is left for TearDown to stop.
  EXPECT_TRUE(StartRun(error, Home())) << error;
}

TEST_F(ManagerTest, ExitDoesNotWaitForARunThatWillNotStop) {
  std::atomic<bool> release{false};
  std::atomic<bool> loaded{false};
  RecordingScriptHost deaf_host;  // outlives the run, which ends after the manager is gone
  deaf_host.on_load = [&](StrategyCore&) {
    loaded = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  LocalBacktestLimits limits = FastLimits();
  limits.exit_wait_ms = 100;
  auto manager = std::make_unique<LocalBacktestManager>(limits);
  manager->SetScriptHost(&deaf_host);
  std::string error;
  ASSERT_TRUE(
      manager->Start(&window_, 12, "pass", 0, "20230103", "20230103", 0, false, "", "", Home(), error))
      << error;
  // Makes sure the run is inside the script before the manager goes; otherwise the destructor
  // might meet a run that can still stop in time.
  ASSERT_TRUE(WaitForTrue(loaded));
  const auto exit_started = std::chrono::steady_clock::now();
  manager.reset();
  // The script loops until release is set below, so getting here at all shows that the destructor
  // did not wait for it. Three seconds leaves ample room above the 100 ms limit.
  EXPECT_LT(std::chrono::steady_clock::now() - exit_started, std::chrono::seconds(3));
  release = true;
  // The detached monitor still tears the run down and restores the context.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (StrategyContext::Instance().RunMode() == kRunModeLocalBacktest &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Both polling loops share one five-second deadline, so a loop may also have ended by timeout;
  // the checks after them decide.
  EXPECT_NE(StrategyContext::Instance().RunMode(), kRunModeLocalBacktest);
  // The host is not used after the core's stop task (end of run and stop both release the script).
  while (deaf_host.Count("ReleaseScript") < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(deaf_host.Count("ReleaseScript"), 2u);
}

// In a child: leaves a run the manager could not stop, lets it end or not,
// and exits with status 3. Exit's destructors write a line to stderr.
[[noreturn]] void LeaveARunAndExit(bool release_before_exit) {
  // Built before the manager, so exit destroys it after the left run's exit handler.
  static const struct Mark {
    // This line on stderr is how the parent process tells whether static destructors ran.
    ~Mark() { std::fputs("exit ran the destructors\n", stderr); }
  } mark;
  static std::atomic<bool> release{false};
  static std::atomic<bool> loaded{false};
  // Allocated and never deleted, so the host and window stay valid for a run that is still going
  // while exit destroys statics.
  static RecordingScriptHost* const host = new RecordingScriptHost;  // outlives the run
  static RecordingPoster* const window = new RecordingPoster;
  host->on_load = [](StrategyCore&) {
    loaded = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  LocalBacktestLimits limits = FastLimits();
  limits.exit_wait_ms = 100;
  auto manager = std::make_unique<LocalBacktestManager>(limits);
  manager->SetScriptHost(host);
  std::string error;
  {
    // std::exit does not destroy local objects, so the block ends the directory's lifetime before
    // the process exits.
    quorvel::strategy::testing::TempDir dir("left_run_home");
    fs::create_directories(dir.path() + "/lib/python" + LinkedPythonVersion());
    std::ofstream(dir.path() + "/lib/python" + LinkedPythonVersion() + "/os.py") << "\n";
    const std::wstring home(dir.path().begin(), dir.path().end());
    if (!manager->Start(window, 13, "pass", 0, "20230103", "20230103", 0, false, "", "", home, error)) {
      // _Exit skips handlers and destructors, and the codes 1 and 2 tell a failed start and a
      // script that never loaded from the expected 3.
      std::_Exit(1);
    }
  }
  if (!WaitForTrue(loaded)) std::_Exit(2);
  manager.reset();
  // Set only after the manager is gone, so the run has really been left behind. With false the
  // script never returns.
  release = release_before_exit;
  std::exit(3);
}

// A run left behind at exit never meets exit's destructors: one that ends
// within the clean-up time is joined before them, one still in its script
// ends the process before them. Either way exit keeps its status.
TEST(ManagerExitTest, ARunLeftAtExitEndsBeforeTheDestructorsOrOutlivesThem) {
  // The threadsafe style runs the test binary anew for the child instead of continuing from a fork
  // of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    bool released;
    const char* stderr_text;
  };
  // The patterns are anchored at both ends: the released run must yield exactly the marker line,
  // the stuck one no output at all.
  for (const Case& c : {Case{true, "^exit ran the destructors\n$"}, Case{false, "^$"}}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(LeaveARunAndExit(c.released), ::testing::ExitedWithCode(3), c.stderr_text) << c.released;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.released;
  }
}

TEST_F(ManagerTest, ASecondStartStopsTheFirstRun) {
  std::atomic<int> loads{0};
  host_.on_load = [&](StrategyCore&) {
    ++loads;
    // The script leaves only on an abort request, so the second start can succeed only if it asks
    // the first run to stop.
    while (!StrategyContext::Instance().AbortRequested())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  std::string error;
  ASSERT_TRUE(StartRun(error, Home())) << error;
  ASSERT_TRUE(StartRun(error, Home())) << error;  // the first noticed the stop in time
  EXPECT_TRUE(manager_.StopAndWait(5000));
  EXPECT_EQ(loads, 2);
}

TEST_F(ManagerTest, WithoutPythonNothingIsTouched) {
  StrategyRunParams live_params;
  live_params.strategy_id = 5;
  StrategyContext::Instance().Start(EngineHandles{}, live_params, nullptr);
  std::string error;
  EXPECT_FALSE(StartRun(error, L"/nonexistent"));
  EXPECT_EQ(error, "未找到产品内置 Python311，且 PATH 中没有可用的 Python 3.11。");
  // The refusal comes before the context is swapped: the id is still 5, not 11, and the host has
  // not even been asked to start an interpreter.
  EXPECT_EQ(StrategyContext::Instance().StrategyId(), 5);
  EXPECT_FALSE(manager_.IsRunning());
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
}  // namespace quorvel::strategy
