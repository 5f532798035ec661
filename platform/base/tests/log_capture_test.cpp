// The log capture is read by the test while other threads still log.

#include <gtest/gtest.h>
#include <zov/testing/log_capture.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(LogCapture, ReadsWhileAnotherThreadLogs) {
  zov::testing::LogCapture log;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int idx = 0; idx < 20000; ++idx) spdlog::info("line {}", idx);
    done = true;
  });
  size_t seen = 0;
  while (!done.load()) seen = std::max(seen, log.Count("line "));
  writer.join();
  EXPECT_EQ(log.Count("line "), 20000u);
  EXPECT_LE(seen, 20000u);
  EXPECT_TRUE(log.Contains("[info] line 19999"));
}

// A worker or a library's callback may still be logging when a test's capture
// ends: its sink leaves the dispatch under the lock those lines pass.
TEST(LogCapture, EndsWhileAnotherThreadLogs) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 4; ++writer) {
    writers.emplace_back([&] {
      // Below the console's level: only a live capture keeps these.
      while (!stop.load()) spdlog::debug("background line");
    });
  }
  for (int round = 0; round < 20000; ++round) {
    zov::testing::LogCapture log;
    spdlog::info("round {}", round);
    EXPECT_TRUE(log.Contains("[info] round " + std::to_string(round)));
  }
  stop = true;
  for (auto& writer : writers) writer.join();
}

// Captures overlap in any order: each keeps the lines of its own life, and
// the logger's level comes back when the last one ends.
TEST(LogCapture, OverlappingCapturesEndInAnyOrder) {
  const auto level = spdlog::default_logger()->level();
  auto first = std::make_unique<zov::testing::LogCapture>();
  spdlog::debug("one");
  auto second = std::make_unique<zov::testing::LogCapture>();
  first.reset();
  spdlog::debug("two");
  EXPECT_FALSE(second->Contains("one"));
  EXPECT_TRUE(second->Contains("[debug] two"));
  EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::trace);
  second.reset();
  EXPECT_EQ(spdlog::default_logger()->level(), level);
}

}  // namespace
