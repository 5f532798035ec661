// The IB socket against the fake IB Gateway: connect, close by us, close by IB, no listener.
#include <gtest/gtest.h>

#include <atomic>

#include "ib_api/ib_wire.h"
#include "ib_test_support.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::ib {
namespace {

using testing::WaitFor;

struct SocketFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(peer.Start(0).ok());
    api = std::make_shared<IbTradeSpiImpl>(nullptr);
    api->SetConnectionParams("127.0.0.1", peer.port(), 7, "DU123");
    api->SetLinkCallback([this](bool up) { link_up = up; });
  }
  sandbox::ib::IbPeer peer;
  zov::testing::LogCapture log;
  std::shared_ptr<IbTradeSpiImpl> api;
  std::atomic<bool> link_up{false};
};

TEST_F(SocketFixture, ConnectStartsTheApiAndDisconnectReachesThePeer) {
  ASSERT_TRUE(api->ConnectIbGateway());
  const auto lines = log.text();
  const auto connected = lines.find("成功连接到 IB Gateway: 127.0.0.1:" + std::to_string(peer.port()));
  const auto ready = lines.find("IB Gateway 连接成功");
  ASSERT_NE(connected, std::string::npos);
  ASSERT_NE(ready, std::string::npos);
  EXPECT_LT(connected, ready);
  EXPECT_TRUE(link_up);
  ASSERT_TRUE(peer.WaitForConnections(1, 2000));
  EXPECT_TRUE(api->RequestAccountUpdates());
  EXPECT_TRUE(api->RequestPositions());

  api->Disconnect();
  EXPECT_TRUE(peer.WaitForClose(0, 2000));
  // Only the API start: the account and position requests send nothing.
  EXPECT_EQ(peer.ReceivedMessageIds(), std::vector<int>{ib_api::kStartApi});
  EXPECT_FALSE(link_up);
  // The closed-link warning comes before the disconnect line.
  const auto text = log.text();
  EXPECT_LT(text.find("[warning] IB Gateway 连接断开"), text.find("IB Gateway 连接已断开"));
  // A second disconnect does nothing and logs nothing.
  const auto before = log.text().size();
  api->Disconnect();
  EXPECT_EQ(log.text().size(), before);
  EXPECT_FALSE(api->RequestAccountUpdates());
}

TEST_F(SocketFixture, CloseByIbShowsAndOrdersAreRefused) {
  ASSERT_TRUE(api->ConnectIbGateway());
  ASSERT_TRUE(peer.WaitForConnections(1, 2000));
  peer.CloseConnection(0);
  ASSERT_TRUE(WaitFor([&] { return !api->IsConnected(); }));
  EXPECT_TRUE(log.Contains("[warning] IB Gateway 连接断开"));
  EXPECT_FALSE(link_up);
  api->SetOrderTransport(std::make_shared<testing::AcceptingTransport>());
  std::string client_id;
  int32_t order_id = 0;
  EXPECT_FALSE(api->PlaceOrder("AAPL", "STK", "SMART", "USD", "BUY", "LMT", 1, 1, client_id, order_id));
  EXPECT_FALSE(api->CancelOrder(1));
  EXPECT_EQ(log.Count("[error] 未连接到 IB Gateway"), 2u);
  // The link comes back on a new connect.
  ASSERT_TRUE(api->ConnectIbGateway());
  EXPECT_TRUE(peer.WaitForConnections(2, 2000));
  // Nothing but the two API starts: the refused order and cancel never left.
  EXPECT_TRUE(WaitFor([&] { return peer.ReceivedMessageIds().size() == 2; }));
  EXPECT_EQ(peer.ReceivedMessageIds(), (std::vector<int>{ib_api::kStartApi, ib_api::kStartApi}));
}

// IB's next valid id may arrive after an order took it, and a journal may hold ids IB never saw:
// no id is handed out twice either way.
TEST_F(SocketFixture, OrderIdsNeverGoBack) {
  ASSERT_TRUE(api->ConnectIbGateway());
  api->SetOrderTransport(std::make_shared<testing::AcceptingTransport>());
  auto place = [&] {
    std::string client_id;
    int32_t order_id = 0;
    EXPECT_TRUE(api->PlaceOrder("AAPL", "STK", "SMART", "USD", "BUY", "LMT", 1, 1, client_id, order_id));
    return order_id;
  };
  const int32_t first = place();
  api->OnNextValidId(first);  // late: names the id the first order took
  EXPECT_EQ(place(), first + 1);
  api->SeedNextOrderId(50);  // the journal's highest was 49
  api->OnNextValidId(10);
  EXPECT_EQ(place(), 50);
  api->OnNextValidId(70);  // IB ahead: taken
  EXPECT_EQ(place(), 70);
}

TEST(IbSocket, NoListenerFailsWithCode502) {
  zov::testing::LogCapture log;
  auto api = std::make_shared<IbTradeSpiImpl>(nullptr);
  api->SetConnectionParams("127.0.0.1", sandbox::ib::FreeLoopbackTcpPort(), 1, "DU1");
  EXPECT_FALSE(api->ConnectIbGateway());
  const auto text = log.text();
  EXPECT_NE(text.find("[error] 连接 IB Gateway 失败: "), std::string::npos);
  EXPECT_NE(text.find("[error] IB 错误: id=-1, code=502, msg=连接失败: "), std::string::npos);
  EXPECT_NE(text.find("[error] 连接 IB Gateway 失败\n"), std::string::npos);
  EXPECT_FALSE(api->IsConnected());
}

TEST(IbSocket, EmptyHostIsRefused) {
  zov::testing::LogCapture log;
  IbTradeSpiImpl api(nullptr);
  EXPECT_FALSE(api.ConnectIbGateway());
  EXPECT_TRUE(log.Contains("[error] IB Gateway 地址为空"));
}

}  // namespace
}  // namespace quorvel::gateway::ib
