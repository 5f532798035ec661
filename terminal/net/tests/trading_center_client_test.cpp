/*
 * Runs CTradingCenterClient against a gRPC service hosted in the test process, so deadlines, codes
 * and messages pass through an actual call. The fixture starts the server around the fake and
 * connects the client before each test. Tests steer the fake through its plain fields, which the
 * handler reads while serving, so they must be set before the call.
 */
#include "net/trading_center_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "detail/service_links.h"
#include "test_support.h"

namespace {

class FakeTradingCentre final : public strategy::StrategyService::Service {
 public:
  grpc::Status RequestInvestorSyncAccount(grpc::ServerContext* context,
                                          const strategy::RequestInvestorSyncAccountReq*,
                                          strategy::RequestInvestorSyncAccountRsp* rsp) override {
    // The test allows 3 s while this holds for up to 500 x 10 ms = 5 s, so a client that ignored
    // its 200 ms deadline would fail. Watching for cancellation ends the handler soon after the
    // client gives up.
    if (slow) {
      // Hold the call until the client gives up (or 5 s pass).
      for (int idx = 0; idx < 500 && !context->IsCancelled(); ++idx) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    rsp->set_code(sync_code);
    rsp->set_synced_positions(4);
    return grpc::Status::OK;
  }
  grpc::Status SubmitQuickOrder(grpc::ServerContext*, const strategy::SubmitQuickOrderReq*,
                                strategy::SubmitQuickOrderRsp* rsp) override {
    rsp->set_code(3);
    // An id sent along with a refusal lets the test show that the client does not hand it out.
    rsp->set_order_id(77);
    return grpc::Status::OK;
  }
  grpc::Status GetQuickOrders(grpc::ServerContext*, const strategy::GetQuickOrdersReq*,
                              strategy::GetQuickOrdersRsp* rsp) override {
    // 1 and 6 have texts of their own; 9 has none and exercises the fallback "--".
    for (int status : {1, 6, 9}) {
      auto* o = rsp->add_orders();
      o->set_status(status);
      o->set_symbol("rb2405");
    }
    return grpc::Status::OK;
  }
  bool slow = false;
  int sync_code = 0;
};

class TradingCenterClientTest : public ::testing::Test {
 protected:
  void SetUp() override { client.Connect(server.address()); }
  FakeTradingCentre service;
  // The server is given the address of `service`, so `service` must be declared first. Destruction
  // then runs client, server, service.
  quorvel::net::testing::InProcessServer server{&service};
  CTradingCenterClient client;
};

TEST_F(TradingCenterClientTest, SlowSynchronisationFailsAtItsDeadline) {
  service.slow = true;
  client.SetSyncTimeout(std::chrono::milliseconds(200));
  int code = 0;
  std::string message;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.RequestInvestorSyncAccount(5, "key", code, message));
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(message.empty());  // the deadline status's text
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(TradingCenterClientTest, SynchronisationTexts) {
  // Starting at -5 makes the later 0 proof that the client wrote the code on success too.
  int code = -5, synced = 0;
  std::string message;
  EXPECT_TRUE(client.RequestInvestorSyncAccount(5, "key", code, message, &synced));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(synced, 4);
  EXPECT_EQ(message, "同步成功：持仓 4 条");
  service.sync_code = 2;
  EXPECT_FALSE(client.RequestInvestorSyncAccount(5, "key", code, message));
  EXPECT_EQ(code, 2);
  // The fake sends no message, so the client builds this text from the code.
  EXPECT_EQ(message, "交易中心返回错误码 2");
}

TEST_F(TradingCenterClientTest, RejectedQuickOrderKeepsTheServiceCode) {
  int code = 0, order_id = -1;
  // The old text must be overwritten even though the service sent none; unlike synchronisation, no
  // sentence is made up from the code.
  std::string message = "stale";
  EXPECT_FALSE(client.SubmitQuickOrder(1, "rb2405", 3500, 1, 0, code, message, &order_id));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(message, "");
  EXPECT_EQ(order_id, -1);  // only a successful order gives its number
}

TEST_F(TradingCenterClientTest, QuickOrderStatusTexts) {
  std::vector<QuickOrderRow> rows;
  ASSERT_TRUE(client.GetQuickOrders(1, rows));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].status_text, "已报");
  EXPECT_EQ(rows[1].status_text, "废单");
  EXPECT_EQ(rows[2].status_text, "--");
}

// Does not use the fixture, because its SetUp would connect the client.
TEST(TradingCenterClient, Unconnected) {
  CTradingCenterClient client;
  int code = 0;
  std::string message;
  EXPECT_FALSE(client.CancelOrder(0, 1, "x", code, message));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(message, "未连接交易中心，请检查网络或服务器地址");
  // Two rows are put in beforehand to show that a failed query empties the list, so old orders are
  // not taken for current ones.
  std::vector<QuickOrderRow> rows(2);
  EXPECT_FALSE(client.GetQuickOrders(1, rows));
  EXPECT_TRUE(rows.empty());
}

}  // namespace
