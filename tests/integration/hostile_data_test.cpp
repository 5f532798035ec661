// The backtest and chart-render against a tick server whose replies are
// well formed and wrong as data. Each case ends with the line that names
// the fault and either the clean run's result or a failed exit naming the
// peer, within its memory.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <zov/os/process.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datacenter.grpc.pb.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/hostile/hostile_answers.h"
#include "zov/testing/child_memory.h"
#include "zov/testing/temp_dir.h"

namespace {

// 500 MiB, or 524,288,000 bytes. Both tests compare the peak memory of their child programs with
// it, and a peak of exactly this size already fails.
constexpr int64_t kMemoryBound = 500LL * 1024 * 1024;

// An unset variable reads as the empty string, because a std::string must not be built from a null
// pointer.
std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

// The first rb contract the sandbox lists today.
std::string ListedRebar(const sandbox::Sandbox& world) {
  auto stub = datacenter::DataCenter::NewStub(
      grpc::CreateChannel(world.Address("data_center"), grpc::InsecureChannelCredentials()));
  grpc::ClientContext context;
  // Without a deadline a server that never answers would block the test here for good; ten seconds
  // bounds the wait.
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  datacenter::GetInstrumentsRsp reply;
  stub->GetInstruments(&context, datacenter::GetInstrumentsReq(), &reply);
  for (const auto& instrument : reply.instruments()) {
    if (instrument.product_id() == "rb") return instrument.instrument_id();
  }
  // Also the answer when the call fails or runs out of time, since the loop then finds no
  // instrument to match.
  return "rb2705";
}

// Runs a program to its end with a limit of 120 s and keeps standard output and standard error
// apart, because callers look for the result in one and the failure in the other. If the run
// itself fails, the test is marked failed and an empty output comes back, so callers carry on with
// their own checks.
zov::os::RunOutput RunChild(std::vector<std::string> argv, const std::string& dir) {
  zov::os::SpawnOptions options;
  options.argv = std::move(argv);
  options.working_dir = dir;
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kPipe;
  auto ran = zov::os::Process::Run(options, "", 120'000);
  EXPECT_TRUE(ran.ok()) << ran.message();
  return ran.ok() ? ran.value() : zov::os::RunOutput{};
}

// A strategy that trades on its tick count, so a tick more or less, or one
// out of order, shows in its result; it reads the minute bars too (the
// daily bars come before the run).
std::string Strategy(const std::string& contract) {
  // The counter sits in a list so that handle_tick can change it without a global declaration. It
  // is never reset, so it runs on across the days. Buys fall on ticks 1000, 5000, 9000 and so on,
  // sells on 3000, 7000 and so on: 5000 % 4000 is 1000, 7000 % 4000 is 3000. One lost or doubled
  // tick therefore moves every later trade to another tick.
  return "seen = [0]\n"
         "def init(context):\n"
         "    set_universe(['" +
         contract +
         "'])\n"
         "def handle_tick(context, tick):\n"
         "    seen[0] += 1\n"
         "    history_bars(tick.symbol, 5, '1m', 'close')\n"
         "    if seen[0] % 4000 == 1000:\n"
         "        buy_open(tick.symbol, tick.price, 1)\n"
         "    elif seen[0] % 4000 == 3000:\n"
         "        sell_close(tick.symbol, tick.price, 1)\n"
         "def after_trading(context):\n"
         "    print('收盘后 Tick', seen[0], '总资产', context.portfolio.total_value)\n";
}

zov::os::RunOutput Backtest(const sandbox::Sandbox& world, const std::string& contract,
                            const zov::testing::TempDir& dir) {
  const std::string strategy = dir.File("rebar.py");
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before the child reads it. Each run overwrites the file of the one before.
  std::ofstream(strategy) << Strategy(contract);
  return RunChild({FromEnv("QUORVEL_BINARY_DIR") + "/bin/quorvel-backtest", strategy, "--start", "2024-01-02",
                   "--end", "2024-01-03", "--ticks-server", world.Address("ticks_server"), "--data-center",
                   world.Address("data_center")},
                  dir.path());
}

// The run's result: its trades and report (standard output) and its
// after-trading lines (the strategy's log).
// The run's own time ("回测时间") is left out.
std::string ResultOf(const zov::os::RunOutput& ran) {
  std::string result;
  std::istringstream out(ran.out);
  for (std::string line; std::getline(out, line);) {
    // rfind with position 0 matches only at the start of the line, so this is a prefix test.
    if (line.rfind("回测时间", 0) != 0) result += line + "\n";
  }
  std::istringstream err(ran.err);
  for (std::string line; std::getline(err, line);) {
    // The rest of standard error is dropped on purpose: a spoiled run logs warnings the control
    // run lacks, and they would break the exact comparison of the two results.
    if (line.find("收盘后 Tick") != std::string::npos) result += line + "\n";
  }
  return result;
}

struct Case {
  const char* name;
  sandbox::HostileCase spoil;
  int64_t count;
  std::string line;  // in the log, with "{peer}" for the tick server's address
  bool fails;        // a failed exit naming the peer, else the control's result
  // Set on the rows with millions of entries, which are left out under the thread sanitizer.
  bool measured = false;
};

class HostileDataTest : public ::testing::Test {
 protected:
  zov::testing::TempDir dir_{"hostile_data"};
};

// Fills in the first "{peer}" (6 characters); text without it comes back unchanged. The address is
// known only once the row's sandbox has started, hence the placeholder.
std::string WithPeer(std::string text, const std::string& peer) {
  const auto at = text.find("{peer}");
  if (at != std::string::npos) text.replace(at, 6, peer);
  return text;
}

TEST_F(HostileDataTest, BacktestOnSpoiledTicksAndBars) {
  std::string control;
  std::string contract;
  {
    sandbox::Sandbox world{sandbox::SandboxOptions::ForTests()};
    ASSERT_TRUE(world.Start().ok());
    // Asked once, so that the control and every spoiled run trade the same contract and their
    // results can be compared.
    contract = ListedRebar(world);
    const auto ran = Backtest(world, contract, dir_);
    ASSERT_EQ(ran.status.exit_code, 0) << ran.err;
    control = ResultOf(ran);
    // These two checks keep the control meaningful: were both parts missing from it, a spoiled run
    // that printed nothing could still compare equal.
    ASSERT_NE(control.find("回测结果"), std::string::npos) << ran.out;
    ASSERT_NE(control.find("收盘后 Tick"), std::string::npos) << ran.out;
  }
  const std::string day = "Tick应答 " + contract + " 20240102：";
  const Case cases[] = {
      {"negative prices", sandbox::HostileCase::kNegativeTicks, 0, day, true},
      {"zero prices", sandbox::HostileCase::kZeroTicks, 0, day, true},
      {"volume INT_MIN", sandbox::HostileCase::kVolumeMinTicks, 0, day, true},
      {"tripled shuffled ticks", sandbox::HostileCase::kTripledTicks, 0, day, false},
      {"6.5 M tiny ticks", sandbox::HostileCase::kTinyTicks, 6'500'000, "{peer} 的应答有 ", true, true},
      {"8 M tiny bars", sandbox::HostileCase::kTinyBars, 8'000'000,
       "K线应答 " + contract + " 1d：应答过大，已拒绝（{peer} 的应答有 8000", false, true},
  };
  // Runs parallel to the cases: entry idx is the text that must follow row idx's own line in the
  // log. A row added or moved above needs the same change here.
  const std::string line_of[] = {
      "条价格无效或不大于 0，已丢弃", "条价格无效或不大于 0，已丢弃", "条成交量或持仓量为负，已丢弃",
      "条完全重复，已丢弃",           "多于所请求的 172800 条",       "多于所请求的",
  };
  for (size_t idx = 0; idx < std::size(cases); ++idx) {
    const Case& row = cases[idx];
    SCOPED_TRACE(row.name);
#if defined(__SANITIZE_THREAD__)
    if (row.measured) continue;  // the thread sanitizer outlasts the deadlines these beat
#endif
    // A new sandbox for each row, so the fault armed for one cannot reach the next.
    sandbox::Sandbox world{sandbox::SandboxOptions::ForTests()};
    ASSERT_TRUE(world.Start().ok());
    sandbox::ArmHostileCase(world, row.spoil, row.count);
    const std::string peer = world.Address("ticks_server");
    const auto ran = Backtest(world, contract, dir_);
    EXPECT_FALSE(ran.timed_out);
    const std::string log = ran.out + ran.err;
    const std::string line = WithPeer(row.line, peer);
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    if (at != std::string::npos) {
      // The search starts where the row's line was found, so the same words earlier in the log do
      // not count.
      EXPECT_NE(log.find(line_of[idx], at), std::string::npos) << log;
    }
    if (row.fails) {
      EXPECT_NE(ran.status.exit_code, 0) << log;
      EXPECT_NE(ran.err.find("回测失败"), std::string::npos) << log;
      EXPECT_NE(ran.err.find(peer), std::string::npos) << "the failure names the peer: " << log;
      EXPECT_EQ(ran.out.find("回测结果"), std::string::npos) << ran.out;
    } else {
      EXPECT_EQ(ran.status.exit_code, 0) << log;
      // Exact equality shows the repair was complete. With tripled ticks, for example, a single
      // surviving duplicate or a wrong order would shift the tick count or the trades.
      EXPECT_EQ(ResultOf(ran), control) << log;
    }
  }
  // Recorded even where child memory is not measured; only the bound below depends on that.
  RecordProperty("peak_child_bytes", std::to_string(zov::testing::PeakChildBytes()));
  if (zov::testing::kChildMemoryMeasured) {
    EXPECT_LT(zov::testing::PeakChildBytes(), kMemoryBound);
  }
}

// Symbol, period and dates are fixed, and the expected messages and the price scale check rely on
// them. The dump is the text file ScaleMin reads.
zov::os::RunOutput Render(const sandbox::Sandbox& world, const zov::testing::TempDir& dir) {
  return RunChild(
      {CHART_RENDER_PROGRAM, dir.File("chart.png"), "--sandbox", world.Address("ticks_server"), "--symbol",
       "rb2505", "--period", "5m", "--from", "20251208", "--to", "20251212", "--dump", dir.File("chart.txt")},
      dir.path());
}

// The price scale's lowest figure in a chart's dump.
double ScaleMin(const std::string& dump_path) {
  std::ifstream in(dump_path);
  for (std::string line; std::getline(in, line);) {
    // The 4 skips "min=", and atof stops at the first character that is not part of the number.
    if (line.rfind("scale price ", 0) == 0) return std::atof(line.substr(line.find("min=") + 4).c_str());
  }
  // A missing file or scale line gives -1, which fails the caller's check for a minimum above
  // 1000.
  return -1;
}

TEST_F(HostileDataTest, ChartRenderOnSpoiledBars) {
  {
    // One bar at open = low = 0 once set the scale to 0…3311, every candle a line at the top.
    sandbox::Sandbox world{sandbox::SandboxOptions::ForTests()};
    ASSERT_TRUE(world.Start().ok());
    sandbox::ArmHostileCase(world, sandbox::HostileCase::kZeroBar);
    const auto ran = Render(world, dir_);
    EXPECT_EQ(ran.status.exit_code, 0) << ran.err;
    const std::string log = ran.out + ran.err;
    const std::string warning = "K线数据中有 1 根无法绘制";
    const size_t first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    // If the warning was not found at all, first + 1 wraps round to 0 and the whole log is
    // searched again, so only the check above fails.
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << "counted once: " << log;
    EXPECT_GT(ScaleMin(dir_.File("chart.txt")), 1000) << "the scale sits on the real prices";
  }
#if !defined(__SANITIZE_THREAD__)
  {
    sandbox::Sandbox world{sandbox::SandboxOptions::ForTests()};
    ASSERT_TRUE(world.Start().ok());
    sandbox::ArmHostileCase(world, sandbox::HostileCase::kTinyBars, 8'000'000);
    const std::string peer = world.Address("ticks_server");
    const auto ran = Render(world, dir_);
    EXPECT_FALSE(ran.timed_out);
    // Unlike the single bad bar, a refused reply leaves nothing to draw, so the program must fail.
    EXPECT_NE(ran.status.exit_code, 0);
    const std::string log = ran.out + ran.err;
    EXPECT_NE(log.find("K线应答 rb2505 5m：应答过大，已拒绝（" + peer + " 的应答有 8000"), std::string::npos)
        << log;
    EXPECT_NE(log.find("多于所请求的 1440 条"), std::string::npos) << log;
    EXPECT_NE(ran.err.find("chart-render: no 5m bars of rb2505 from the tick server at " + peer),
              std::string::npos)
        << ran.err;
    // The server did answer, only with too much, so the message must not hint that it is down.
    EXPECT_EQ(ran.err.find("is the sandbox running"), std::string::npos) << ran.err;
    RecordProperty("peak_child_bytes", std::to_string(zov::testing::PeakChildBytes()));
    if (zov::testing::kChildMemoryMeasured) {
      EXPECT_LT(zov::testing::PeakChildBytes(), kMemoryBound);
    }
  }
#endif
}

}  // namespace
