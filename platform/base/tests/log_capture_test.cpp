// The log capture is read by the test while other threads still log.

#include <zov/testing/log_capture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

}  // namespace
