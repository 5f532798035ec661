#include "strategy/strategy_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

TEST(StrategyThread, ThrowingTaskIsLoggedAndTheLoopGoesOn) {
  quorvel::strategy::testing::LogCapture log;
  StrategyThread thread("strategy");
  thread.Start();
  ASSERT_TRUE(thread.Post([] { throw std::runtime_error("bad tick"); }));
  ASSERT_TRUE(thread.Post([] { throw 42; }));
  std::promise<bool> ran;
  ASSERT_TRUE(thread.Post([&ran, &thread] { ran.set_value(thread.OnThisThread()); }));
  auto done = ran.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(done.get());
  EXPECT_EQ(thread.FailedTasks(), 2u);
  EXPECT_TRUE(log.Contains("[error] strategy 线程任务异常: bad tick"));
  EXPECT_TRUE(log.Contains("[error] strategy 线程任务异常: 未知异常"));
  thread.Stop();
  EXPECT_FALSE(thread.Post([] {}));
}

TEST(StrategyThread, TaskMayStopItsOwnLoop) {
  auto thread = std::make_unique<StrategyThread>();
  thread->Start();
  std::promise<void> stopped;
  thread->Post([&] {
    thread->Stop();
    stopped.set_value();
  });
  ASSERT_EQ(stopped.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(thread->Post([] {}));
}

}  // namespace
}  // namespace quorvel::strategy
