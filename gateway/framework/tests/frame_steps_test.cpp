#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "quorvel/gateway/frame_steps/exit_report.h"
#include "quorvel/gateway/frame_steps/shutdown_watcher.h"

namespace quorvel::gateway {
namespace {

TEST(ExitReportSettings, ReadsTheRouterAndCentreSections) {
  struct Case {
    const char* name;
    const char* yaml;  // nullptr: no file
    int32_t override_id;
    int32_t investor_id;
    const char* centre;
  };
  const Case cases[] = {
      {"router section", "strategy_router: {investor_id: 7}\nstrategy-center: {server: 'a:1'}\n", -1, 7,
       "a:1"},
      {"trading centre fallback", "trading_center: {investor_id: 8}\nstrategy_center: {server: 'b:2'}\n", 0,
       8, "b:2"},
      {"override wins", "strategy_router: {investor_id: 7}\n", 9, 9, "127.0.0.1:8400"},
      {"hyphen spelling first", "strategy-center: {server: 'c:1'}\nstrategy_center: {server: 'c:2'}\n", -1, 0,
       "c:1"},
      {"id that does not convert", "strategy_router: {investor_id: x}\n", -1, 0, "127.0.0.1:8400"},
      {"no file path", nullptr, -1, 0, "127.0.0.1:8400"},
      {"unreadable file keeps what was read", "strategy_router: [unclosed\n", -1, 0, "127.0.0.1:8400"},
  };
  const auto path =
      std::filesystem::temp_directory_path() / ("exit-report-" + std::to_string(::getpid()) + ".yml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.yaml) std::ofstream(path) << c.yaml;
    const auto settings = ReadExitReportSettings(c.yaml ? path.string() : "", c.override_id);
    EXPECT_EQ(settings.investor_id, c.investor_id);
    EXPECT_EQ(settings.strategy_center, c.centre);
  }
  std::filesystem::remove(path);
  EXPECT_FALSE(GatewayHostName().empty());
}

TEST(GatewayShutdownWatcher, CallsOnStopOnceAfterTheConditionAndStopsPromptly) {
  auto shutdown = std::make_shared<std::condition_variable>();
  std::atomic<bool> arrived{false};
  std::atomic<int> stops{0};
  GatewayShutdownWatcher watcher;
  watcher.Start(
      shutdown, [&] { ++stops; }, [&] { return arrived.load(); });
  watcher.Start(
      shutdown, [&] { stops += 10; }, [&] { return true; });  // already running: ignored
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(stops, 0);
  arrived = true;
  shutdown->notify_all();
  for (int i = 0; i < 100 && stops == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(stops, 1);
  watcher.Stop();

  GatewayShutdownWatcher idle;
  idle.Start(
      shutdown, [&] { ++stops; }, [] { return false; });
  const auto start = std::chrono::steady_clock::now();
  idle.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(stops, 1);
}

// In a child of its own (the signal goes to the whole process): a taken stop
// signal ends the watcher's wait like a remote stop, with no remote stop at all.
TEST(GatewayShutdownWatcherDeathTest, TakesTheStopSignalsOfTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          BlockGatewayStopSignals();
          WatchGatewayStopSignals();
          GatewayShutdownWatcher watcher;
          watcher.Start(
              nullptr, [signal] { _exit(StopSignalArrived() == signal ? 0 : 3); }, [] { return false; });
          ::kill(::getpid(), signal);
          std::this_thread::sleep_for(std::chrono::seconds(3));
          _exit(4);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The signal wakes the watcher in its wait, with or without a shutdown condition:
// it does not wait for its next look at the remote stop (an hour here).
TEST(GatewayShutdownWatcherDeathTest, TakesAStopSignalWithoutWaitingForItsPoll) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool with_condition : {true, false}) {
    SCOPED_TRACE(with_condition);
    EXPECT_EXIT(
        {
          BlockGatewayStopSignals();
          WatchGatewayStopSignals();
          GatewayShutdownWatcher watcher;
          watcher.Start(
              with_condition ? std::make_shared<std::condition_variable>() : nullptr,
              [] { _exit(StopSignalArrived() == SIGTERM ? 0 : 3); }, [] { return false; },
              std::chrono::hours(1));
          ::kill(::getpid(), SIGTERM);  // in its wait or before it: either way at once
          std::this_thread::sleep_for(std::chrono::seconds(10));  // a hang guard, not the goal
          _exit(4);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace quorvel::gateway
