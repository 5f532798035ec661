// The gateways' order channel: a fake gateway logs in over a real websocket,
// receives its investor's strategy orders and answers them.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <thread>

#include "investor.pb.h"
#include "live_world.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"

namespace sandbox::testing {
namespace {
namespace gwi = ::investor;

class OrderChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    investor_ = world_.AddInvestor(1001, "investor-key-7", "8800777");
    strategy_ = world_.AddStrategy(1001, 200000, investor_.investor_id);
    stub_ = strategy::StrategyService::NewStub(
        SessionChannel(world_.world->Address("trading_center"), world_.world->state().OpenSession(1001)));
  }

  // A gateway connection after its login; the login answer in `answer`.
  std::unique_ptr<WsTestClient> Gateway(const std::string& apikey, gwi::UserLoginRsp* answer) {
    auto client = std::make_unique<WsTestClient>();
    EXPECT_TRUE(client->Connect(world_.world->Address("strategy_router")));
    gwi::PushMessage login;
    login.mutable_user_login_req()->set_investor_id(investor_.investor_id);
    login.mutable_user_login_req()->set_apikey(apikey);
    client->Send(login.SerializeAsString());
    gwi::PushMessage reply;
    EXPECT_TRUE(reply.ParseFromString(client->Next().value_or("")));
    *answer = reply.user_login_rsp();
    return client;
  }

  // Frames of one connection are handled in order: once a fresh login is
  // answered, everything the gateway sent before it has been booked.
  static void Barrier(WsTestClient& gateway, int investor_id, const std::string& apikey) {
    gwi::PushMessage login;
    login.mutable_user_login_req()->set_investor_id(investor_id);
    login.mutable_user_login_req()->set_apikey(apikey);
    gateway.Send(login.SerializeAsString());
    gateway.Collect(1);
  }

  // The gateway's order push for a buy-open of rb2505 (cumulative trade quantity and price).
  void SendPush(WsTestClient& gateway, int order_id, int qty, int status, int volume_traded, int trade_qty,
                double trade_price) {
    gwi::PushMessage frame;
    auto* push = frame.mutable_order_push();
    push->set_strategy_id(strategy_.strategy_id);
    push->set_order_id(order_id);
    push->set_symbol("rb2505");
    push->set_open_close(79);
    push->set_buy_sell(66);
    push->set_qty(qty);
    push->set_order_status(status);
    push->set_volume_traded(volume_traded);
    push->set_trade_qty(trade_qty);
    push->set_trade_price(trade_price);
    gateway.Send(frame.SerializeAsString());
  }

  // The strategy's cancel of one of its rb2505 orders, through the trading centre.
  grpc::Status CancelOrder(int order_id, strategy::CancelOrderRsp* rsp) {
    strategy::CancelOrderReq cancel;
    cancel.set_strategy_id(strategy_.strategy_id);
    cancel.set_order_id(order_id);
    cancel.set_symbol("rb2505");
    grpc::ClientContext context;
    return stub_->CancelOrder(&context, cancel, rsp);
  }

  // The strategy's record of one order, if it has one.
  std::optional<datacenter::StrategyOrder> FindOrder(int order_id) const {
    const auto records = world_.world->state().Records(strategy_.strategy_id);
    const auto order = std::find_if(records.orders.begin(), records.orders.end(),
                                    [&](const auto& o) { return o.order_id() == order_id; });
    if (order == records.orders.end()) return std::nullopt;
    return *order;
  }

  // The gateway's acceptance of a create request, booked before this returns.
  void Accept(WsTestClient& gateway, int order_id) {
    gwi::PushMessage accepted;
    accepted.mutable_create_order_rsp()->set_strategy_id(strategy_.strategy_id);
    accepted.mutable_create_order_rsp()->set_order_id(order_id);
    gateway.Send(accepted.SerializeAsString());
    Barrier(gateway, investor_.investor_id, "investor-key-7");
  }

  // The gateway's answer to a cancel request, booked before this returns.
  void AnswerCancel(WsTestClient& gateway, int order_id, int code, const std::string& message) {
    gwi::PushMessage frame;
    auto* rsp = frame.mutable_cancel_order_rsp();
    rsp->set_strategy_id(strategy_.strategy_id);
    rsp->set_order_id(order_id);
    rsp->set_code(code);
    rsp->set_message(message);
    gateway.Send(frame.SerializeAsString());
    Barrier(gateway, investor_.investor_id, "investor-key-7");
  }

  // One life of the gateway ends: its connection closes and the engine sees it gone.
  void EndLife(std::unique_ptr<WsTestClient>& gateway) {
    gateway.reset();
    for (int i = 0; i < 100 && world_.live.engine->GatewayConnected(investor_.investor_id); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  strategy::CreateOrderRsp BuyOpen(int order_id, double price, int volume) {
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy_.strategy_id);
    req.set_order_id(order_id);
    req.set_symbol("rb2505");
    req.set_openclose(79);
    req.set_buysell(66);
    req.set_order_type("LMT");
    req.set_price(price);
    req.set_volume(volume);
    strategy::CreateOrderRsp rsp;
    grpc::ClientContext context;
    EXPECT_TRUE(stub_->CreateOrder(&context, req, &rsp).ok());
    return rsp;
  }

  LiveWorld world_;
  InvestorRecord investor_;
  StrategyRecord strategy_;
  std::unique_ptr<strategy::StrategyService::Stub> stub_;
};

TEST_F(OrderChannelTest, LoginNeedsTheInvestorsApiKey) {
  gwi::UserLoginRsp answer;
  auto wrong = Gateway("guess", &answer);
  EXPECT_NE(answer.code(), 0);
  EXPECT_EQ(answer.investor_id(), investor_.investor_id);
  EXPECT_FALSE(world_.live.engine->GatewayConnected(investor_.investor_id));
  EXPECT_EQ(world_.live.engine->GatewayLogin(investor_.investor_id), 0);

  auto right = Gateway("investor-key-7", &answer);
  EXPECT_EQ(answer.code(), 0);
  EXPECT_EQ(answer.login_time(), "2024-01-03 10:00:00");
  EXPECT_TRUE(world_.live.engine->GatewayConnected(investor_.investor_id));
  // A later login is told apart from the one before it.
  const int64_t first_login = world_.live.engine->GatewayLogin(investor_.investor_id);
  EXPECT_GT(first_login, 0);
  // A second copy's login while the first lives is refused and closed; the first keeps the orders.
  auto twice = Gateway("investor-key-7", &answer);
  EXPECT_NE(answer.code(), 0);
  EXPECT_EQ(answer.message(), "投资者 " + std::to_string(investor_.investor_id) + " 的网关已在运行");
  EXPECT_TRUE(twice->WaitClosed());
  EXPECT_EQ(world_.live.engine->GatewayLogin(investor_.investor_id), first_login);
  right.reset();
  for (int i = 0; i < 250 && world_.live.engine->GatewayConnected(investor_.investor_id); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto again = Gateway("investor-key-7", &answer);
  EXPECT_EQ(answer.code(), 0);
  EXPECT_GT(world_.live.engine->GatewayLogin(investor_.investor_id), first_login);
}

bool LogsHold(const std::vector<datacenter::StrategyLog>& logs, const std::string& text) {
  for (const auto& log : logs) {
    if (log.log().find(text) != std::string::npos) return true;
  }
  return false;
}

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A gateway that stops answering (its process stopped) is marked silent once
// the heartbeat deadline passes: its orders are refused, not queued; once it
// answers again its connection is gone, and it logs in again and trades.
TEST(OrderChannelHeartbeat, AFrozenGatewayIsMarkedSilentAndTradesAgainAfterItsNextLogin) {
  LiveServicesOptions options = LiveWorld::Quiet();
  options.order_channel_heartbeat_ms = 50;
  options.order_channel_deadline_ms = 400;
  LiveWorld world(options);
  const auto investor = world.AddInvestor(1001, "investor-key-8", "8800778");
  const auto strategy = world.AddStrategy(1001, 200000, investor.investor_id);
  auto stub = strategy::StrategyService::NewStub(
      SessionChannel(world.world->Address("trading_center"), world.world->state().OpenSession(1001)));
  auto buy = [&](int order_id) {
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy.strategy_id);
    req.set_order_id(order_id);
    req.set_symbol("rb2505");
    req.set_openclose(79);
    req.set_buysell(66);
    req.set_order_type("LMT");
    req.set_price(3000);
    req.set_volume(1);
    strategy::CreateOrderRsp rsp;
    grpc::ClientContext context;
    EXPECT_TRUE(stub->CreateOrder(&context, req, &rsp).ok());
    return rsp;
  };
  auto login = [&](WsTestClient& client) {
    if (!client.Connect(world.world->Address("strategy_router"))) return -1;
    gwi::PushMessage frame;
    frame.mutable_user_login_req()->set_investor_id(investor.investor_id);
    frame.mutable_user_login_req()->set_apikey("investor-key-8");
    client.Send(frame.SerializeAsString());
    gwi::PushMessage reply;
    if (!reply.ParseFromString(client.Next().value_or(""))) return -1;
    return reply.user_login_rsp().code();
  };

  auto frozen = std::make_unique<WsTestClient>();
  ASSERT_EQ(login(*frozen), 0);
  ASSERT_EQ(buy(2).code(), 0);
  ASSERT_EQ(frozen->Collect(1).size(), 1u);
  frozen->Freeze();
  ASSERT_TRUE(WaitUntil([&] { return world.live.engine->GatewaySilent(investor.investor_id); }));
  EXPECT_FALSE(world.live.engine->GatewayConnected(investor.investor_id));
  const auto refused = buy(3);
  EXPECT_NE(refused.code(), 0);
  EXPECT_EQ(refused.message(), "交易网关无响应");
  EXPECT_TRUE(LogsHold(world.world->state().InvestorLogs(investor.investor_id), "交易网关无响应"));
  for (const auto& order : world.world->state().Records(strategy.strategy_id).orders) {
    if (order.order_id() == 3) {
      EXPECT_EQ(order.status(), 6) << "refused, never queued";
    }
  }

  frozen->Thaw();
  EXPECT_TRUE(frozen->WaitClosed(std::chrono::seconds(10)));
  WsTestClient back;
  ASSERT_EQ(login(back), 0);
  EXPECT_FALSE(world.live.engine->GatewaySilent(investor.investor_id));
  ASSERT_EQ(buy(4).code(), 0);
  // The order the frozen life never answered goes out again, then the new one.
  const auto requests = back.Collect(2);
  ASSERT_EQ(requests.size(), 2u);
  std::vector<int> ids;
  for (const auto& bytes : requests) {
    gwi::PushMessage request;
    ASSERT_TRUE(request.ParseFromString(bytes));
    ids.push_back(request.create_order_req().order_id());
  }
  EXPECT_EQ(ids, (std::vector<int>{2, 4}));
}

// After the services start again (the records kept, the engine's working set
// gone) the gateway's push of an order still at the broker is taken back: its
// cancel goes out again. An order the records do not hold is told, not dropped.
TEST_F(OrderChannelTest, OrdersStillAtTheBrokerAreKnownAfterTheServicesStartAgain) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(BuyOpen(2, 3000, 2).code(), 0);
  gateway->Collect(1);
  SendPush(*gateway, 2, 2, 1, 0, 0, 0);
  Barrier(*gateway, investor_.investor_id, "investor-key-7");

  // A new engine on the same records: the centre after a restart.
  TradingEngine restarted(&world_.world->state(), &world_.world->demo(), &world_.world->bus(),
                          &world_.world->log(), world_.live.board);
  std::vector<std::string> sent;
  restarted.AttachGateway(investor_.investor_id, [&](const std::string& frame) {
    sent.push_back(frame);
    return true;
  });
  strategy::CancelOrderReq cancel;
  cancel.set_strategy_id(strategy_.strategy_id);
  cancel.set_order_id(2);
  EXPECT_NE(restarted.CancelOrder(cancel).code(), 0) << "not known before the gateway speaks of it";

  auto push = [&](int order_id, int status, int traded) {
    gwi::PushMessage frame;
    auto* out = frame.mutable_order_push();
    out->set_strategy_id(strategy_.strategy_id);
    out->set_order_id(order_id);
    out->set_symbol("rb2505");
    out->set_qty(2);
    out->set_order_status(status);
    out->set_trade_qty(traded);
    out->set_trade_price(traded > 0 ? 2999 : 0);
    restarted.OnGatewayFrame(investor_.investor_id, frame.SerializeAsString());
  };
  push(2, 2, 1);   // part filled at the broker while the centre was away
  push(77, 1, 0);  // an order these records never held
  const auto held = restarted.CancelOrder(cancel);
  EXPECT_EQ(held.code(), 0) << held.message();
  ASSERT_EQ(sent.size(), 1u);
  gwi::PushMessage request;
  ASSERT_TRUE(request.ParseFromString(sent[0]));
  ASSERT_TRUE(request.has_cancel_order_req());
  EXPECT_EQ(request.cancel_order_req().order_id(), 2);
  for (const auto& order : world_.world->state().Records(strategy_.strategy_id).orders) {
    if (order.order_id() == 2) {
      EXPECT_EQ(order.trade_volume(), 1);
    }
  }
  EXPECT_TRUE(LogsHold(world_.world->state().InvestorLogs(investor_.investor_id),
                       "柜台仍有未知委托: 策略 " + std::to_string(strategy_.strategy_id) + " 订单 77"));

  // The orphan the gateway told of is cancelled through the centre, and its end is said.
  cancel.set_order_id(77);
  const auto orphan = restarted.CancelOrder(cancel);
  EXPECT_EQ(orphan.code(), 0) << orphan.message();
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_TRUE(request.ParseFromString(sent[1]));
  ASSERT_TRUE(request.has_cancel_order_req());
  EXPECT_EQ(request.cancel_order_req().order_id(), 77);
  EXPECT_EQ(request.cancel_order_req().symbol(), "rb2505");
  push(77, 5, 0);
  EXPECT_TRUE(LogsHold(world_.world->state().InvestorLogs(investor_.investor_id),
                       "柜台未知委托已结束: 策略 " + std::to_string(strategy_.strategy_id) + " 订单 77"));
  cancel.set_order_id(78);
  EXPECT_NE(restarted.CancelOrder(cancel).code(), 0) << "an order no one told of stays unknown";
}

// After the services start again the gateway's journal still holds the orders of the last
// life: an order of this life never takes an id one of them had, and a report under an id
// whose side or size is not this order's is another order's, never booked on it.
TEST_F(OrderChannelTest, AnOrderOfANewLifeNeverMeetsAnOldOneUnderItsKey) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  world_.world->state().NoteOrderId(strategy_.strategy_id, 40);  // the last life went to 40
  const auto placed = BuyOpen(1, 3000, 2);
  ASSERT_EQ(placed.code(), 0) << placed.message();
  EXPECT_EQ(placed.order_id(), 41);
  EXPECT_EQ(world_.world->state().LastOrderId(strategy_.strategy_id), 41);
  gateway->Collect(1);

  struct Case {
    const char* what;
    int buy_sell;
    int qty;
  };
  const Case cases[] = {{"another size", 66, 5}, {"the other side", 83, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gwi::PushMessage frame;
    auto* push = frame.mutable_order_push();
    push->set_strategy_id(strategy_.strategy_id);
    push->set_order_id(41);
    push->set_symbol("rb2505");
    push->set_buy_sell(c.buy_sell);
    push->set_qty(c.qty);
    push->set_order_status(3);
    push->set_volume_traded(c.qty);
    push->set_trade_qty(c.qty);
    push->set_trade_price(2990);
    gateway->Send(frame.SerializeAsString());
    Barrier(*gateway, investor_.investor_id, "investor-key-7");
    const auto order = FindOrder(41);
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->trade_volume(), 0);
    EXPECT_EQ(order->status(), 1);
  }
  EXPECT_TRUE(LogsHold(
      world_.world->state().InvestorLogs(investor_.investor_id),
      "故障: 订单回报与柜台记录不符，未记账: 策略 " + std::to_string(strategy_.strategy_id) + " 订单 41"));
  // Its own report is booked.
  SendPush(*gateway, 41, 2, 3, 2, 2, 2995);
  Barrier(*gateway, investor_.investor_id, "investor-key-7");
  EXPECT_EQ(FindOrder(41)->trade_volume(), 2);
}

TEST_F(OrderChannelTest, WithoutAGatewayTheBoundStrategysOrderIsRefused) {
  auto rsp = BuyOpen(2, 3500, 1);
  EXPECT_NE(rsp.code(), 0);
  EXPECT_EQ(rsp.message(), "交易网关未连接");
}

TEST_F(OrderChannelTest, GatewayReceivesTheOrderAndItsPushReachesTheStrategyChannel) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  WsTestClient terminal;
  ASSERT_TRUE(terminal.Connect(world_.world->Address("message_center")));
  ASSERT_EQ(LoginPush(terminal, "demo", "quorvel123").code(), 0);
  const std::string id = std::to_string(strategy_.strategy_id);
  for (const char* prefix : {"stgyorder.", "stgyposition.", "stgybalance."}) {
    ASSERT_EQ(SubscribePush(terminal, prefix + id).success_channels_size(), 1);
  }

  // The price is far from the simulated market: only the gateway decides.
  auto rsp = BuyOpen(2, 3000, 2);
  ASSERT_EQ(rsp.code(), 0) << rsp.message();
  gwi::PushMessage request;
  ASSERT_TRUE(request.ParseFromString(gateway->Next().value_or("")));
  ASSERT_TRUE(request.has_create_order_req());
  const auto& order = request.create_order_req();
  EXPECT_EQ(order.strategy_id(), strategy_.strategy_id);
  EXPECT_EQ(order.order_id(), 2);
  EXPECT_EQ(order.symbol(), "rb2505");
  EXPECT_EQ(order.open_close(), 79);
  EXPECT_EQ(order.buy_sell(), 66);
  EXPECT_EQ(order.qty(), 2);
  EXPECT_EQ(order.order_type(), "LMT");
  terminal.Collect(1);  // the order as submitted

  gwi::PushMessage accepted;
  accepted.mutable_create_order_rsp()->set_strategy_id(order.strategy_id());
  accepted.mutable_create_order_rsp()->set_order_id(order.order_id());
  accepted.mutable_create_order_rsp()->set_message("OK");
  gateway->Send(accepted.SerializeAsString());
  gwi::PushMessage fill;
  auto* push = fill.mutable_order_push();
  push->set_strategy_id(order.strategy_id());
  push->set_order_id(order.order_id());
  push->set_symbol("rb2505");
  push->set_open_close(79);
  push->set_buy_sell(66);
  push->set_price(3000);
  push->set_qty(2);
  push->set_volume_traded(2);
  push->set_order_status(3);
  push->set_trade_price(2999);
  push->set_trade_qty(2);
  gateway->Send(fill.SerializeAsString());

  std::vector<message_push::PushMessage> frames;
  for (const auto& bytes : terminal.Collect(3)) {
    frames.emplace_back();
    ASSERT_TRUE(frames.back().ParseFromString(bytes));
  }
  ASSERT_EQ(frames.size(), 3u);
  ASSERT_TRUE(frames[0].has_strategy_order_push());
  EXPECT_EQ(frames[0].strategy_order_push().order_id(), 2);
  EXPECT_EQ(frames[0].strategy_order_push().status(), 3);
  EXPECT_EQ(frames[0].strategy_order_push().trade_volume(), 2);
  EXPECT_DOUBLE_EQ(frames[0].strategy_order_push().trade_price(), 2999);
  ASSERT_TRUE(frames[1].has_strategy_position_push());
  ASSERT_EQ(frames[1].strategy_position_push().strategy_position_size(), 1);
  EXPECT_EQ(frames[1].strategy_position_push().strategy_position(0).volume(), 2);
  EXPECT_EQ(frames[1].strategy_position_push().strategy_position(0).multiplier(), 10);
  EXPECT_TRUE(frames[2].has_strategy_balance_push());
}

TEST_F(OrderChannelTest, GatewayRefusalAndCancelTravelBack) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(BuyOpen(2, 3000, 1).code(), 0);
  gateway->Collect(1);
  gwi::PushMessage refused;
  refused.mutable_create_order_rsp()->set_code(1);
  refused.mutable_create_order_rsp()->set_message("该品种找不到");
  refused.mutable_create_order_rsp()->set_strategy_id(strategy_.strategy_id);
  refused.mutable_create_order_rsp()->set_order_id(2);
  gateway->Send(refused.SerializeAsString());
  Barrier(*gateway, investor_.investor_id, "investor-key-7");
  auto records = world_.world->state().Records(strategy_.strategy_id);
  ASSERT_EQ(records.orders.size(), 1u);
  EXPECT_EQ(records.orders[0].status(), 6);
  EXPECT_EQ(records.orders[0].status_msg(), "该品种找不到");

  ASSERT_EQ(BuyOpen(3, 3000, 1).code(), 0);
  gateway->Collect(1);
  strategy::CancelOrderRsp cancelled;
  ASSERT_TRUE(CancelOrder(3, &cancelled).ok());
  EXPECT_EQ(cancelled.code(), 0);
  gwi::PushMessage request;
  ASSERT_TRUE(request.ParseFromString(gateway->Next().value_or("")));
  ASSERT_TRUE(request.has_cancel_order_req());
  EXPECT_EQ(request.cancel_order_req().order_id(), 3);
}

// A refused cancel leaves the order working at the broker, so it works on here;
// a gateway that has no such order (it told all it holds at its login) ends it,
// with what it traded, instead of leaving it working for ever; one without its
// journal could not look it up, so the cancel stays wanted (and goes again at
// the gateway's next login).
TEST_F(OrderChannelTest, ACancelTheGatewayHasNoOrderForEndsTheOrder) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  struct Case {
    const char* name;
    int code;
    const char* message;
    int traded;  // before the cancel
    int status;  // after its answer
  };
  const Case cases[] = {
      {"router core: no such order", 1, "订单不存在", 0, 5},
      {"order book: no such order, part filled", 2, "该订单不存在", 1, 5},
      {"broker refused the cancel", 6, "委托撤单失败", 0, 1},
      {"part filled, broker refused the cancel", 6, "委托撤单失败", 1, 2},
      {"gateway without its journal: still being cancelled", 6, "网关无法记录订单，未撤单", 0, 4},
  };
  int order_id = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++order_id;
    ASSERT_EQ(BuyOpen(order_id, 3000, 2).code(), 0);
    gateway->Collect(1);
    SendPush(*gateway, order_id, 2, c.traded > 0 ? 2 : 1, c.traded, c.traded, 3000);
    Barrier(*gateway, investor_.investor_id, "investor-key-7");
    strategy::CancelOrderRsp cancelled;
    ASSERT_TRUE(CancelOrder(order_id, &cancelled).ok());
    ASSERT_EQ(cancelled.code(), 0);
    gateway->Collect(1);
    AnswerCancel(*gateway, order_id, c.code, c.message);
    const auto order = FindOrder(order_id);
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->status(), c.status) << order->status_msg();
    EXPECT_EQ(order->trade_volume(), c.traded);
    EXPECT_NE(order->status_msg().find(c.message), std::string::npos) << order->status_msg();
  }
}

// A broker that no longer lists an order tells its fills, not its size: a gateway reports it
// cancelled with them. Every lot traded is a filled order; fewer is a cancelled one.
TEST_F(OrderChannelTest, AnOrderEndedWithEveryLotTradedIsFilled) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  const std::pair<int, int> cases[] = {{3, 3}, {2, 5}};  // traded, the status kept
  int order_id = 60;
  for (const auto& [traded, status] : cases) {
    SCOPED_TRACE(traded);
    ASSERT_EQ(BuyOpen(++order_id, 3000, 3).code(), 0);
    gateway->Collect(1);
    SendPush(*gateway, order_id, 3, 5, traded, traded, 3000);
    Barrier(*gateway, investor_.investor_id, "investor-key-7");
    const auto order = FindOrder(order_id);
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->status(), status);
    EXPECT_EQ(order->trade_volume(), traded);
  }
}

TEST_F(OrderChannelTest, FillsComeFromTheTradeQuantityAndPriceOnly) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  ASSERT_EQ(BuyOpen(2, 3660, 5).code(), 0);
  gateway->Collect(1);
  auto send_push = [&](int order_id, int status, int volume_traded, int trade_qty, double trade_price) {
    SendPush(*gateway, order_id, 5, status, volume_traded, trade_qty, trade_price);
  };
  auto long_volume = [&] {
    int volume = 0;
    for (const auto& p : world_.world->state().Records(strategy_.strategy_id).positions) volume += p.volume();
    return volume;
  };

  // "All traded" ahead of the trade books nothing.
  send_push(2, 3, 5, 0, 0);
  Barrier(*gateway, investor_.investor_id, "investor-key-7");
  auto order = world_.world->state().Records(strategy_.strategy_id).orders.at(0);
  EXPECT_EQ(order.trade_volume(), 0);
  EXPECT_NE(order.status(), 3);
  EXPECT_EQ(long_volume(), 0);

  // The trade books one fill at its own price; a repeat books nothing.
  for (int times = 0; times < 2; ++times) send_push(2, 3, 5, 5, 3650.0);
  Barrier(*gateway, investor_.investor_id, "investor-key-7");
  order = world_.world->state().Records(strategy_.strategy_id).orders.at(0);
  EXPECT_EQ(order.trade_volume(), 5);
  EXPECT_DOUBLE_EQ(order.trade_price(), 3650.0);
  EXPECT_EQ(order.status(), 3);
  EXPECT_EQ(long_volume(), 5);

  // A trade at price 0 (or a negative quantity) is refused and changes nothing.
  ASSERT_EQ(BuyOpen(3, 3660, 5).code(), 0);
  gateway->Collect(1);
  const auto balance_before =
      world_.world->state().Records(strategy_.strategy_id).balance->SerializeAsString();
  for (const auto& [qty, price] : {std::pair{2, 0.0}, std::pair{-1, 3650.0}}) {
    SCOPED_TRACE(qty);
    send_push(3, 2, qty, qty, price);
    gwi::PushMessage refusal;
    ASSERT_TRUE(refusal.ParseFromString(gateway->Next().value_or("")));
    ASSERT_TRUE(refusal.has_create_order_rsp());
    EXPECT_NE(refusal.create_order_rsp().code(), 0);
    EXPECT_EQ(refusal.create_order_rsp().order_id(), 3);
    EXPECT_FALSE(refusal.create_order_rsp().message().empty());
  }
  const auto records = world_.world->state().Records(strategy_.strategy_id);
  EXPECT_EQ(records.orders.at(1).trade_volume(), 0);
  EXPECT_EQ(records.orders.at(1).status(), 1);
  EXPECT_EQ(long_volume(), 5);
  EXPECT_EQ(records.balance->SerializeAsString(), balance_before);
}

TEST_F(OrderChannelTest, AFinalOrderStaysFinalAndAFillOfAFailedOneIsAFault) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  struct Case {
    const char* name;
    int final_status, final_traded;  // the gateway's first report
    int later_status, later_traded;  // and the one after it
    int status, traded;              // what the records keep
    bool fault;
  };
  const Case cases[] = {
      {"failed, then working", 6, 0, 1, 0, 6, 0, false},
      {"failed, then filled", 6, 0, 3, 1, 6, 1, true},
      {"cancelled, then working", 5, 0, 1, 0, 5, 0, false},
      {"filled, then working", 3, 1, 1, 1, 3, 1, false},
      {"part filled and cancelled, then its late fill", 5, 1, 2, 2, 5, 2, false},
  };
  int order_id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++order_id;
    ASSERT_EQ(BuyOpen(order_id, 3000, 3).code(), 0);
    gateway->Collect(1);
    SendPush(*gateway, order_id, 3, c.final_status, c.final_traded, c.final_traded, 3000);
    SendPush(*gateway, order_id, 3, c.later_status, c.later_traded, c.later_traded, 3000);
    Barrier(*gateway, investor_.investor_id, "investor-key-7");
    const auto order = FindOrder(order_id);
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->status(), c.status);
    EXPECT_EQ(order->trade_volume(), c.traded);
    EXPECT_EQ(order->status_msg().rfind("故障", 0) == 0, c.fault) << order->status_msg();
    // Still final: its cancel is refused in the centre, not sent on.
    strategy::CancelOrderRsp cancelled;
    ASSERT_TRUE(CancelOrder(order_id, &cancelled).ok());
    EXPECT_NE(cancelled.code(), 0);
  }
}

TEST_F(OrderChannelTest, AFillBeyondTheLargestPositionIsRefusedNotWrapped) {
  constexpr int kMax = std::numeric_limits<int32_t>::max();
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  auto fill = [&](int order_id, int qty) {
    ASSERT_EQ(BuyOpen(order_id, 3660, qty).code(), 0);
    gateway->Collect(1);
    SendPush(*gateway, order_id, qty, 3, qty, qty, 3650.0);
  };
  auto long_volume = [&] {
    int64_t volume = 0;
    for (const auto& p : world_.world->state().Records(strategy_.strategy_id).positions) volume += p.volume();
    return volume;
  };
  fill(2, kMax);
  Barrier(*gateway, investor_.investor_id, "investor-key-7");
  EXPECT_EQ(long_volume(), kMax);

  fill(3, 1);
  gwi::PushMessage refusal;
  ASSERT_TRUE(refusal.ParseFromString(gateway->Next().value_or("")));
  ASSERT_TRUE(refusal.has_create_order_rsp());
  EXPECT_NE(refusal.create_order_rsp().code(), 0);
  EXPECT_EQ(refusal.create_order_rsp().order_id(), 3);
  EXPECT_EQ(long_volume(), kMax);
  EXPECT_EQ(world_.world->state().Records(strategy_.strategy_id).orders.at(1).trade_volume(), 0);
}

TEST_F(OrderChannelTest, AGatewayCannotTouchAnotherInvestorsStrategy) {
  const auto other_investor = world_.AddInvestor(1002, "other-key");
  const auto other_strategy = world_.AddStrategy(1002, 100000, 0);
  gwi::UserLoginRsp answer;
  auto gateway = std::make_unique<WsTestClient>();
  ASSERT_TRUE(gateway->Connect(world_.world->Address("strategy_router")));
  gwi::PushMessage login;
  login.mutable_user_login_req()->set_investor_id(other_investor.investor_id);
  login.mutable_user_login_req()->set_apikey("other-key");
  gateway->Send(login.SerializeAsString());
  gateway->Collect(1);
  world_.live.board->SetPrice("sh600000", 10);
  strategy::CreateOrderReq req;
  req.set_strategy_id(other_strategy.strategy_id);
  req.set_order_id(5);
  req.set_symbol("sh600000");
  req.set_openclose(79);
  req.set_buysell(66);
  req.set_order_type("LMT");
  req.set_price(9);
  req.set_volume(100);
  // Placed by its own user.
  auto owner = strategy::StrategyService::NewStub(
      SessionChannel(world_.world->Address("trading_center"), world_.world->state().OpenSession(1002)));
  strategy::CreateOrderRsp rsp;
  grpc::ClientContext context;
  ASSERT_TRUE(owner->CreateOrder(&context, req, &rsp).ok());
  ASSERT_EQ(rsp.code(), 0);

  gwi::PushMessage forged;
  forged.mutable_order_push()->set_strategy_id(other_strategy.strategy_id);
  forged.mutable_order_push()->set_order_id(5);
  forged.mutable_order_push()->set_order_status(3);
  forged.mutable_order_push()->set_trade_qty(100);
  forged.mutable_order_push()->set_trade_price(9);
  gateway->Send(forged.SerializeAsString());
  Barrier(*gateway, other_investor.investor_id, "other-key");
  EXPECT_EQ(world_.world->state().Records(other_strategy.strategy_id).orders[0].status(), 1);
}

TEST_F(OrderChannelTest, AccountSyncGoesThroughTheGateway) {
  gwi::UserLoginRsp answer;
  auto gateway = Gateway("investor-key-7", &answer);
  ASSERT_EQ(answer.code(), 0);
  strategy::RequestInvestorSyncAccountReq req;
  req.set_strategy_id(strategy_.strategy_id);
  req.set_apikey(strategy_.apikey);
  auto pending = std::async(std::launch::async, [&] {
    strategy::RequestInvestorSyncAccountRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(25));
    EXPECT_TRUE(stub_->RequestInvestorSyncAccount(&context, req, &rsp).ok());
    return rsp;
  });
  gwi::PushMessage request;
  ASSERT_TRUE(request.ParseFromString(gateway->Next().value_or("")));
  ASSERT_TRUE(request.has_sync_account_req());
  EXPECT_EQ(request.sync_account_req().strategy_id(), strategy_.strategy_id);
  gwi::PushMessage reply;
  reply.mutable_sync_account_rsp()->set_strategy_id(strategy_.strategy_id);
  reply.mutable_sync_account_rsp()->set_request_id(request.sync_account_req().request_id());
  reply.mutable_sync_account_rsp()->set_synced_positions(3);
  gateway->Send(reply.SerializeAsString());
  auto rsp = pending.get();
  EXPECT_EQ(rsp.code(), 0);
  EXPECT_EQ(rsp.synced_positions(), 3);
}

// What the gateway's last life left unanswered goes again to its next login,
// and only that. A create request it never answered is sent again (one it
// answered is not); the new life's "订单编号出现重复" for the resend means it
// holds the order already: the order stays working. An unanswered order the
// strategy has since asked to cancel gets its cancel again, not its placement:
// a gateway that lost its journal cannot tell an order its broker cancelled
// from one it never placed. So does an answered one whose cancel a gateway
// without its journal could not carry out; the answer that no one holds it
// ends it.
TEST_F(OrderChannelTest, WhatTheLastLifeLeftUnansweredGoesAgainAtTheNextLogin) {
  struct Case {
    const char* name;
    int order_id;
    bool cancelled;     // the strategy asked to cancel it in the first life
    bool answered;      // its create accepted, then its cancel refused for want of a journal
    bool pushed_first;  // the next life pushes the order's state before its answer to the resend
  };
  // An order left placing has an answered one beside it, which is not sent again.
  const Case cases[] = {
      {"never answered: the duplicate answer alone", 2, false, false, false},
      {"never answered: the order's state pushed before the duplicate answer", 12, false, false, true},
      {"being cancelled, never answered", 22, true, false, false},
      {"being cancelled, the cancel refused without a journal", 32, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gwi::UserLoginRsp answer;
    auto first = Gateway("investor-key-7", &answer);
    ASSERT_EQ(answer.code(), 0);
    ASSERT_EQ(BuyOpen(c.order_id, 3500, 1).code(), 0);
    if (!c.cancelled) {
      ASSERT_EQ(BuyOpen(c.order_id + 1, 3500, 1).code(), 0);
      ASSERT_EQ(first->Collect(2).size(), 2u);
      Accept(*first, c.order_id + 1);
    } else {
      ASSERT_EQ(first->Collect(1).size(), 1u);
      if (c.answered) Accept(*first, c.order_id);
      strategy::CancelOrderRsp cancelled;
      ASSERT_TRUE(CancelOrder(c.order_id, &cancelled).ok());
      ASSERT_EQ(cancelled.code(), 0);
      ASSERT_EQ(first->Collect(1).size(), 1u);
      if (c.answered) AnswerCancel(*first, c.order_id, 6, "网关无法记录订单，未撤单");
    }
    EndLife(first);

    auto second = Gateway("investor-key-7", &answer);
    ASSERT_EQ(answer.code(), 0);
    const auto resent = second->Drain();
    ASSERT_EQ(resent.size(), 1u);
    gwi::PushMessage request;
    ASSERT_TRUE(request.ParseFromString(resent[0]));
    if (!c.cancelled) {
      ASSERT_TRUE(request.has_create_order_req());
      EXPECT_EQ(request.create_order_req().order_id(), c.order_id);
      EXPECT_EQ(request.create_order_req().symbol(), "rb2505");
      EXPECT_EQ(request.create_order_req().qty(), 1);

      if (c.pushed_first) SendPush(*second, c.order_id, 1, 1, 0, 0, 0);
      gwi::PushMessage held;
      held.mutable_create_order_rsp()->set_strategy_id(strategy_.strategy_id);
      held.mutable_create_order_rsp()->set_order_id(c.order_id);
      held.mutable_create_order_rsp()->set_code(8);
      held.mutable_create_order_rsp()->set_message("订单编号出现重复");
      second->Send(held.SerializeAsString());
      Barrier(*second, investor_.investor_id, "investor-key-7");
      EXPECT_TRUE(second->Drain().empty()) << "answered orders are not sent again";
      for (const auto& order : world_.world->state().Records(strategy_.strategy_id).orders) {
        SCOPED_TRACE(order.order_id());
        EXPECT_EQ(order.status(), 1) << order.status_msg();
      }
    } else {
      EXPECT_FALSE(request.has_create_order_req());
      ASSERT_TRUE(request.has_cancel_order_req());
      EXPECT_EQ(request.cancel_order_req().order_id(), c.order_id);
      AnswerCancel(*second, c.order_id, 2, "该订单不存在");
    }
    EndLife(second);
  }
}

}  // namespace
}  // namespace sandbox::testing
