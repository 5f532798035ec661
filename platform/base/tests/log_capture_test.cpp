// The log capture is read by the test while other threads still log.

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <zov/testing/log_capture.h>

#include <atomic>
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
// ends: the capture it fetched stays usable, and its late lines go nowhere.
TEST(LogCapture, EndsWhileAnotherThreadLogs) {
  const auto outside = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("quiet", std::make_shared<spdlog::sinks::null_sink_mt>()));
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 4; ++writer) {
    writers.emplace_back([&] {
      while (!stop.load()) spdlog::info("background line");
    });
  }
  for (int round = 0; round < 20000; ++round) {
    zov::testing::LogCapture log;
    spdlog::info("round {}", round);
    EXPECT_TRUE(log.Contains("[info] round " + std::to_string(round)));
  }
  stop = true;
  for (auto& writer : writers) writer.join();
  spdlog::set_default_logger(outside);
}

}  // namespace
