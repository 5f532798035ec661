// chart-render against a hostile tick server: it ends in time with a clear
// message, keeps its memory, and refuses bars no calendar holds.
#include <gtest/gtest.h>
#include <zov/os/process.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "net/ticks_history.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/hostile/hostile_answers.h"
#include "sandbox/services/hostile/trickle_peer.h"
#include "zov/testing/child_memory.h"
#include "zov/testing/temp_dir.h"

namespace {

constexpr int64_t kMemoryBound = 500LL * 1024 * 1024;

class ChartRenderHostileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world_.Start().ok()); }

  zov::os::RunOutput Render(sandbox::HostileCase which, int64_t count = 10'000'000,
                            const std::vector<std::string>& more = {}) {
    sandbox::ArmHostileCase(world_, which, count);
    return RenderFrom(world_.Address("ticks_server"), more);
  }

  zov::os::RunOutput RenderFrom(const std::string& address, const std::vector<std::string>& more = {}) {
    zov::os::SpawnOptions options;
    options.argv = {CHART_RENDER_PROGRAM,
                    dir_.File("chart.png"),
                    "--sandbox",
                    address,
                    "--symbol",
                    "rb2505",
                    "--period",
                    "5m",
                    "--from",
                    "20251208",
                    "--to",
                    "20251212"};
    options.argv.insert(options.argv.end(), more.begin(), more.end());
    options.stdout_mode = zov::os::StdioMode::kPipe;
    options.stderr_mode = zov::os::StdioMode::kPipe;
    auto ran = zov::os::Process::Run(options, "", 90'000);
    EXPECT_TRUE(ran.ok()) << ran.message();
    return ran.ok() ? ran.value() : zov::os::RunOutput{};
  }

  sandbox::Sandbox world_{sandbox::SandboxOptions::ForTests()};
  zov::testing::TempDir dir_{"chart_hostile"};
};

// A tick server that never answers, and one that answers a byte a second:
// both end within the 30 s deadline with the message naming the address.
TEST_F(ChartRenderHostileTest, ASilentOrTricklingTickServerEndsWithAClearMessage) {
  sandbox::TricklePeer trickle;
  ASSERT_TRUE(trickle.Start());
  sandbox::ArmHostileCase(world_, sandbox::HostileCase::kSilent);
  for (const std::string& address : {world_.Address("ticks_server"), trickle.Address()}) {
    SCOPED_TRACE(address);
    const auto started = std::chrono::steady_clock::now();
    const auto ran = RenderFrom(address);
    EXPECT_FALSE(ran.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
    EXPECT_NE(ran.status.exit_code, 0);
    EXPECT_NE(ran.err.find("chart-render: no 5m bars of rb2505 from the tick server at " + address),
              std::string::npos)
        << ran.err;
  }
  EXPECT_GE(trickle.Connections(), 1);
}

// The channel's memory quota cancels the call once its buffers pass it, long
// before a 460 MB reply is in (it cost 3.77 GB when kept, 507 MB when held
// whole to be refused for its size).
TEST_F(ChartRenderHostileTest, TenMillionBarsAreRefusedWithinTheMemoryBound) {
  const auto ran = Render(sandbox::HostileCase::kHugeBars);
  EXPECT_FALSE(ran.timed_out);
  EXPECT_NE(ran.status.exit_code, 0) << "an oversized reply is refused, not drawn";
  EXPECT_NE(ran.err.find("chart-render: no 5m bars of rb2505 from the tick server at " +
                         world_.Address("ticks_server")),
            std::string::npos)
      << ran.err;
  EXPECT_NE((ran.out + ran.err).find("K线应答 rb2505 5m：应答过大，已拒绝"), std::string::npos)
      << ran.out << ran.err;
  RecordProperty("peak_child_bytes", std::to_string(zov::testing::PeakChildBytes()));
  if (zov::testing::kChildMemoryMeasured) {
    EXPECT_LT(zov::testing::PeakChildBytes(), kMemoryBound) << ran.out << ran.err;
  }
}

// The same for a day of ten million ticks replayed onto the chart.
TEST_F(ChartRenderHostileTest, TenMillionTicksAreRefusedWithinTheMemoryBound) {
  const auto ran = Render(sandbox::HostileCase::kHugeTicks, 10'000'000, {"--replay", "20251212"});
  EXPECT_FALSE(ran.timed_out);
  EXPECT_NE(ran.status.exit_code, 0) << "an oversized reply is refused, not replayed";
  EXPECT_NE(
      ran.err.find("chart-render: no ticks of rb2505 on 20251212 from " + world_.Address("ticks_server")),
      std::string::npos)
      << ran.err;
  EXPECT_NE((ran.out + ran.err).find("Tick应答 rb2505：应答过大，已拒绝"), std::string::npos)
      << ran.out << ran.err;
  RecordProperty("peak_child_bytes", std::to_string(zov::testing::PeakChildBytes()));
  if (zov::testing::kChildMemoryMeasured) {
    EXPECT_LT(zov::testing::PeakChildBytes(), kMemoryBound) << ran.out << ran.err;
  }
}

// A reply within what its request can bring (five days of 5m bars) still
// reaches the chart whole.
TEST_F(ChartRenderHostileTest, AReplyWithinWhatWasAskedIsDrawn) {
  const int asked = quorvel::net::BarsAsked("5m", "20251208", "20251212");
  const auto ran = Render(sandbox::HostileCase::kHugeBars, asked - 400);
  EXPECT_EQ(ran.status.exit_code, 0) << ran.out << ran.err;
  EXPECT_EQ((ran.out + ran.err).find("应答过大"), std::string::npos) << ran.out << ran.err;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("chart.png")));
}

TEST_F(ChartRenderHostileTest, ABarAtTheEndOfTheCalendarIsRefusedWithOneWarning) {
  const auto ran = Render(sandbox::HostileCase::kFarFutureBar);
  EXPECT_EQ(ran.status.exit_code, 0) << ran.err;
  const std::string log = ran.out + ran.err;
  const std::string warning = "K线应答 rb2505 5m：1 条时间超出 1990-2100 或价格无效，已丢弃";
  const size_t first = log.find(warning);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("chart.png")));
}

}  // namespace
