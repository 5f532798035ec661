// The trading centre through a real gRPC channel, with its pushes read at the
// message centre as the terminal reads them.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "live_world.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"

namespace sandbox::testing {
namespace {

constexpr int kOpen = 79;
constexpr int kClose = 67;
constexpr int kBuy = 66;
constexpr int kSell = 83;

class TradingCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strategy_ = world_.AddStrategy(1001, 100000);
    channel_ =
        SessionChannel(world_.world->Address("trading_center"), world_.world->state().OpenSession(1001));
    stub_ = strategy::StrategyService::NewStub(channel_);
    world_.live.board->SetPrice(kSymbol, 10.00);
  }

  strategy::CreateOrderRsp Order(int openclose, int buysell, const std::string& type, double price,
                                 int volume, int order_id, const std::string& symbol = "") {
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy_.strategy_id);
    req.set_order_id(order_id);
    req.set_symbol(symbol.empty() ? kSymbol : symbol);
    req.set_openclose(openclose);
    req.set_buysell(buysell);
    req.set_order_type(type);
    req.set_price(price);
    req.set_volume(volume);
    strategy::CreateOrderRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    EXPECT_TRUE(stub_->CreateOrder(&context, req, &rsp).ok());
    return rsp;
  }

  // A terminal-like client subscribed to the strategy's order, position and balance channels.
  std::unique_ptr<WsTestClient> Watcher() {
    auto client = std::make_unique<WsTestClient>();
    EXPECT_TRUE(client->Connect(world_.world->Address("message_center")));
    EXPECT_EQ(LoginPush(*client, "demo", "quorvel123").code(), 0);
    const std::string id = std::to_string(strategy_.strategy_id);
    for (const char* prefix : {"stgyorder.", "stgyposition.", "stgybalance."}) {
      EXPECT_EQ(SubscribePush(*client, prefix + id).success_channels_size(), 1);
    }
    return client;
  }

  // The frames that arrive: at least `expected`, and any more that follow.
  static std::vector<message_push::PushMessage> Frames(WsTestClient& client, size_t expected = 0) {
    std::vector<message_push::PushMessage> out;
    for (const auto& bytes : client.Collect(expected)) {
      out.emplace_back();
      EXPECT_TRUE(out.back().ParseFromString(bytes));
    }
    return out;
  }

  const std::string kSymbol = "sh600000";
  LiveWorld world_;
  StrategyRecord strategy_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<strategy::StrategyService::Stub> stub_;
};

TEST_F(TradingCenterTest, LimitBuyBelowTheMarketWaitsThenFillsWithOrderPositionBalancePushes) {
  auto watcher = Watcher();
  auto rsp = Order(kOpen, kBuy, "LMT", 9.50, 1000, 2);
  ASSERT_EQ(rsp.code(), 0) << rsp.message();
  EXPECT_EQ(rsp.order_id(), 2);

  // Resting: the order is pushed unfilled and its cost is frozen.
  auto resting = Frames(*watcher, 2);
  ASSERT_EQ(resting.size(), 2u);
  ASSERT_TRUE(resting[0].has_strategy_order_push());
  EXPECT_EQ(resting[0].strategy_order_push().status(), 1);
  ASSERT_TRUE(resting[1].has_strategy_balance_push());
  const double frozen = 9.50 * 1000 * (1 + 0.0003);
  EXPECT_NEAR(resting[1].strategy_balance_push().frozen(), frozen, 0.01);

  world_.live.board->SetPrice(kSymbol, 9.60);  // not yet
  EXPECT_TRUE(Frames(*watcher).empty());

  world_.live.board->SetPrice(kSymbol, 9.49);
  auto filled = Frames(*watcher, 3);
  ASSERT_EQ(filled.size(), 3u);
  ASSERT_TRUE(filled[0].has_strategy_order_push());
  ASSERT_TRUE(filled[1].has_strategy_position_push());
  ASSERT_TRUE(filled[2].has_strategy_balance_push());
  const auto& order = filled[0].strategy_order_push();
  EXPECT_EQ(order.status(), 3);
  EXPECT_EQ(order.trade_volume(), 1000);
  EXPECT_DOUBLE_EQ(order.trade_price(), 9.50);  // a resting limit fills at its limit
  ASSERT_EQ(filled[1].strategy_position_push().strategy_position_size(), 1);
  const auto& position = filled[1].strategy_position_push().strategy_position(0);
  EXPECT_EQ(position.symbol(), kSymbol);
  EXPECT_EQ(position.buysell(), kBuy);
  EXPECT_EQ(position.volume(), 1000);
  EXPECT_DOUBLE_EQ(position.avg_price(), 9.50);
  const auto& balance = filled[2].strategy_balance_push();
  EXPECT_DOUBLE_EQ(balance.init_cash(), 100000);
  EXPECT_NEAR(balance.frozen(), 0, 1e-9);
  EXPECT_NEAR(balance.margin(), 9500, 1e-9);
  EXPECT_NEAR(balance.balance(), 100000 - 9500 - 2.85, 1e-6);

  // The data centre's records hold what was booked.
  const auto records = world_.world->state().Records(strategy_.strategy_id);
  ASSERT_EQ(records.orders.size(), 1u);
  EXPECT_EQ(records.orders[0].status(), 3);
  ASSERT_TRUE(records.balance.has_value());
  EXPECT_NEAR(records.balance->equity(), 100000 - 2.85, 1e-6);
}

TEST_F(TradingCenterTest, MarketOrderFillsAtOnceAndCloseBooksTheProfit) {
  auto watcher = Watcher();
  ASSERT_EQ(Order(kOpen, kBuy, "MKT", 10.00, 500, 2).code(), 0);
  auto opened = Frames(*watcher, 3);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].strategy_order_push().status(), 3);

  world_.live.board->SetPrice(kSymbol, 11.00);
  ASSERT_EQ(Order(kClose, kSell, "MKT", 11.00, 500, 3).code(), 0);
  auto closed = Frames(*watcher, 3);
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(closed[1].strategy_position_push().strategy_position_size(), 0);
  const auto records = world_.world->state().Records(strategy_.strategy_id);
  EXPECT_NEAR(records.balance->close_pl(), 500.0, 1e-9);
  ASSERT_EQ(records.holds.size(), 1u);
  EXPECT_EQ(records.holds[0].openclose(), kClose);
  EXPECT_NEAR(records.holds[0].profit(), 500.0, 1e-9);
}

// A Hong Kong month opens at its product's terms, as get_instrument gives
// them: HSI 50 HKD a point, MHI 10, margin 12 % of the contract's value.
TEST_F(TradingCenterTest, HongKongFuturesOpenAtTheirProductsTerms) {
  struct Row {
    const char* symbol;
    double multiple;
  };
  const Row rows[] = {{"HSIZ6", 50}, {"MHIZ6", 10}};
  auto watcher = Watcher();
  double margin = 0;
  int order_id = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    world_.live.board->SetPrice(row.symbol, 2000);
    ASSERT_EQ(Order(kOpen, kBuy, "MKT", 2000, 1, ++order_id, row.symbol).code(), 0);
    ASSERT_EQ(Frames(*watcher, 3).size(), 3u);
    margin += 2000 * row.multiple * 0.12;
    EXPECT_NEAR(world_.world->state().Records(strategy_.strategy_id).balance->margin(), margin, 1e-6);
  }
}

TEST_F(TradingCenterTest, RefusedOrdersArePushedAsRejected) {
  struct Case {
    const char* name;
    int openclose;
    int buysell;
    std::string type;
    double price;
    int volume;
    std::string text;
  };
  const Case cases[] = {
      {"no volume", kOpen, kBuy, "LMT", 10, 0, "错误数量"},
      {"bad side", kOpen, 0, "LMT", 10, 100, "错误买卖"},
      {"bad open/close", 84, kBuy, "LMT", 10, 100, "错误开平仓"},
      {"limit without price", kOpen, kBuy, "LMT", 0, 100, "错误价格"},
      {"limit at +inf", kOpen, kBuy, "LMT", std::numeric_limits<double>::infinity(), 100, "错误价格"},
      {"limit at NaN", kOpen, kBuy, "LMT", std::nan(""), 100, "错误价格"},
      {"market at +inf", kOpen, kBuy, "MKT", std::numeric_limits<double>::infinity(), 100, "错误价格"},
      {"unknown type", kOpen, kBuy, "FAK", 10, 100, "不支持的委托类型 FAK"},
      {"more than the cash", kOpen, kBuy, "LMT", 10, 100000, "可用资金不足"},
      {"close without a position", kClose, kSell, "MKT", 10, 100, "可平仓位不足"},
  };
  int order_id = 10;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto watcher = Watcher();
    auto rsp = Order(row.openclose, row.buysell, row.type, row.price, row.volume, ++order_id);
    EXPECT_NE(rsp.code(), 0);
    EXPECT_EQ(rsp.message(), row.text);
    auto frames = Frames(*watcher, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].strategy_order_push().status(), 6);
    EXPECT_EQ(frames[0].strategy_order_push().status_msg(), row.text);
  }
  // The cash is untouched.
  EXPECT_NEAR(world_.world->state().Records(strategy_.strategy_id).balance->balance(), 100000, 1e-9);
}

TEST_F(TradingCenterTest, CancelReleasesTheFrozenCashAndRepeatedNumbersGetTheNextFree) {
  ASSERT_EQ(Order(kOpen, kBuy, "LMT", 9.0, 100, 2).code(), 0);
  // A restarted terminal counts from 2 again.
  auto again = Order(kOpen, kBuy, "LMT", 9.0, 100, 2);
  ASSERT_EQ(again.code(), 0);
  EXPECT_EQ(again.order_id(), 3);

  auto watcher = Watcher();
  strategy::CancelOrderReq cancel;
  cancel.set_strategy_id(strategy_.strategy_id);
  cancel.set_order_id(2);
  cancel.set_symbol(kSymbol);
  strategy::CancelOrderRsp rsp;
  grpc::ClientContext context;
  ASSERT_TRUE(stub_->CancelOrder(&context, cancel, &rsp).ok());
  EXPECT_EQ(rsp.code(), 0);
  auto frames = Frames(*watcher, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].strategy_order_push().status(), 5);
  EXPECT_NEAR(frames[1].strategy_balance_push().frozen(), 9.0 * 100 * 1.0003, 0.01);  // order 3 still rests

  grpc::ClientContext again_context;
  ASSERT_TRUE(stub_->CancelOrder(&again_context, cancel, &rsp).ok());
  EXPECT_NE(rsp.code(), 0);  // already cancelled
}

TEST_F(TradingCenterTest, OpenHoldsAndAuthorisationReflectTheFills) {
  ASSERT_EQ(Order(kOpen, kBuy, "MKT", 10.0, 300, 41).code(), 0);
  strategy::QueryOpenHoldsReq query;
  query.set_strategy_id(strategy_.strategy_id);
  strategy::QueryOpenHoldsRsp holds;
  grpc::ClientContext context;
  ASSERT_TRUE(stub_->QueryOpenHolds(&context, query, &holds).ok());
  ASSERT_EQ(holds.code(), 0);
  ASSERT_EQ(holds.holds_size(), 1);
  EXPECT_EQ(holds.holds(0).order_id(), 41);
  EXPECT_EQ(holds.holds(0).available_volume(), 300);

  strategy::StrategyAuthReq auth;
  auth.set_apikey(strategy_.apikey);
  strategy::StrategyAuthRsp authorised;
  grpc::ClientContext auth_context;
  ASSERT_TRUE(stub_->StrategyAuth(&auth_context, auth, &authorised).ok());
  EXPECT_EQ(authorised.code(), 0);
  EXPECT_EQ(authorised.strategy_id(), strategy_.strategy_id);
  EXPECT_EQ(authorised.max_orderid(), 41);
  EXPECT_EQ(authorised.strategy_orders_size(), 1);
  EXPECT_EQ(authorised.strategy_positions_size(), 1);
  EXPECT_EQ(authorised.strategy_holds_size(), 1);
  EXPECT_DOUBLE_EQ(authorised.strategy_balance().init_cash(), 100000);

  auth.set_apikey("not-a-key");
  grpc::ClientContext bad_context;
  ASSERT_TRUE(stub_->StrategyAuth(&bad_context, auth, &authorised).ok());
  EXPECT_NE(authorised.code(), 0);
}

TEST_F(TradingCenterTest, QuickOrdersListPerInvestorAndCancelWithStrategyZero) {
  const auto investor = world_.AddInvestor(1001, "");
  strategy::SubmitQuickOrderReq submit;
  submit.set_investor_id(investor.investor_id);
  submit.set_symbol(kSymbol);
  submit.set_price(9.0);  // below the market: stays reported
  submit.set_volume(100);
  submit.set_buy_sell(0);
  strategy::SubmitQuickOrderRsp submitted;
  grpc::ClientContext context;
  ASSERT_TRUE(stub_->SubmitQuickOrder(&context, submit, &submitted).ok());
  ASSERT_EQ(submitted.code(), 0);
  EXPECT_GT(submitted.order_id(), 0);

  strategy::CancelOrderReq cancel;
  cancel.set_order_id(submitted.order_id());
  strategy::CancelOrderRsp cancelled;
  grpc::ClientContext cancel_context;
  ASSERT_TRUE(stub_->CancelOrder(&cancel_context, cancel, &cancelled).ok());
  EXPECT_EQ(cancelled.code(), 0);

  strategy::GetQuickOrdersReq list;
  list.set_investor_id(investor.investor_id);
  strategy::GetQuickOrdersRsp listed;
  grpc::ClientContext list_context;
  ASSERT_TRUE(stub_->GetQuickOrders(&list_context, list, &listed).ok());
  ASSERT_EQ(listed.orders_size(), 1);
  EXPECT_EQ(listed.orders(0).status(), 5);

  submit.set_investor_id(99999);
  grpc::ClientContext missing_context;
  ASSERT_TRUE(stub_->SubmitQuickOrder(&missing_context, submit, &submitted).ok());
  EXPECT_NE(submitted.code(), 0);
}

TEST_F(TradingCenterTest, QuickFillsReachTheInvestorsAccountSnapshot) {
  const auto investor = world_.AddInvestor(1001, "", "310001234", "qmt");
  WsTestClient escrow;
  ASSERT_TRUE(escrow.Connect(world_.world->Address("message_center")));
  ASSERT_EQ(LoginPush(escrow, "demo", "quorvel123").code(), 0);
  ASSERT_EQ(SubscribePush(escrow, "accountsnapshot.310001234").success_channels_size(), 1);

  strategy::SubmitQuickOrderReq submit;
  submit.set_investor_id(investor.investor_id);
  submit.set_symbol(kSymbol);
  submit.set_price(10.5);  // above the market: fills at once at 10.00
  submit.set_volume(200);
  strategy::SubmitQuickOrderRsp submitted;
  grpc::ClientContext context;
  ASSERT_TRUE(stub_->SubmitQuickOrder(&context, submit, &submitted).ok());
  ASSERT_EQ(submitted.code(), 0);

  message_push::PushMessage frame;
  ASSERT_TRUE(frame.ParseFromString(escrow.Next().value_or("")));
  ASSERT_TRUE(frame.has_live_account_snapshot_push());
  EXPECT_EQ(frame.live_account_snapshot_push().account_id(), "310001234");
  const std::string& json = frame.live_account_snapshot_push().snapshot_json();
  EXPECT_NE(json.find("\"m_strInstrumentID\":\"sh600000\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"m_nVolume\":200"), std::string::npos) << json;
  EXPECT_NE(json.find("\"market\":\"stock\""), std::string::npos) << json;
  // The data centre answers the same snapshot.
  EXPECT_EQ(world_.world->state().AccountSnapshot("310001234").value_or(""), json);

  // Selling more than is held is refused.
  submit.set_buy_sell(1);
  submit.set_volume(300);
  grpc::ClientContext sell_context;
  ASSERT_TRUE(stub_->SubmitQuickOrder(&sell_context, submit, &submitted).ok());
  EXPECT_EQ(submitted.message(), "可用持仓不足");
}

TEST_F(TradingCenterTest, AccountSyncAnswersLateOnlyWhenATestAsks) {
  const auto investor = world_.AddInvestor(1001, "key");
  const auto bound = world_.AddStrategy(1001, 100000, investor.investor_id);
  strategy::RequestInvestorSyncAccountReq req;
  req.set_strategy_id(bound.strategy_id);
  req.set_apikey(bound.apikey);

  // No gateway: a prompt refusal, well inside the client's deadline.
  strategy::RequestInvestorSyncAccountRsp rsp;
  grpc::ClientContext prompt;
  prompt.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(25));
  ASSERT_TRUE(stub_->RequestInvestorSyncAccount(&prompt, req, &rsp).ok());
  EXPECT_EQ(rsp.message(), "交易网关未连接");

  RpcFault late;
  late.delay_ms = 600;
  late.times = 1;
  world_.live.trading_center->router().InjectFault("RequestInvestorSyncAccount", late);
  grpc::ClientContext short_deadline;
  short_deadline.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
  EXPECT_EQ(stub_->RequestInvestorSyncAccount(&short_deadline, req, &rsp).error_code(),
            grpc::StatusCode::DEADLINE_EXCEEDED);
}

TEST(TradingCenterTimerTest, RestingOrdersFillAsTheGeneratedMarketMoves) {
  LiveServicesOptions options = LiveWorld::Quiet();
  options.trading.match_interval_ms = 20;
  LiveWorld world(options);
  const auto strategy = world.AddStrategy(1001, 100000);
  auto& board = *world.live.board;
  const double start_price = board.Quote("sh600000").last;
  // The lowest price of the next hour of the generated day, and when it comes.
  double low = start_price;
  int64_t low_offset_ms = 0;
  for (int64_t offset_ms = 60000; offset_ms <= 3600000; offset_ms += 60000) {
    world.clock.Advance(60000);
    const double price = board.Quote("sh600000").last;
    if (price < low) {
      low = price;
      low_offset_ms = offset_ms;
    }
  }
  world.clock.Advance(-3600000);
  ASSERT_GT(low_offset_ms, 0) << "the generated walk never fell below " << start_price;

  strategy::CreateOrderReq req;
  req.set_strategy_id(strategy.strategy_id);
  req.set_order_id(2);
  req.set_symbol("sh600000");
  req.set_openclose(kOpen);
  req.set_buysell(kBuy);
  req.set_order_type("LMT");
  req.set_price(low);
  req.set_volume(100);
  auto stub = strategy::StrategyService::NewStub(
      SessionChannel(world.world->Address("trading_center"), world.world->state().OpenSession(1001)));
  strategy::CreateOrderRsp rsp;
  grpc::ClientContext context;
  ASSERT_TRUE(stub->CreateOrder(&context, req, &rsp).ok());
  ASSERT_EQ(rsp.code(), 0);
  auto status = [&] { return world.world->state().Records(strategy.strategy_id).orders.at(0).status(); };
  EXPECT_EQ(status(), 1);

  world.clock.Advance(low_offset_ms);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (status() != 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status(), 3);
}

}  // namespace
}  // namespace sandbox::testing
