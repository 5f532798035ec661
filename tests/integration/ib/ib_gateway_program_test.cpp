// The ib-varnel program under Xvfb, started as the terminal's launcher starts
// it (its configuration file, --config and --id), against the sandbox's live
// services, the fake IB Gateway and a MariaDB of the test's own.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "gateway_program_test.h"
#include "live_world.h"
#include "quorvel/launcher/gateway_config_writers.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "strategy.grpc.pb.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;

class IbGatewayProgramTest : public GatewayProgramTest {
 protected:
  void SetUp() override {
    if (!xvfb_.Start()) GTEST_SKIP() << "no Xvfb display";
    ASSERT_TRUE(peer_.Start(0).ok());
    bool db_ok = false;
    for (int attempt = 0; attempt < 3 && !db_ok; ++attempt) db_ok = db_.Start().ok();
    ASSERT_TRUE(db_ok);
    investor_ = world_.AddInvestor(1001, "ib-key", "DU000009", "ib");
    strategy_ = world_.AddStrategy(1001, 1000000, investor_.investor_id);

    char pattern[] = "/tmp/quorvel-ib-e2e-XXXXXX";
    dir_ = mkdtemp(pattern);
    quorvel::launcher::GatewayConfigSettings settings;
    quorvel::launcher::GatewayConfigWriters writers(settings, [this] {
      quorvel::launcher::GatewayEndpoints endpoints;
      endpoints.strategy_center = world_.world->Address("strategy_center");
      endpoints.message_ws = world_.world->Address("message_center");
      endpoints.strategy_router = world_.world->Address("strategy_router");
      return endpoints;
    });
    quorvel::launcher::GatewayInvestor investor;
    investor.investor_id = investor_.investor_id;
    investor.user_id = 1001;
    investor.gateway = "ib";
    investor.remote_local = "local";
    investor.trade_account = "DU000009";
    investor.auth_code = "ib-key";
    config_ = dir_ + "/ib-dorvan-" + std::to_string(investor_.investor_id) + ".yml";
    std::string message;
    ASSERT_TRUE(writers.WriteIbGatewayConfig(investor, config_, &message)) << message;
    // The fake IB Gateway and the test's MariaDB stand where the operator's would.
    YAML::Node config = YAML::LoadFile(config_);
    config["ib-trade"]["port"] = peer_.port();
    config["mysql-server"]["host"] = "127.0.0.1";
    config["mysql-server"]["port"] = db_.port();
    config["mysql-server"]["database"] = db_.options().database;
    config["mysql-server"]["user"] = db_.options().user;
    config["mysql-server"]["password"] = db_.options().password;
    std::ofstream(config_) << YAML::Dump(config);
    stub_ = strategy::StrategyService::NewStub(
        grpc::CreateChannel(world_.world->Address("trading_center"), grpc::InsecureChannelCredentials()));
  }

  zov::testing::XvfbDisplay xvfb_;
  LiveWorld world_;
  ib::IbPeer peer_;
  ib::MariaDbServer db_;
  InvestorRecord investor_;
  StrategyRecord strategy_;
  std::string config_;
  std::unique_ptr<strategy::StrategyService::Stub> stub_;
};

TEST_F(IbGatewayProgramTest, OrdersAreRefusedAndARemoteStopEndsTheProcess) {
  Launch("ib-varnel", {"--config", config_, "--id", std::to_string(investor_.investor_id)});
  ASSERT_TRUE(WaitForGateway(world_, investor_.investor_id))
      << "ib-varnel never logged in on the order channel\n"
      << output_->text();
  ASSERT_TRUE(output_->WaitFor("IB Gateway 连接成功", 10s)) << output_->text();
  ASSERT_TRUE(output_->WaitFor("【OK】ib-varnel 已启动", 10s)) << output_->text();
  EXPECT_EQ(output_->text().find('\033'), std::string::npos) << "no colour escapes in the log";
  EXPECT_EQ(db_.Query("SHOW TABLES LIKE 'strategy_orders'").value_or(""), "strategy_orders\n");
  EXPECT_TRUE(peer_.WaitForConnections(1, 2000));

  strategy::CreateOrderReq req;
  req.set_strategy_id(strategy_.strategy_id);
  req.set_order_id(1);
  req.set_symbol("AAPL");
  req.set_openclose(79);
  req.set_buysell(66);
  req.set_order_type("LMT");
  req.set_price(10.5);
  req.set_volume(100);
  strategy::CreateOrderRsp rsp;
  {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    ASSERT_TRUE(stub_->CreateOrder(&context, req, &rsp).ok());
  }
  int status = 0;
  for (int tries = 0; tries < 200 && status != 6; ++tries) {
    for (const auto& order : world_.world->state().Records(strategy_.strategy_id).orders) {
      if (order.order_id() == rsp.order_id()) status = order.status();
    }
    if (status != 6) std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(status, 6) << output_->text();
  EXPECT_TRUE(output_->WaitFor("注意：当前使用简化的IB API实现，实际下单功能需要集成完整的IB TWS API库", 5s));
  EXPECT_EQ(db_.Query("SELECT COUNT(*) FROM strategy_orders").value_or(""), "0\n");
  EXPECT_EQ(peer_.TotalBytesReceived(), 0u);
  EXPECT_EQ(output_->text().find(db_.options().password), std::string::npos);

  message_push::PushMessage stop;
  stop.mutable_investor_status_push()->set_investor_id(investor_.investor_id);
  stop.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
  const std::string channel = "investorstatus." + std::to_string(investor_.investor_id);
  std::optional<zov::os::ExitStatus> ended;
  for (int tries = 0; tries < 150 && !ended; ++tries) {
    world_.world->bus().Publish(channel, stop.SerializeAsString());
    ended = gateway_->WaitFor(100);
  }
  ASSERT_TRUE(ended.has_value()) << "ib-varnel did not end on INVESTOR_STOPPING\n" << output_->text();
  EXPECT_TRUE(ended->ok());
  gateway_.reset();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(output_->Count("[ib-varnel] 正在关闭，请稍候…"), 1) << output_->text();
  EXPECT_GE(output_->Count("investor_id=" + std::to_string(investor_.investor_id) + " status=3"), 1);
  bool reported = false;
  for (const auto& log : world_.world->state().InvestorLogs(investor_.investor_id)) {
    reported = reported || log.log().find("网关进程已退出 pid=") != std::string::npos;
  }
  EXPECT_TRUE(reported) << output_->text();
  EXPECT_TRUE(peer_.WaitForClose(0, 2000));
}

TEST_F(IbGatewayProgramTest, WithoutAPositiveIdNoWindowOpens) {
  Launch("ib-varnel", {"--config", config_, "--id", "0"});
  const auto ended = gateway_->WaitFor(10000);
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->exit_code, 2);
  EXPECT_TRUE(output_->WaitFor("缺少 --id", 2s)) << output_->text();  // the usage follows
  EXPECT_EQ(output_->text().find("[ib-varnel]"), std::string::npos);
  gateway_.reset();
}

}  // namespace
}  // namespace sandbox::testing
