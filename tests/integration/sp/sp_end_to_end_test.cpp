// sp-dorvan as its README starts it, against the sandbox on free ports and
// the simulated SP library: a live strategy's order goes through the trading
// centre to the gateway, reaches the simulated broker and comes back filled
// into the strategy's records; StopTradeInvestor ends the process with 0.
// The sandbox speaks the terminal's schemas, so the gateway runs as a child.

#include <fcntl.h>

#include "sp_sandbox_child.h"

namespace {

using namespace quorvel::gateway::sp::testing;

class SpEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start());
    dir_ = fs::temp_directory_path() / ("sp-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "config");
    std::ofstream yml(dir_ / "config" / "hk-futures-gateway.yml");
    yml << "name: hk-futures-gateway-" << world_.investor_.investor_id << "\n"
        << "strategy_router: {enabled: true, server: 'ws://" << world_.Address("strategy_router")
        << "', investor_id: " << world_.investor_.investor_id << ", apikey: SP-E2E-KEY}\n"
        << "strategy_center: {address: '" << world_.Address("strategy_center") << "'}\n"
        << "message_center: {address: '" << world_.Address("message_center") << "'}\n"
        << "datafeed: {address: '" << world_.Address("quote_feed") << "', symbols: [THSIH5]}\n";
  }

  void TearDown() override {
    KillChild(child_);
    if (!std::getenv("SP_E2E_KEEP")) fs::remove_all(dir_);  // SP_E2E_KEEP=1 keeps the gateway log
  }

  // The README's command, run in the folder that holds config/.
  void StartGateway() {
    const std::string program = BinaryDir() + "/bin/sp-dorvan";
    const std::string id = std::to_string(world_.investor_.investor_id);
    const std::string log = (dir_ / "sp-dorvan.log").string();
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      const int fd = ::open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
      ::execl(program.c_str(), "sp-dorvan", "--id", id.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
  }

  SpSandboxWorld world_{"SP-E2E-KEY"};
  fs::path dir_;
  pid_t child_ = -1;
};

TEST_F(SpEndToEndTest, LiveOrderFillsThroughTheGatewayAndStopEndsIt) {
  StartGateway();
  const auto log_path = dir_ / "sp-dorvan.log";
  ASSERT_TRUE(WaitFor([&] { return world_.live_.engine->GatewayConnected(world_.investor_.investor_id); }))
      << ReadFile(log_path);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log_path).find("启动成功。") != std::string::npos; }))
      << ReadFile(log_path);

  ASSERT_TRUE(world_.SendOrder());
  ASSERT_TRUE(WaitFor([&] { return world_.OrderFilled(); })) << ReadFile(log_path);
  const std::string log = ReadFile(log_path);
  EXPECT_NE(log.find("策略合约转码: THSIH5 -> HSIH5"), std::string::npos);
  EXPECT_NE(log.find("合约[HSIH5]"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the repeated push must not book again
  const auto records = world_.world_.state().Records(world_.strategy_.strategy_id);
  ASSERT_EQ(records.orders.size(), 1u);
  EXPECT_EQ(records.orders[0].trade_volume(), 1);

  // The owner stops the investor's trading: the gateway ends with 0.
  ASSERT_TRUE(world_.StopTradeInvestor());
  EXPECT_EQ(WaitChildExit(child_, std::chrono::seconds(20)), 0) << ReadFile(log_path);
  const std::string final_log = ReadFile(log_path);
  EXPECT_EQ(final_log.find("broker-secret"), std::string::npos);
  EXPECT_EQ(final_log.find("SP-E2E-KEY"), std::string::npos);
}

}  // namespace
