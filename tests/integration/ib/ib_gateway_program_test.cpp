// The ib-varnel program under Xvfb, started as the terminal's launcher starts
// it (its configuration file, --config and --id), against the sandbox's live
// services, the fake IB Gateway and a MariaDB of the test's own.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "gateway_program_test.h"
#include "live_world.h"
#include "quorvel/launcher/gateway_config_writers.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;

// Starts ib-varnel as a child process and checks its work from three sides: the order records at
// the trading centre, the orders held by the fake IB, and the child's own output and database
// rows. SetUp builds those peers, adds an investor with a strategy, and writes the config, but
// launches nothing, so a test can still alter the file. Orders enter through Create; the Wait
// helpers poll, because an order crosses several processes with no signal back to the test. Ref
// joins the two sides, turning a centre order id into the reference looked up at IB.
class IbGatewayProgramTest : public GatewayProgramTest {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once and the test body does not run, so a host without Xvfb
    // shows a skipped test and not a failed one.
    if (!xvfb_.Start()) GTEST_SKIP() << "no Xvfb display";
    ASSERT_TRUE(peer_.Start(0).ok());
    bool db_ok = false;
    // Up to three tries, ending at the first success; the test fails here if the third does not
    // start either.
    for (int attempt = 0; attempt < 3 && !db_ok; ++attempt) db_ok = db_.Start().ok();
    ASSERT_TRUE(db_ok);
    investor_ = world_.AddInvestor(1001, "ib-key", "DU000009", "ib");
    strategy_ = world_.AddStrategy(1001, 1000000, investor_.investor_id);

    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/quorvel-ib-e2e-XXXXXX";
    dir_ = mkdtemp(pattern);
    quorvel::launcher::GatewayConfigSettings settings;
    // The callback captures this, so the writers object must not outlive the fixture; as a local
    // of SetUp it cannot.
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
    // Assigning through the loaded node changes these keys and keeps the rest of what the writer
    // produced, so the gateway still runs on the launcher's own file.
    config["ib-trade"]["port"] = peer_.port();
    config["mysql-server"]["host"] = "127.0.0.1";
    config["mysql-server"]["port"] = db_.port();
    config["mysql-server"]["database"] = db_.options().database;
    config["mysql-server"]["user"] = db_.options().user;
    config["mysql-server"]["password"] = db_.options().password;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test launches the gateway or loads the file again.
    std::ofstream(config_) << YAML::Dump(config);
    // The session belongs to user 1001, the same user the investor and the strategy were added
    // under.
    stub_ = strategy::StrategyService::NewStub(sandbox::testing::SessionChannel(
        world_.world->Address("trading_center"), world_.world->state().OpenSession(1001)));
  }

  // A strategy order through the trading centre; its order id.
  int Create(const std::string& symbol, const std::string& type, double price, int volume) {
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy_.strategy_id);
    // gtest builds a new fixture for each test, so the first order of a test asks for id 1.
    // Callers go on with the id in the reply.
    req.set_order_id(++next_order_id_);
    req.set_symbol(symbol);
    req.set_openclose(79);
    req.set_buysell(66);
    req.set_order_type(type);
    req.set_price(price);
    req.set_volume(volume);
    strategy::CreateOrderRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    // Fatal assertions cannot be used in a function that returns a value, so a failed call is
    // recorded and the method goes on to return what the reply holds.
    EXPECT_TRUE(stub_->CreateOrder(&context, req, &rsp).ok());
    EXPECT_EQ(rsp.code(), 0) << rsp.message();
    return rsp.order_id();
  }
  // Reads the centre's records afresh on each call and returns a copy, so a result that is kept
  // does not follow later changes.
  std::optional<datacenter::StrategyOrder> Order(int order_id) {
    for (const auto& order : world_.world->state().Records(strategy_.strategy_id).orders)
      if (order.order_id() == order_id) return order;
    return std::nullopt;
  }
  // An order the centre does not have reads as -1, so a poll for a real status simply goes on
  // waiting.
  int Status(int order_id) { return Order(order_id) ? Order(order_id)->status() : -1; }
  bool WaitForStatus(int order_id, int status) {
    // 400 tries at 25 ms give about 10 s. The match is exact, so wait for a status the order stays
    // in; one it passes through between two looks would be missed.
    for (int tries = 0; tries < 400; ++tries) {
      if (Status(order_id) == status) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
  bool WaitForOrderRows(const std::string& count) {
    for (const auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      // The comparison is with the query's raw text, so the count carries its newline: "1\n" for
      // one row. A query that fails reads as empty and is tried again until the 5 s are up.
      if (db_.Query("SELECT COUNT(*) FROM strategy_orders").value_or("") == count) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
  // The reference the gateway sends the order to IB under.
  std::string Ref(int order_id) const {
    // Investor 7, strategy 12 and order 3 give "qv7.12.3".
    return "qv" + std::to_string(investor_.investor_id) + "." + std::to_string(strategy_.strategy_id) + "." +
           std::to_string(order_id);
  }
  bool WaitForRef(const std::string& ref, const std::string& status) {
    return peer_.WaitForOrder(ref, status, 5000);
  }

  int next_order_id_ = 0;
  zov::testing::XvfbDisplay xvfb_;
  LiveWorld world_;
  ib::IbPeer peer_;
  ib::MariaDbServer db_;
  InvestorRecord investor_;
  StrategyRecord strategy_;
  std::string config_;
  // Declared after world_, so it is destroyed before the server it talks to.
  std::unique_ptr<strategy::StrategyService::Stub> stub_;
};

TEST_F(IbGatewayProgramTest, AnOrderRestsAtIbAndARemoteStopEndsTheProcess) {
  Launch("ib-varnel", {"--config", config_, "--id", std::to_string(investor_.investor_id)});
  ASSERT_TRUE(WaitForGateway(world_, investor_.investor_id))
      << "ib-varnel never logged in on the order channel\n"
      << output_->text();
  // A login on the order channel does not show that the IB connection is up, so that line and the
  // started line are awaited before an order is sent.
  ASSERT_TRUE(output_->WaitFor("IB Gateway 连接成功", 10s)) << output_->text();
  ASSERT_TRUE(output_->WaitFor("【OK】ib-varnel 已启动", 10s)) << output_->text();
  EXPECT_EQ(output_->text().find('\033'), std::string::npos) << "no colour escapes in the log";
  // Looked up before an order exists, so the table cannot owe its existence to the first row.
  EXPECT_EQ(db_.Query("SHOW TABLES LIKE 'strategy_orders'").value_or(""), "strategy_orders\n");
  EXPECT_TRUE(peer_.WaitForConnections(1, 2000));

  const int order_id = Create("AAPL", "LMT", 10.5, 100);
  ASSERT_TRUE(WaitForRef(Ref(order_id), "Submitted")) << output_->text();
  // Dereferenced without a check because the assertion above has just seen this reference at the
  // peer.
  EXPECT_EQ(peer_.FindOrder(Ref(order_id))->quantity, 100);
  EXPECT_EQ(Status(order_id), 1);
  // The order book row is written beside the send, so it may land just after IB has the order.
  EXPECT_TRUE(WaitForOrderRows("1\n")) << db_.Query("SELECT COUNT(*) FROM strategy_orders").value_or("");
  EXPECT_EQ(output_->text().find(db_.options().password), std::string::npos);

  message_push::PushMessage stop;
  stop.mutable_investor_status_push()->set_investor_id(investor_.investor_id);
  stop.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
  const std::string channel = "investorstatus." + std::to_string(investor_.investor_id);
  std::optional<zov::os::ExitStatus> ended;
  // The stop is published again in each round, since nothing here tells when the gateway listens
  // on the channel. WaitFor(100) is also the pause, so 150 rounds give about 15 s.
  for (int tries = 0; tries < 150 && !ended; ++tries) {
    world_.world->bus().Publish(channel, stop.SerializeAsString());
    ended = gateway_->WaitFor(100);
  }
  ASSERT_TRUE(ended.has_value()) << "ib-varnel did not end on INVESTOR_STOPPING\n" << output_->text();
  EXPECT_TRUE(ended->ok());
  gateway_.reset();
  // Leaves the last lines time to be collected, because the counts below look once and do not
  // wait.
  std::this_thread::sleep_for(100ms);
  // Exactly one, although the stop may have been published many times: a repeat must not announce
  // the shutdown again.
  EXPECT_EQ(output_->Count("[ib-varnel] 正在关闭，请稍候…"), 1) << output_->text();
  EXPECT_GE(output_->Count("investor_id=" + std::to_string(investor_.investor_id) + " status=3"), 1);
  bool reported = false;
  for (const auto& log : world_.world->state().InvestorLogs(investor_.investor_id)) {
    reported = reported || log.log().find("网关进程已退出 pid=") != std::string::npos;
  }
  EXPECT_TRUE(reported) << output_->text();
  EXPECT_TRUE(peer_.WaitForClose(0, 2000));
}

// SIGKILL with orders in flight: a resting order, one IB fills while the gateway is down and one
// that never reached IB. The next start reconciles each once, from its journal and IB's books.
TEST_F(IbGatewayProgramTest, AKilledGatewaySettlesItsOrdersAtTheNextStart) {
  const std::vector<std::string> args = {"--config", config_, "--id", std::to_string(investor_.investor_id)};
  Launch("ib-varnel", args);
  ASSERT_TRUE(WaitForGateway(world_, investor_.investor_id)) << output_->text();
  ASSERT_TRUE(output_->WaitFor("【OK】ib-varnel 已启动", 10s)) << output_->text();
  const int resting = Create("AAPL", "LMT", 10.5, 100);
  const int filled_while_down = Create("MSFT", "LMT", 20.25, 50);
  ASSERT_TRUE(WaitForRef(Ref(resting), "Submitted")) << output_->text();
  ASSERT_TRUE(WaitForRef(Ref(filled_while_down), "Submitted")) << output_->text();
  // Set after both earlier orders were seen at IB; any sooner and they could be dropped as well.
  peer_.SetDropPlacements(true);
  const int lost = Create("IBM", "LMT", 30, 10);
  // The kill waits for this line, so the gateway has handled the third order before it dies;
  // otherwise the restart might not find three unfinished orders.
  ASSERT_TRUE(output_->WaitFor("下单成功: orderId=3", 5s)) << output_->text();
  ASSERT_TRUE(gateway_->Signal(SIGKILL).ok());
  ASSERT_TRUE(gateway_->WaitFor(5000).has_value());
  gateway_.reset();
  peer_.SetDropPlacements(false);
  // Filled once the old process is known to have ended, so the fill cannot arrive live and has to
  // come from the reconciliation.
  ASSERT_TRUE(peer_.FillOrder(Ref(filled_while_down), 50, 20.25));
  EXPECT_FALSE(peer_.FindOrder(Ref(lost)).has_value());
  // The trading centre sees the gateway gone before it comes back.
  for (int tries = 0; tries < 200 && world_.live.engine->GatewayConnected(investor_.investor_id); ++tries)
    std::this_thread::sleep_for(25ms);

  Launch("ib-varnel", args);
  // Had the old connection still counted as up, this wait would have ended at once without the new
  // process having logged in.
  ASSERT_TRUE(WaitForGateway(world_, investor_.investor_id)) << output_->text();
  ASSERT_TRUE(output_->WaitFor("[恢复] 对账完成", 15s)) << output_->text();
  // The three unfinished orders divide into one for each of the outcomes counted below: still
  // held, filled while down, and never delivered.
  EXPECT_EQ(output_->Count("[恢复] 日志中未结束的订单"), 3) << output_->text();
  EXPECT_EQ(output_->Count("[恢复] IB 仍持有订单，继续跟踪"), 1) << output_->text();
  EXPECT_EQ(output_->Count("[恢复] 补记停机期间成交"), 1) << output_->text();
  EXPECT_EQ(output_->Count("[恢复] 报单未送达 IB，置为失败"), 1) << output_->text();

  // The fill made while down, booked once.
  ASSERT_TRUE(WaitForStatus(filled_while_down, 3)) << output_->text();
  EXPECT_EQ(Order(filled_while_down)->trade_volume(), 50);
  // The order IB never received: failed, saying so.
  ASSERT_TRUE(WaitForStatus(lost, 6)) << output_->text();
  EXPECT_NE(Order(lost)->status_msg().find("报单未送达 IB"), std::string::npos) << Order(lost)->status_msg();
  // The resting one goes on, and its cancel reaches IB.
  EXPECT_EQ(Status(resting), 1);
  strategy::CancelOrderReq cancel;
  cancel.set_strategy_id(strategy_.strategy_id);
  cancel.set_order_id(resting);
  strategy::CancelOrderRsp cancelled;
  {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    ASSERT_TRUE(stub_->CancelOrder(&context, cancel, &cancelled).ok());
  }
  EXPECT_TRUE(WaitForRef(Ref(resting), "Cancelled")) << output_->text();
  EXPECT_TRUE(WaitForStatus(resting, 5)) << output_->text();
  // Read again after the cancel has gone through, so a late second booking of the fill would show
  // as more than 50.
  EXPECT_EQ(Order(filled_while_down)->trade_volume(), 50) << "not booked a second time";
}

// An IB Gateway that refuses the connection is the gateway's failed broker
// login: the centre holds the investor stopped with the gateway's words.
TEST_F(IbGatewayProgramTest, ARefusedIbGatewayLeavesTheInvestorStoppedSayingWhy) {
  YAML::Node config = YAML::LoadFile(config_);
  // Nothing is expected to listen on a port that was just found free, so the connection is
  // refused. The host is set too, because the expected text contains it.
  const int refused = ib::FreeLoopbackTcpPort();
  config["ib-trade"]["host"] = "127.0.0.1";
  config["ib-trade"]["port"] = refused;
  std::ofstream(config_) << YAML::Dump(config);
  Launch("ib-varnel", {"--config", config_, "--id", std::to_string(investor_.investor_id)});
  const auto why = [&] { return world_.world->state().FindInvestor(investor_.investor_id)->status_text; };
  // An empty text means nothing has been reported yet; 300 looks at 50 ms give about 15 s.
  for (int tries = 0; tries < 300 && why().empty(); ++tries) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(why(), "登录失败, IB Gateway 连接失败: 127.0.0.1:" + std::to_string(refused)) << output_->text();
  EXPECT_EQ(world_.world->state().FindInvestor(investor_.investor_id)->status, 0);
}

TEST_F(IbGatewayProgramTest, WithoutAPositiveIdNoWindowOpens) {
  Launch("ib-varnel", {"--config", config_, "--id", "0"});
  const auto ended = gateway_->WaitFor(10000);
  ASSERT_TRUE(ended.has_value());
  // Checked along with the code, so that a process ended by a signal does not pass for one that
  // exited by itself.
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->exit_code, 2);
  EXPECT_TRUE(output_->WaitFor("缺少 --id", 2s)) << output_->text();  // the usage follows
  // Searched after the usage error has arrived; on output still empty this would pass and prove
  // nothing.
  EXPECT_EQ(output_->text().find("[ib-varnel]"), std::string::npos);
  gateway_.reset();
}

}  // namespace
}  // namespace sandbox::testing
