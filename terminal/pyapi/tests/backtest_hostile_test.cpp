// quorvel-backtest against a hostile tick server and data centre: it ends in
// time, within its memory, and says why, never "完成" after a peer failed it.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <zov/os/process.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "datacenter.grpc.pb.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/hostile/hostile_answers.h"
#include "sandbox/services/hostile/trickle_peer.h"
#include "strategy_test_support.h"
#include "zov/testing/child_memory.h"

namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

// The first rb contract the sandbox lists today.
std::string ListedRebar(const sandbox::Sandbox& world) {
  auto stub = datacenter::DataCenter::NewStub(
      grpc::CreateChannel(world.Address("data_center"), grpc::InsecureChannelCredentials()));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  datacenter::GetInstrumentsRsp reply;
  stub->GetInstruments(&context, datacenter::GetInstrumentsReq(), &reply);
  for (const auto& instrument : reply.instruments()) {
    if (instrument.product_id() == "rb") return instrument.instrument_id();
  }
  return "rb2705";
}

class BacktestHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start().ok());
    contract_ = ListedRebar(world_);
  }

  // `on_tick`: the body of the strategy's handle_tick.
  zov::os::RunOutput Run(sandbox::HostileCase which, int64_t count = 10'000'000,
                         const std::string& on_tick = "pass") {
    sandbox::ArmHostileCase(world_, which, count);
    return RunAgainst(world_.Address("ticks_server"), world_.Address("data_center"), on_tick);
  }

  zov::os::RunOutput RunAgainst(const std::string& ticks_server, const std::string& data_center,
                                const std::string& on_tick = "pass") {
    const std::string strategy = dir_.path() + "/rebar.py";
    std::ofstream(strategy) << "def init(context):\n    set_universe(['" << contract_
                            << "'])\ndef handle_tick(context, tick):\n    " << on_tick << "\n";
    zov::os::SpawnOptions options;
    options.argv = {FromEnv("QUORVEL_BINARY_DIR") + "/bin/quorvel-backtest",
                    strategy,
                    "--start",
                    "2024-01-02",
                    "--end",
                    "2024-01-03",
                    "--ticks-server",
                    ticks_server,
                    "--data-center",
                    data_center};
    options.working_dir = dir_.path();
    options.stdout_mode = zov::os::StdioMode::kPipe;
    options.stderr_mode = zov::os::StdioMode::kPipe;
    auto ran = zov::os::Process::Run(options, "", 90'000);
    EXPECT_TRUE(ran.ok()) << ran.message();
    return ran.ok() ? ran.value() : zov::os::RunOutput{};
  }

  sandbox::Sandbox world_{sandbox::SandboxOptions::ForTests()};
  std::string contract_;
  quorvel::strategy::testing::TempDir dir_{"backtest_hostile"};
};

constexpr int64_t kMemoryBound = 500LL * 1024 * 1024;
// Peers that never answer, and peers that answer a byte a second: the run
// ends on its own within 90 s, failed, naming the data centre's address.
TEST_F(BacktestHostileTest, ASilentOrTricklingPeerEndsTheRunInTimeNamingIt) {
  sandbox::TricklePeer trickle;
  ASSERT_TRUE(trickle.Start());
  sandbox::ArmHostileCase(world_, sandbox::HostileCase::kSilent);
  const struct {
    std::string ticks_server, data_center;
  } cases[] = {{world_.Address("ticks_server"), world_.Address("data_center")},
               {trickle.Address(), trickle.Address()}};
  for (const auto& peer : cases) {
    SCOPED_TRACE(peer.data_center);
    const auto ran = RunAgainst(peer.ticks_server, peer.data_center);
    EXPECT_FALSE(ran.timed_out) << "the run must end on its own within 90 s";
    EXPECT_TRUE(ran.status.exited);
    EXPECT_NE(ran.status.exit_code, 0);
    const std::string port = peer.data_center.substr(peer.data_center.rfind(':'));
    EXPECT_NE(ran.err.find("回测失败: 数据中心: 服务 127.0.0.1" + port), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("本地回测完成"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out.find("回测结果"), std::string::npos);
  }
  EXPECT_GE(trickle.Connections(), 1);
}

TEST_F(BacktestHostileTest, BadContractTermsEndTheRunNamingTheContract) {
  const auto ran = Run(sandbox::HostileCase::kBadTerms);
  EXPECT_TRUE(ran.status.exited);
  EXPECT_NE(ran.status.exit_code, 0);
  EXPECT_NE(ran.err.find("回测失败: 合约 " + contract_ + " 的交易参数无效"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.out.find("nan"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("回测结果"), std::string::npos);
}

TEST_F(BacktestHostileTest, TenMillionTicksADayStayUnderTheMemoryBound) {
#if defined(__SANITIZE_THREAD__)
  // As the ten-million-bar case below: under the thread sanitizer the answer
  // may outlast the call's deadline it is meant to beat.
  GTEST_SKIP() << "a memory bound, checked by the plain and address-sanitizer builds";
#endif
  const auto ran = Run(sandbox::HostileCase::kHugeTicks);
  EXPECT_FALSE(ran.timed_out);
  RecordProperty("peak_child_bytes", std::to_string(zov::testing::PeakChildBytes()));
  if (zov::testing::kChildMemoryMeasured) {
    EXPECT_LT(zov::testing::PeakChildBytes(), kMemoryBound) << ran.err;
  }
  EXPECT_NE(ran.err.find("[" + contract_ + "] Tick 请求失败: Buffers full"), std::string::npos) << ran.err;
  EXPECT_NE(ran.status.exit_code, 0);
  EXPECT_EQ(ran.out.find("nan"), std::string::npos) << ran.out;
}

// The channel's memory quota cancels the call once its buffers pass it, long
// before a 460 MB reply is in (it cost 3.77 GB when kept). The strategy's read
// of the minute bars asks for it (the console run fetches no chart's bars).
TEST_F(BacktestHostileTest, TenMillionBarsAreRefusedWithinTheMemoryBound) {
#if defined(__SANITIZE_THREAD__)
  // The 460 MB answer passes through the thread sanitizer's shadow memory for
  // minutes, past the run's limit; the quota's cancel runs inside the
  // uninstrumented library.
  GTEST_SKIP() << "a memory bound, checked by the plain and address-sanitizer builds";
#endif
  const auto ran =
      Run(sandbox::HostileCase::kHugeBars, 10'000'000, "history_bars(tick.symbol, 5, '1m', 'close')");
  EXPECT_FALSE(ran.timed_out);
  RecordProperty("peak_child_bytes", std::to_string(zov::testing::PeakChildBytes()));
  if (zov::testing::kChildMemoryMeasured) {
    EXPECT_LT(zov::testing::PeakChildBytes(), kMemoryBound) << ran.err;
  }
  EXPECT_NE(ran.err.find("K线应答 " + contract_ + " 1m：应答过大，已拒绝"), std::string::npos) << ran.err;
}

}  // namespace
