// The qmt-varnel program under Xvfb, started as the terminal's launcher
// starts it (its configuration file, --config and --id), against the
// sandbox's live services and the QMT-side stand-in on a redis-server of the
// test's own.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "gateway_program_test.h"
#include "live_world.h"
#include "quorvel/launcher/gateway_config_writers.h"
#include "sandbox/qmt/qmt_stand_in.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;
using qmt::QmtStandIn;
using qmt::RedisServerChild;
using qmt::StandInOptions;

// Sets up what one gateway process needs: a display, a Redis, the live services with an investor
// and a strategy, the QMT side, and a configuration file from the launcher's own writer. The
// base's TearDown stops the gateway before these members are destroyed, so the program never
// outlives its services within a normal run.
class QmtGatewayProgramTest : public GatewayProgramTest {
 protected:
  void SetUp() override {
    // A skip here also skips the test body, but TearDown still runs; dir_ is empty then, and the
    // base removes no folder.
    if (!xvfb_.Start()) GTEST_SKIP() << "no Xvfb display";
    ASSERT_TRUE(redis_.Start(0).ok());
    investor_ = world_.AddInvestor(1001, "qmt-key", "310000009", "qmt");
    strategy_ = world_.AddStrategy(1001, 1000000, investor_.investor_id);
    StandInOptions options;
    options.port = redis_.port();
    // Must be the investor's trade account: the gateway reads the snapshot key that ends in this
    // number, as the first test's log line shows.
    options.account_id = "310000009";
    stand_in_ = std::make_unique<QmtStandIn>(options);
    ASSERT_TRUE(stand_in_->Start().ok());

    // An array rather than a string literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/quorvel-qmt-e2e-XXXXXX";
    dir_ = mkdtemp(pattern);
    quorvel::launcher::GatewayConfigSettings settings;
    settings.qmt_redis_port = redis_.port();
    // The addresses are asked from the running world, whose services are the ones this test's
    // gateway must reach.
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
    investor.gateway = "qmt";
    investor.remote_local = "local";
    investor.trade_account = "310000009";
    investor.auth_code = "qmt-key";
    config_ = dir_ + "/qmt-" + std::to_string(investor_.investor_id) + ".yml";
    std::string message;
    ASSERT_TRUE(writers.WriteQmtGatewayConfig(investor, config_, &message)) << message;
    // The stub calls as user 1001, who owns both the investor and the strategy, through a session
    // opened for that user.
    stub_ = strategy::StrategyService::NewStub(sandbox::testing::SessionChannel(
        world_.world->Address("trading_center"), world_.world->state().OpenSession(1001)));
  }

  zov::testing::XvfbDisplay xvfb_;
  LiveWorld world_;
  RedisServerChild redis_;
  std::unique_ptr<QmtStandIn> stand_in_;
  InvestorRecord investor_;
  StrategyRecord strategy_;
  std::string config_;
  std::unique_ptr<strategy::StrategyService::Stub> stub_;
};

// Follows one order from the strategy's gRPC call through the gateway and Redis to its fill in the
// centre's records, then ends the process by a pushed status.
TEST_F(QmtGatewayProgramTest, StrategyOrderIsFilledThroughRedisAndARemoteStopEndsTheProcess) {
  Launch("qmt-varnel", {"--config", config_, "--id", std::to_string(investor_.investor_id)});
  ASSERT_TRUE(WaitForGateway(world_, investor_.investor_id))
      << "qmt-varnel never logged in on the order channel\n"
      << output_->text();
  // The order is sent only after the snapshot has been read and the channel reported as started,
  // so start-up cannot interfere with the fill.
  ASSERT_TRUE(output_->WaitFor("PullSnapshotFromRedisKey: 已从 qmt:live:snapshot:310000009", 5s))
      << output_->text();
  ASSERT_TRUE(output_->WaitFor("【OK】qmt-varnel QMT 通道已启动", 5s)) << output_->text();
  EXPECT_EQ(output_->text().find('\033'), std::string::npos) << "no colour escapes in the log";

  strategy::CreateOrderReq req;
  req.set_strategy_id(strategy_.strategy_id);
  req.set_order_id(1);
  req.set_symbol("sh600000");
  req.set_openclose(79);
  req.set_buysell(66);
  req.set_order_type("LMT");
  req.set_price(10.5);
  req.set_volume(100);
  strategy::CreateOrderRsp rsp;
  {
    // A ClientContext serves a single call; its deadline turns a service that does not answer into
    // a failed assertion instead of a hang.
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    ASSERT_TRUE(stub_->CreateOrder(&context, req, &rsp).ok());
  }
  ASSERT_EQ(rsp.code(), 0) << rsp.message();

  // The order reached Redis in the exchange-suffix form and was filled there.
  for (int tries = 0; tries < 200 && stand_in_->Received().empty(); ++tries)
    std::this_thread::sleep_for(25ms);
  // The loop above ends at the first signal or after 200 waits of 25 ms, about 5 s; exactly one
  // signal may have arrived.
  ASSERT_EQ(stand_in_->Received().size(), 1u);
  EXPECT_NE(stand_in_->Received()[0].find(R"("symbol":"600000.SH")"), std::string::npos);
  int status = 0;
  // Status 3 is the filled state. The fill travels back through Redis, the gateway and the centre,
  // so the record is polled for up to about 5 s.
  for (int tries = 0; tries < 200 && status != 3; ++tries) {
    for (const auto& order : world_.world->state().Records(strategy_.strategy_id).orders) {
      // Looked up by the id in the centre's answer, not by the 1 sent in the request.
      if (order.order_id() == rsp.order_id()) status = order.status();
    }
    if (status != 3) std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(status, 3) << output_->text();
  EXPECT_TRUE(output_->WaitFor("order_status=3", 5s));

  message_push::PushMessage stop;
  stop.mutable_investor_status_push()->set_investor_id(investor_.investor_id);
  stop.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
  const std::string channel = "investorstatus." + std::to_string(investor_.investor_id);
  std::optional<zov::os::ExitStatus> ended;
  // The stop is published again before each 100 ms wait, up to 150 times or about 15 s, so the
  // test does not hang on a single message being heard.
  for (int tries = 0; tries < 150 && !ended; ++tries) {
    world_.world->bus().Publish(channel, stop.SerializeAsString());
    ended = gateway_->WaitFor(100);
  }
  ASSERT_TRUE(ended.has_value()) << "qmt-varnel did not end on INVESTOR_STOPPING\n" << output_->text();
  EXPECT_TRUE(ended->ok());
  // The process has ended; with gateway_ empty, TearDown does not try to stop it.
  gateway_.reset();
  // Count looks once and does not wait, so the reader thread gets a moment to take the last output
  // from the pipe.
  std::this_thread::sleep_for(100ms);
  // Exactly one line, even if the loop above published the stop several times.
  EXPECT_EQ(output_->Count("[qmt-varnel] 收到远程停止指令，正在退出进程..."), 1) << output_->text();
  bool reported = false;
  for (const auto& log : world_.world->state().InvestorLogs(investor_.investor_id)) {
    reported = reported || log.log().find("网关进程已退出 pid=") != std::string::npos;
  }
  EXPECT_TRUE(reported) << output_->text();
}

TEST_F(QmtGatewayProgramTest, RouterSyncRequestPutsTheSnapshotPositionsIntoTheStrategy) {
  // The launcher leaves the gRPC address to be derived (router host, port 8310); here the
  // trading centre listens on a free port, so the file names it.
  YAML::Node config = YAML::LoadFile(config_);
  config["strategy_router"]["grpc_server"] = world_.world->Address("trading_center");
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // Launch starts the program that reads it.
  std::ofstream(config_) << YAML::Dump(config);
  Launch("qmt-varnel", {"--config", config_, "--id", std::to_string(investor_.investor_id)});
  ASSERT_TRUE(WaitForGateway(world_, investor_.investor_id)) << output_->text();
  ASSERT_TRUE(output_->WaitFor("PullSnapshotFromRedisKey: 已从", 5s)) << output_->text();
  // Only the first of the four positions may be taken over: the second has volume 0, the third a
  // dash for its code, the fourth no open price. The fraction in 100.9 is cut off, giving 100
  // shares and not 101.
  const std::string snapshot =
      R"({"account_id":"310000009","account":[{"m_dAvailable":5000.5}],"positions":[)"
      R"({"m_strInstrumentID":"sh600000","m_nVolume":100.9,"m_dOpenPrice":10.5,"m_dLastPrice":10.8},)"
      R"({"m_strInstrumentID":"sh600001","m_nVolume":0,"m_dOpenPrice":1},)"
      R"({"m_strInstrumentID":"—","m_nVolume":5,"m_dOpenPrice":1},)"
      R"({"m_strInstrumentID":"sh600002","m_nVolume":5}]})";
  ASSERT_TRUE(stand_in_->PublishStatus(snapshot).ok());
  // The available cash in the output shows that the gateway has received this snapshot and not
  // just the one read at start.
  ASSERT_TRUE(output_->WaitFor("5000.5", 5s)) << output_->text();
  std::this_thread::sleep_for(300ms);  // the window takes it on its own thread

  strategy::RequestInvestorSyncAccountReq req;
  req.set_strategy_id(strategy_.strategy_id);
  req.set_apikey(strategy_.apikey);
  strategy::RequestInvestorSyncAccountRsp rsp;
  grpc::ClientContext context;
  // The sync needs the gateway's part in it too, so it gets longer than the 5 s of a plain order
  // call.
  context.set_deadline(std::chrono::system_clock::now() + 20s);
  ASSERT_TRUE(stub_->RequestInvestorSyncAccount(&context, req, &rsp).ok());
  ASSERT_EQ(rsp.code(), 0) << rsp.message() << "\n" << output_->text();
  EXPECT_EQ(rsp.synced_positions(), 1);
  const auto positions = world_.world->state().Records(strategy_.strategy_id).positions;
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].symbol(), "sh600000");
  EXPECT_EQ(positions[0].volume(), 100);
  EXPECT_DOUBLE_EQ(positions[0].avg_price(), 10.5);
  EXPECT_TRUE(output_->WaitFor("[同步] 策略 " + std::to_string(strategy_.strategy_id) + "：", 2s));
}

// A Redis that refuses the gateway is its failed broker login: the centre
// holds the investor stopped with the gateway's words and stops the gateway.
TEST_F(QmtGatewayProgramTest, ARefusedRedisLeavesTheInvestorStoppedSayingWhy) {
  YAML::Node config = YAML::LoadFile(config_);
  config["redis"]["port"] = 1;  // nothing listens there
  std::ofstream(config_) << YAML::Dump(config);
  Launch("qmt-varnel", {"--config", config_, "--id", std::to_string(investor_.investor_id)});
  // Looks the investor up afresh at each call, so the loop below sees the text as soon as the
  // centre sets it.
  const auto why = [&] { return world_.world->state().FindInvestor(investor_.investor_id)->status_text; };
  for (int tries = 0; tries < 300 && why().empty(); ++tries) std::this_thread::sleep_for(50ms);
  // rfind with position 0 matches only at the start, so the text must begin with these words and
  // may go on with details.
  EXPECT_EQ(why().rfind("登录失败, Redis 连接失败", 0), 0u) << why() << "\n" << output_->text();
  EXPECT_EQ(world_.world->state().FindInvestor(investor_.investor_id)->status, 0);
  // The centre's STOPPING ends the gateway.
  const auto ended = gateway_->WaitFor(15000);
  ASSERT_TRUE(ended.has_value()) << output_->text();
  gateway_.reset();
}

// An id of 0 is refused before the gateway does any work: the process ends by itself with code 2,
// and the output holds the usage but no line with the program's log tag.
TEST_F(QmtGatewayProgramTest, WithoutAPositiveIdNoWindowOpens) {
  Launch("qmt-varnel", {"--config", config_, "--id", "0"});
  const auto ended = gateway_->WaitFor(10000);
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->exit_code, 2);
  EXPECT_TRUE(output_->WaitFor("缺少 --id", 2s)) << output_->text();  // the usage follows
  // Looked at after the process has ended and its usage has been read, so a tagged line written
  // before it would be in the text already.
  EXPECT_EQ(output_->text().find("[qmt-varnel]"), std::string::npos);
  gateway_.reset();
}

}  // namespace
}  // namespace sandbox::testing
