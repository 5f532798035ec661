// The trade channel's start and stop against the fake IB Gateway and a MariaDB
// the test starts: a good start, and starts that fail and leave it idle.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_strategy_center.h"
#include "ib_api/ib_wire.h"
#include "ib_test_support.h"
#include "quorvel/gateway/ib/ib_payloads.h"
#include "quorvel/gateway/ib/ib_trade_channel.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "tolmarx/event_bus/queued_event_bus.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::ib {
namespace {

class ChannelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new sandbox::ib::MariaDbServer();
    for (int attempt = 0; attempt < 3 && !db_ok_; ++attempt) db_ok_ = db_->Start().ok();
  }
  static void TearDownTestSuite() { delete db_; }

  void SetUp() override {
    ASSERT_TRUE(db_ok_);
    ASSERT_TRUE(peer_.Start(0).ok());
    path_ = std::filesystem::temp_directory_path() / ("ib-dorvan-" + std::to_string(::getpid()) + ".yml");
    WriteConfig(peer_.port(), db_->port());
    lines_ = bus_.Subscribe<ibgw::stIbGatewayLogLine>(
        [this](const ibgw::stIbGatewayLogLine& line) { published_.push_back(line.text); });
  }
  void TearDown() override { std::filesystem::remove(path_); }

  void WriteConfig(int ib_port, int db_port, std::string strategy_centre = "") {
    const int unused = sandbox::ib::FreeLoopbackTcpPort();
    if (strategy_centre.empty()) strategy_centre = "127.0.0.1:" + std::to_string(unused);
    std::ofstream(path_) << "trading_center:\n  server: ws://127.0.0.1:" << unused << "/\n  investor_id: 3\n"
                         << "  apikey: key-3\nib-trade:\n  host: 127.0.0.1\n  port: " << ib_port
                         << "\n  client_id: 0\n  account: DU123\nmysql-server:\n  host: 127.0.0.1\n  port: "
                         << db_port << "\n  database: " << db_->options().database
                         << "\n  user: " << db_->options().user << "\n  password: " << db_->options().password
                         << "\nmessage_center:\n  server: ws://127.0.0.1:" << unused
                         << "\nstrategy_center:\n  server: " << strategy_centre << "\n";
  }
  bool Published(const std::string& text) {
    bus_.Pump();
    return std::find(published_.begin(), published_.end(), text) != published_.end();
  }

  static inline sandbox::ib::MariaDbServer* db_ = nullptr;
  static inline bool db_ok_ = false;
  sandbox::ib::IbPeer peer_;
  std::filesystem::path path_;
  tolmarx::event_bus::QueuedEventBus bus_;
  tolmarx::event_bus::Subscription lines_;
  std::vector<std::string> published_;
  zov::testing::LogCapture log_;
};

TEST_F(ChannelTest, StartsStopsAndOverridesTheInvestor) {
  IbTradeChannel channel;
  std::vector<int> router_states;  // the strip's "策略交易中心" follows these
  auto states = bus_.Subscribe<ibgw::stIbServerStatus>([&](const ibgw::stIbServerStatus& status) {
    if (status.index == 2) router_states.push_back(status.status);
  });
  auto shutdown = std::make_shared<std::condition_variable>();
  ASSERT_TRUE(channel.Start(nullptr, bus_, path_.string(), shutdown, 7));
  EXPECT_FALSE(channel.Start(nullptr, bus_, path_.string(), shutdown, 7));  // already running
  EXPECT_EQ(channel.GetConfig().investor_id, 7);
  EXPECT_TRUE(Published("[ib-varnel] 命令行 --id 覆盖投资人 ID: 7"));
  EXPECT_TRUE(Published("[ib-varnel] 加载配置并开始启动: " + path_.string()));
  ASSERT_TRUE(channel.GetStrategyCenter());
  ASSERT_TRUE(channel.GetTradeClient());
  EXPECT_TRUE(peer_.WaitForConnections(1, 2000));
  EXPECT_EQ(db_->Query("SHOW TABLES LIKE 'strategy_orders'").value_or(""), "strategy_orders\n");
  EXPECT_FALSE(log_.Contains(db_->options().password));
  // Nothing listens on the router's port: the router client says it is connecting, then failed.
  for (int tries = 0; tries < 100 && router_states.empty(); ++tries) {
    bus_.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(router_states.empty()) << "the router client's state never reached the strip";
  channel.Stop();
  EXPECT_FALSE(channel.GetStrategyCenter());
  EXPECT_FALSE(channel.GetTradeClient());
  EXPECT_TRUE(peer_.WaitForClose(0, 2000));
  // The API start, then the login's open-order, completed-order and execution queries.
  EXPECT_EQ(peer_.ReceivedMessageIds(),
            (std::vector<int>{ib_api::kStartApi, ib_api::kReqOpenOrders, ib_api::kReqCompletedOrders,
                              ib_api::kReqExecutions}));
  EXPECT_TRUE(log_.Contains("[info] ib-varnel 通道已停止"));
  channel.Stop();  // a second stop does nothing
  EXPECT_EQ(log_.Count("ib-varnel 通道已停止"), 1u);
}

TEST_F(ChannelTest, FailedStartsLeaveTheChannelIdle) {
  IbTradeChannel channel;
  // IB not listening.
  WriteConfig(sandbox::ib::FreeLoopbackTcpPort(), db_->port());
  EXPECT_FALSE(channel.Start(nullptr, bus_, path_.string(), nullptr, -1));
  EXPECT_TRUE(Published("[ib-varnel] IB Gateway 连接失败"));
  EXPECT_TRUE(log_.Contains("code=502"));
  EXPECT_FALSE(channel.running());
  EXPECT_FALSE(channel.GetStrategyCenter());
  // The database refusing.
  WriteConfig(peer_.port(), sandbox::ib::FreeLoopbackTcpPort());
  EXPECT_FALSE(channel.Start(nullptr, bus_, path_.string(), nullptr, -1));
  EXPECT_FALSE(channel.running());
  EXPECT_FALSE(log_.Contains(db_->options().password));
  // A missing file.
  EXPECT_FALSE(channel.Start(nullptr, bus_, "/nonexistent/ib-dorvan.yml", nullptr, -1));
  EXPECT_FALSE(channel.running());
  // And then a good start.
  WriteConfig(peer_.port(), db_->port());
  EXPECT_TRUE(channel.Start(nullptr, bus_, path_.string(), nullptr, -1));
  EXPECT_EQ(channel.GetConfig().investor_id, 3);
  channel.Stop();
}

// An IB Gateway that refuses the connection is the gateway's failed broker
// login: the centre hears why right after the investor's announcement, though
// the start gives up before it would open its stream.
TEST_F(ChannelTest, ARefusedIbLoginReachesTheStrategyCentre) {
  IbTradeChannel channel;
  // A failed start whose centre is down: its line is not the next start's.
  WriteConfig(sandbox::ib::FreeLoopbackTcpPort(), db_->port());
  EXPECT_FALSE(channel.Start(nullptr, bus_, path_.string(), nullptr, -1));
  quorvel::gateway::testing::FakeStrategyCenter centre;
  const int refused = sandbox::ib::FreeLoopbackTcpPort();
  WriteConfig(refused, db_->port(), centre.Address());
  EXPECT_FALSE(channel.Start(nullptr, bus_, path_.string(), nullptr, -1));
  EXPECT_FALSE(channel.running());
  ASSERT_TRUE(centre.WaitForReceived(2));
  const auto received = centre.AllReceived();
  ASSERT_TRUE(received[0].message.has_investor_auth());
  EXPECT_EQ(received[0].message.investor_auth().investor_id(), 3);
  const auto& log = received[1].message.investor_log();
  EXPECT_EQ(log.investor_id(), 3);
  ASSERT_EQ(log.logs_size(), 1);
  EXPECT_EQ(log.logs(0).level(), 3);
  EXPECT_EQ(log.logs(0).log(), "登录失败, IB Gateway 连接失败: 127.0.0.1:" + std::to_string(refused));
  CStrategyCenterClient::Instance()->Finish();
  EXPECT_EQ(centre.AllReceived().size(), 2u);
}

}  // namespace
}  // namespace quorvel::gateway::ib
