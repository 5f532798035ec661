/*
 * Runs real strategy threads and checks how they treat failing tasks, thread identity and
 * stopping. Tasks report back through promises, and the test waits at most five seconds on each,
 * so a stuck loop fails the test instead of hanging at that wait.
 */
#include "strategy/strategy_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <utility>

#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

TEST(StrategyThread, ThrowingTaskIsLoggedAndTheLoopGoesOn) {
  quorvel::strategy::testing::LogCapture log;
  StrategyThread thread("strategy");
  thread.Start();
  ASSERT_TRUE(thread.Post([] { throw std::runtime_error("bad tick"); }));
  // An int carries no what() text, so the log line for this one ends in the generic wording
  // checked below.
  ASSERT_TRUE(thread.Post([] { throw 42; }));
  std::promise<bool> ran;
  // This task's result shows that the loop outlived both throws, and the failure count is read
  // only after it has run.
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

// A task knows it runs on a strategy's loop; the thread that posted it, and
// one the task starts, do not.
TEST(StrategyThread, OnlyALoopsOwnThreadIsAStrategyThread) {
  EXPECT_FALSE(OnAStrategyThread());
  StrategyThread thread("strategy");
  thread.Start();
  std::promise<std::pair<bool, bool>> seen;
  ASSERT_TRUE(thread.Post([&seen] {
    // The explicit async policy forces a new thread; a deferred call would run inside get() on the
    // loop's own thread and report true.
    const bool helper = std::async(std::launch::async, [] { return OnAStrategyThread(); }).get();
    seen.set_value({OnAStrategyThread(), helper});
  }));
  auto done = seen.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto [in_task, in_helper] = done.get();
  EXPECT_TRUE(in_task);
  EXPECT_FALSE(in_helper);
  EXPECT_FALSE(OnAStrategyThread());
  thread.Stop();
}

// Stop() must not wait for the loop's thread here, as that thread is the caller. The promise is
// fulfilled only once Stop() has returned.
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
