#include "quorvel/gateway/router_core/strategy_center.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "investor.pb.h"
#include "quorvel/gateway/order_journal.h"
#include "zov/testing/temp_dir.h"

namespace quorvel::gateway::router_core {
namespace {

// A core with a recording sink and router, logged in on one connection.
class CoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.SetPushSender([this](const investor::PushMessage& frame) {
      std::lock_guard lock(mu_);
      frames_.push_back(frame);
    });
    core_.SetTradeSignalSink([this](const std::string& line) -> zov::Status {
      std::lock_guard lock(mu_);
      if (!sink_error_.empty()) return zov::Status::Fail(1, sink_error_);
      signals_.push_back(line);
      return {};
    });
    Login(connection_);
  }

  void Login(const std::shared_ptr<int>& connection, int code = 0) {
    investor::UserLoginRsp rsp;
    rsp.set_code(code);
    rsp.set_investor_id(10040);
    core_.OnUserLoginRsp(connection, rsp);
  }

  investor::CreateOrderReq Create(int32_t strategy_id, int32_t order_id, int32_t qty = 100,
                                  const std::string& type = "LMT") {
    investor::CreateOrderReq req;
    req.set_strategy_id(strategy_id);
    req.set_order_id(order_id);
    req.set_symbol("EURUSD");
    req.set_buy_sell(66);
    req.set_price(1.085);
    req.set_qty(qty);
    req.set_order_type(type);
    return req;
  }

  investor::CancelOrderReq Cancel(int32_t strategy_id, int32_t order_id) {
    investor::CancelOrderReq req;
    req.set_strategy_id(strategy_id);
    req.set_order_id(order_id);
    return req;
  }

  std::vector<investor::PushMessage> TakeFrames() {
    std::lock_guard lock(mu_);
    return std::exchange(frames_, {});
  }
  std::vector<std::string> TakeSignals() {
    std::lock_guard lock(mu_);
    return std::exchange(signals_, {});
  }
  // The pushes among the frames, as (order_status, volume_total).
  static std::vector<std::pair<int, int>> Pushes(const std::vector<investor::PushMessage>& frames) {
    std::vector<std::pair<int, int>> out;
    for (const auto& f : frames) {
      if (f.has_order_push()) out.emplace_back(f.order_push().order_status(), f.order_push().volume_total());
    }
    return out;
  }

  std::mutex mu_;
  std::vector<investor::PushMessage> frames_;
  std::vector<std::string> signals_;
  std::string sink_error_;
  std::shared_ptr<int> connection_ = std::make_shared<int>(1);
  CStrategyCenter core_;
};

TEST_F(CoreFixture, CreateWritesSignalAnswersAndPushes) {
  core_.CreateOrder(connection_, Create(12, 345, 10, "MKT"));
  EXPECT_EQ(
      TakeSignals(),
      std::vector<std::string>{
          R"({"action":"buy","external_id":1,"open_close":"O","order_type":"market","price":1.085,"quantity":10,"remark":"strategy_id=12, order_id=345","symbol":"EURUSD"})"});
  auto frames = TakeFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].create_order_rsp().code(), 0);
  EXPECT_EQ(frames[0].create_order_rsp().message(), "订单已提交");
  EXPECT_EQ(frames[1].order_push().order_status(), 1);
  EXPECT_EQ(frames[1].order_push().volume_total(), 10);
}

TEST_F(CoreFixture, RepeatedPairIsRefusedWithoutSignal) {
  core_.CreateOrder(connection_, Create(12, 345));
  TakeSignals();
  TakeFrames();
  core_.CreateOrder(connection_, Create(12, 345));
  EXPECT_TRUE(TakeSignals().empty());
  // Refused, and the order's state told again: the first answer may have died with a gateway.
  auto frames = TakeFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].create_order_rsp().code(), 8);
  EXPECT_EQ(frames[0].create_order_rsp().message(), "订单编号出现重复");
  ASSERT_TRUE(frames[1].has_order_push());
  EXPECT_EQ(frames[1].order_push().order_id(), 345);
  EXPECT_EQ(frames[1].order_push().order_status(), 1);
  core_.CreateOrder(connection_, Create(13, 345));  // same order id, another strategy
  EXPECT_EQ(TakeSignals().size(), 1u);
  EXPECT_EQ(core_.ActiveOrders().size(), 2u);
}

TEST_F(CoreFixture, RequestsWaitForLoginOnTheirConnection) {
  auto other = std::make_shared<int>(2);
  core_.CreateOrder(other, Create(12, 1));
  Login(connection_, 1001);  // refused
  core_.CreateOrder(connection_, Create(12, 2));
  core_.CancelOrder(connection_, Cancel(12, 2));
  EXPECT_TRUE(TakeSignals().empty());
  EXPECT_TRUE(TakeFrames().empty());
  Login(other);
  core_.CreateOrder(other, Create(12, 3));
  EXPECT_EQ(TakeSignals().size(), 1u);
}

TEST_F(CoreFixture, CancelPaths) {
  auto cancel_reply = [&](int32_t order_id) {
    core_.CancelOrder(connection_, Cancel(12, order_id));
    auto frames = TakeFrames();
    EXPECT_FALSE(frames.empty());
    return frames.empty() ? std::make_pair(-1, std::string())
                          : std::make_pair(frames.back().cancel_order_rsp().code(),
                                           frames.back().cancel_order_rsp().message());
  };
  EXPECT_EQ(cancel_reply(999), std::make_pair(1, std::string("订单不存在")));

  core_.CreateOrder(connection_, Create(12, 1));
  core_.OnRedisOrderStatus(1, "Submitted", 0, "T100", 0, 0, "", 0, 0, "");
  TakeSignals();
  TakeFrames();
  EXPECT_EQ(cancel_reply(1), std::make_pair(0, std::string("撤单请求已提交")));
  EXPECT_EQ(TakeSignals(),
            std::vector<std::string>{R"({"action":"cancel","external_id":1,"qmt_order_id":"T100"})"});
  EXPECT_EQ(core_.ActiveOrders().at(0).status, "Submitted");  // the outcome comes as a report

  // Without a broker number the bridge is still asked, and its report decides.
  core_.CreateOrder(connection_, Create(12, 2));
  TakeSignals();
  TakeFrames();
  core_.CancelOrder(connection_, Cancel(12, 2));
  EXPECT_EQ(TakeSignals(), std::vector<std::string>{R"({"action":"cancel","external_id":2})"});
  auto frames = TakeFrames();
  EXPECT_EQ(Pushes(frames), (std::vector<std::pair<int, int>>{{4, 100}}));
  EXPECT_EQ(frames.back().cancel_order_rsp().message(), "撤单请求已提交");
  core_.OnRedisOrderStatus(2, "Filled", 100, "T101", 0, 0, "", 1.09, 0, "");  // the fill won the race
  frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].order_push().order_status(), 3);
  EXPECT_DOUBLE_EQ(frames[0].order_push().trade_price(), 1.09);

  // An ended order's cancel is answered with its final state, told again first.
  core_.OnRedisOrderStatus(1, "Filled", 100, "", 0, 0, "", 0, 0, "");
  TakeFrames();
  core_.CancelOrder(connection_, Cancel(12, 1));
  frames = TakeFrames();
  EXPECT_EQ(Pushes(frames), (std::vector<std::pair<int, int>>{{3, 0}}));
  EXPECT_EQ(frames.back().cancel_order_rsp().code(), 2);
  EXPECT_EQ(frames.back().cancel_order_rsp().message(), "订单状态为Filled，无法撤单");
  EXPECT_TRUE(TakeSignals().empty());
}

TEST_F(CoreFixture, StatusReportsUpdateTheRecord) {
  core_.CreateOrder(connection_, Create(12, 1));
  TakeFrames();
  core_.OnRedisOrderStatus(1, "Partial", 30, "T1", 0, 0, "EURUSD", 0, 100, "buy");
  auto frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  const auto& partial = frames[0].order_push();
  EXPECT_EQ(partial.order_status(), 2);
  EXPECT_EQ(partial.volume_traded(), 30);
  EXPECT_EQ(partial.volume_total(), 70);
  EXPECT_EQ(partial.trade_qty(), 30);
  EXPECT_DOUBLE_EQ(partial.trade_price(), 1.085);  // no fill price in the report: the order's

  core_.OnRedisOrderStatus(1, "CancelFailed", 30, "", 0, 0, "", 0, 0, "");
  EXPECT_EQ(Pushes(TakeFrames()), (std::vector<std::pair<int, int>>{{0, 70}}));
  EXPECT_EQ(core_.ActiveOrders().size(), 1u);

  core_.OnRedisOrderStatus(1, "Filled", 130, "", 0, 0, "", 0, 0, "");  // overfill: never negative
  EXPECT_EQ(Pushes(TakeFrames()), (std::vector<std::pair<int, int>>{{3, 0}}));
  EXPECT_TRUE(core_.ActiveOrders().empty());
  ASSERT_EQ(core_.History().size(), 1u);
  EXPECT_EQ(core_.History()[0].status, "Filled");

  core_.OnRedisOrderStatus(1, "Filled", 100, "", 0, 0, "", 0, 0, "");  // unknown now, order id 0: dropped
  EXPECT_TRUE(TakeFrames().empty());
}

// The QMT side echoes the order's limit in "price": a fill is booked at the price the report
// says it traded at, never at that limit.
TEST_F(CoreFixture, AFillIsBookedAtTheTradedPriceNotTheEchoedLimit) {
  core_.CreateOrder(connection_, Create(12, 1));
  TakeFrames();
  core_.OnRedisOrderStatus(1, "Partial", 40, "T1", 0, 0, "EURUSD", 1.085, 100, "buy", "", 1.0801);
  auto frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_DOUBLE_EQ(frames[0].order_push().trade_price(), 1.0801);
  core_.OnRedisOrderStatus(1, "Filled", 100, "T1", 0, 0, "EURUSD", 1.085, 100, "buy", "", 1.0803);
  frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_DOUBLE_EQ(frames[0].order_push().trade_price(), 1.0803);
  EXPECT_EQ(frames[0].order_push().order_status(), 3);
}

// An order the broker names that the core does not hold is taken back on its own side: the MT5
// bridge says "sell", the QMT side "卖出".
TEST_F(CoreFixture, AnOrderTakenBackFromTheBrokerKeepsItsSide) {
  const std::pair<const char*, int> rows[] = {{"sell", 'S'}, {"卖出", 'S'}, {"buy", 'B'}, {"买入", 'B'}};
  int32_t id = 40;
  for (const auto& [direction, side] : rows) {
    SCOPED_TRACE(direction);
    ++id;
    core_.OnRedisOrderStatus(id, "Submitted", 0, "T" + std::to_string(id), 12, id, "EURUSD", 1.2, 100,
                             direction);
    const auto frames = TakeFrames();
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(frames.back().has_order_push());
    EXPECT_EQ(frames.back().order_push().buy_sell(), side);
  }
}

// After a router login nothing was told: a trading centre that started again never learnt
// of the orders still at the broker. Every login now pushes each held order and the day's
// ended ones at their state.
TEST_F(CoreFixture, EveryLoginTellsTheHeldOrdersAndTheDaysEndedOnes) {
  core_.CreateOrder(connection_, Create(12, 1));
  core_.CreateOrder(connection_, Create(12, 2));
  core_.OnRedisOrderStatus(1, "Partial", 30, "T1", 0, 0, "EURUSD", 0, 100, "buy");
  core_.OnRedisOrderStatus(2, "Filled", 100, "T2", 0, 0, "EURUSD", 0, 100, "buy");
  TakeFrames();
  TakeSignals();
  for (int login = 0; login < 2; ++login) {
    SCOPED_TRACE(login);
    Login(connection_);
    std::map<int, std::pair<int, int>> told;  // order id -> status, traded
    for (const auto& frame : TakeFrames()) {
      if (frame.has_order_push())
        told[frame.order_push().order_id()] = {frame.order_push().order_status(),
                                               frame.order_push().trade_qty()};
    }
    EXPECT_EQ(told, (std::map<int, std::pair<int, int>>{{1, {2, 30}}, {2, {3, 100}}}));
    EXPECT_TRUE(TakeSignals().empty()) << "nothing is sent to the broker again";
  }
}

TEST_F(CoreFixture, ReportByBrokerNumberUnmapsTheOwnExternalId) {
  core_.CreateOrder(connection_, Create(12, 1));
  core_.OnRedisOrderStatus(1, "Submitted", 0, "T7", 0, 0, "", 0, 0, "");
  core_.OnRedisOrderStatus(55, "Canceled", 0, "T7", 0, 0, "", 0, 0, "");
  EXPECT_TRUE(core_.ActiveExternalIds().empty());
  TakeFrames();
  core_.OnRedisOrderStatus(1, "Filled", 100, "", 0, 0, "", 0, 0, "");
  EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(CoreFixture, UnwrittenSignalsFail) {
  sink_error_ = "WriteFile stdin 失败";
  core_.CreateOrder(connection_, Create(12, 1));
  auto frames = TakeFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].order_push().order_status(), 6);
  EXPECT_EQ(frames[0].order_push().status_msg(), "WriteFile stdin 失败");
  EXPECT_EQ(frames[1].create_order_rsp().code(), 6);
  EXPECT_EQ(frames[1].create_order_rsp().message(), "委托下单失败");
  EXPECT_TRUE(core_.ActiveOrders().empty());

  sink_error_.clear();
  core_.CreateOrder(connection_, Create(12, 2));
  TakeFrames();
  sink_error_ = "Python 进程未运行";
  core_.CancelOrder(connection_, Cancel(12, 2));
  frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].cancel_order_rsp().code(), 6);
  EXPECT_EQ(frames[0].cancel_order_rsp().message(), "委托撤单失败");
  EXPECT_EQ(core_.ActiveOrders().at(0).status, "Pending");
}

TEST_F(CoreFixture, WithoutAdapterCancelIsLocal) {
  core_.SetTradeSignalSink(nullptr);
  core_.CreateOrder(connection_, Create(12, 1));
  TakeFrames();
  core_.CancelOrder(connection_, Cancel(12, 1));
  auto frames = TakeFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].order_push().order_status(), 5);
  EXPECT_EQ(frames[0].order_push().status_msg(), "未获QMT委托号前已撤单");
  EXPECT_EQ(frames[1].cancel_order_rsp().message(), "撤单成功（尚未取得QMT委托号）");
  core_.CancelOrder(connection_, Cancel(12, 1));
  frames = TakeFrames();
  EXPECT_EQ(Pushes(frames), (std::vector<std::pair<int, int>>{{5, 100}}));
  EXPECT_EQ(frames.back().cancel_order_rsp().code(), 2);
}

TEST_F(CoreFixture, LocalOrdersShareTheExternalIdCounter) {
  EXPECT_FALSE(core_.RegisterLocalOrder(0, true, "EURUSD", 10, 1.1));
  const int32_t window_id = core_.NextExternalId();
  EXPECT_TRUE(core_.RegisterLocalOrder(window_id, false, "EURUSD", 10, 1.1));
  EXPECT_TRUE(core_.RegisterLocalOrder(window_id, false, "EURUSD", 10, 1.1));
  core_.CreateOrder(connection_, Create(12, 1));
  auto orders = core_.ActiveOrders();
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].order_id, 1);
  EXPECT_EQ(orders[0].external_id, 2);
  EXPECT_EQ(orders[1].order_id, CStrategyCenter::kFirstLocalOrderId);
  EXPECT_EQ(orders[1].buy_sell, 'S');
  EXPECT_TRUE(core_.FailOrder(window_id, "WriteFile stdin 失败"));
  EXPECT_EQ(core_.History().back().status, "Failed");
}

TEST_F(CoreFixture, HistoryKeepsTheNewest4000) {
  core_.SetTradeSignalSink(nullptr);
  for (int32_t id = 1; id <= 4001; ++id) {
    core_.RegisterLocalOrder(id, true, "EURUSD", 1, 1.0);
    core_.OnRedisOrderStatus(id, "Filled", 1, "", 0, 0, "", 0, 0, "");
  }
  auto history = core_.History();
  ASSERT_EQ(history.size(), 4000u);
  EXPECT_EQ(history.front().external_id, 2);
}

TEST_F(CoreFixture, AccountSyncIsRefusedFromTheWorker) {
  core_.Start(T_AppConfig{});
  investor::SyncAccountReq req;
  req.set_strategy_id(12);
  req.set_request_id(9);
  core_.SyncAccountReq(connection_, req);
  std::vector<investor::PushMessage> frames;
  for (int tries = 0; tries < 200 && frames.empty(); ++tries) {
    frames = TakeFrames();
    if (frames.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].sync_account_rsp().code(), 1);
  EXPECT_EQ(frames[0].sync_account_rsp().message(), "网关未注册账户同步处理");
  EXPECT_EQ(frames[0].sync_account_rsp().request_id(), 9);
  core_.Stop();
}

}  // namespace
}  // namespace quorvel::gateway::router_core

namespace quorvel::gateway::router_core {
namespace {

// Strategy 7's order of 100 EURUSD at 1.08.
void CreateEurUsd(CStrategyCenter& core, zov::network::connection_hdl hdl, int32_t order_id) {
  investor::CreateOrderReq req;
  req.set_strategy_id(7);
  req.set_order_id(order_id);
  req.set_symbol("EURUSD");
  req.set_qty(100);
  req.set_price(1.08);
  core.CreateOrder(hdl, req);
}

// A core killed with orders in flight, and the next one on the same journal.
TEST(CoreJournal, ARestartedCoreHoldsTheUnfinishedOrdersAgain) {
  zov::testing::TempDir dir("core-journal");
  const auto path = dir.File("journal.db");
  auto connection = std::make_shared<int>(1);
  investor::UserLoginRsp login;
  std::vector<investor::PushMessage> frames;
  std::vector<std::string> signals;
  auto wire = [&](CStrategyCenter& core) {
    core.SetPushSender([&](const investor::PushMessage& frame) { frames.push_back(frame); });
    core.SetTradeSignalSink([&](const std::string& line) -> zov::Status {
      signals.push_back(line);
      return {};
    });
    core.OnUserLoginRsp(connection, login);
  };
  auto create = [&](CStrategyCenter& core, int32_t order_id) {
    investor::CreateOrderReq req;
    req.set_strategy_id(7);
    req.set_order_id(order_id);
    req.set_symbol("EURUSD");
    req.set_buy_sell(66);
    req.set_price(1.08);
    req.set_qty(100);
    core.CreateOrder(connection, req);
  };
  {
    CStrategyCenter first;
    first.SetJournal(OrderJournal::Open(path), 20261218);
    wire(first);
    create(first, 1);  // filled before the kill
    create(first, 2);  // resting at the broker
    create(first, 3);  // sent, never heard of again
    first.OnRedisOrderStatus(1, "Filled", 100, "9001", 0, 0, "", 1.08, 100, "");
    first.OnRedisOrderStatus(2, "Submitted", 0, "9002", 0, 0, "", 1.08, 100, "");
  }  // killed: nothing else is written
  frames.clear();
  signals.clear();

  CStrategyCenter second;
  second.SetJournal(OrderJournal::Open(path), 20261218);
  wire(second);
  const auto held = second.RestoreFromJournal();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].external_id, 2);
  EXPECT_EQ(held[0].qmt_order_id, "9002");
  EXPECT_EQ(held[1].external_id, 3);
  EXPECT_EQ(held[1].status, "Pending");

  // The resting order's fill while the gateway was down is booked once, with its price.
  second.OnRedisOrderStatus(2, "Filled", 100, "9002", 0, 0, "", 1.07, 100, "");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().order_push().order_id(), 2);
  EXPECT_EQ(frames.back().order_push().order_status(), 3);
  EXPECT_EQ(frames.back().order_push().trade_qty(), 100);
  // The never-received one fails with a clear text.
  EXPECT_TRUE(second.FailOrder(3, "经纪商无此订单"));
  EXPECT_EQ(frames.back().order_push().order_status(), 6);
  EXPECT_EQ(frames.back().order_push().status_msg(), "经纪商无此订单");
  // A repeated order id is refused, and its journalled state told again (the first life's
  // report of the fill may have died with it); a new order takes an external id past the
  // journalled ones.
  frames.clear();
  create(second, 1);
  EXPECT_TRUE(signals.empty());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].create_order_rsp().code(), 8);
  EXPECT_EQ(frames[1].order_push().order_id(), 1);
  EXPECT_EQ(frames[1].order_push().order_status(), 3);
  EXPECT_EQ(frames[1].order_push().trade_qty(), 100);
  EXPECT_DOUBLE_EQ(frames[1].order_push().trade_price(), 1.08);
  // Told again, it keeps its own reference in the journal: a later life still knows the id.
  for (const auto& kept : OrderJournal::Open(path)->Load(20261218).orders) {
    if (kept.order_id == 1) {
      EXPECT_EQ(kept.own_ref, "1");
    }
  }
  create(second, 4);
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_NE(signals[0].find("\"external_id\":4"), std::string::npos) << signals[0];
  // What the second life ended is ended for a third.
  CStrategyCenter third;
  third.SetJournal(OrderJournal::Open(path), 20261218);
  const auto again = third.RestoreFromJournal();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].order_id, 4);
}

TEST(CoreJournal, ABrokersReasonReachesTheRouter) {
  CStrategyCenter core;
  std::vector<investor::PushMessage> frames;
  auto connection = std::make_shared<int>(1);
  core.SetPushSender([&](const investor::PushMessage& frame) { frames.push_back(frame); });
  core.SetTradeSignalSink([](const std::string&) -> zov::Status { return {}; });
  core.OnUserLoginRsp(connection, investor::UserLoginRsp());
  investor::CreateOrderReq req;
  req.set_strategy_id(7);
  req.set_order_id(1);
  req.set_symbol("EURUSD");
  req.set_qty(100);
  core.CreateOrder(connection, req);
  core.OnRedisOrderStatus(1, "Rejected", 0, "", 0, 0, "", 0, 100, "", "retcode=10013 Invalid request");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().order_push().order_status(), 6);
  EXPECT_EQ(frames.back().order_push().status_msg(), "retcode=10013 Invalid request");
}

// A restarted core reconciles before its router link is set, and its final
// pushes of that time may have been lost: neither may leave an order working
// at the router.
TEST(CoreJournal, StatesReachedBeforeTheRouterLinkAreToldOnceItIsSet) {
  zov::testing::TempDir dir("core-unpushed");
  const auto path = dir.File("journal.db");
  auto connection = std::make_shared<int>(1);
  auto create = [&](CStrategyCenter& core, int32_t order_id) { CreateEurUsd(core, connection, order_id); };
  auto cancel = [&](CStrategyCenter& core, int32_t order_id) {
    investor::CancelOrderReq req;
    req.set_strategy_id(7);
    req.set_order_id(order_id);
    core.CancelOrder(connection, req);
  };
  std::vector<investor::PushMessage> frames;
  auto sender = [&](const investor::PushMessage& frame) { frames.push_back(frame); };
  auto sink = [](const std::string&) -> zov::Status { return {}; };
  {
    CStrategyCenter first;
    first.SetJournal(OrderJournal::Open(path), 20261218);
    first.SetPushSender(sender);
    first.SetTradeSignalSink(sink);
    first.OnUserLoginRsp(connection, investor::UserLoginRsp());
    create(first, 1);
    create(first, 2);
  }  // killed with both in flight
  frames.clear();

  CStrategyCenter second;
  second.SetJournal(OrderJournal::Open(path), 20261218);
  second.SetTradeSignalSink(sink);
  ASSERT_EQ(second.RestoreFromJournal().size(), 2u);
  // The broker's answers arrive before the router link exists.
  second.OnRedisOrderStatus(1, "Filled", 100, "9001", 0, 0, "", 1.08, 100, "");
  EXPECT_TRUE(second.FailOrder(2, "经纪商无此订单"));
  EXPECT_TRUE(frames.empty());
  second.SetPushSender(sender);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].order_push().order_id(), 1);
  EXPECT_EQ(frames[0].order_push().order_status(), 3);
  EXPECT_EQ(frames[0].order_push().trade_qty(), 100);
  EXPECT_EQ(frames[1].order_push().order_id(), 2);
  EXPECT_EQ(frames[1].order_push().order_status(), 6);

  // A cancel of an order that ended (its push lost on the way) is answered with its final state.
  second.OnUserLoginRsp(connection, investor::UserLoginRsp());
  frames.clear();
  cancel(second, 1);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].order_push().order_id(), 1);
  EXPECT_EQ(frames[0].order_push().order_status(), 3);
  EXPECT_EQ(frames[0].order_push().trade_qty(), 100);
  EXPECT_EQ(frames[1].cancel_order_rsp().code(), 2);
  // A third life knows the ended order from the journal alone; an unknown one is still unknown.
  CStrategyCenter third;
  third.SetJournal(OrderJournal::Open(path), 20261218);
  third.SetPushSender(sender);
  third.OnUserLoginRsp(connection, investor::UserLoginRsp());
  EXPECT_TRUE(third.RestoreFromJournal().empty());
  frames.clear();
  cancel(third, 2);
  cancel(third, 99);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].order_push().order_status(), 6);
  EXPECT_EQ(frames[1].cancel_order_rsp().code(), 2);
  EXPECT_EQ(frames[2].cancel_order_rsp().code(), 1);
  EXPECT_EQ(frames[2].cancel_order_rsp().message(), "订单不存在");
}

// A cancel of an ended order is answered from the journal's newest day, as it
// stands after this life's own writes: a new trading day's first order ends
// what the last day's orders can tell.
TEST(CoreJournal, ACancelIsAnsweredFromTheJournalsNewestDay) {
  zov::testing::TempDir dir("core-newest-day");
  const auto path = dir.File("journal.db");
  auto connection = std::make_shared<int>(1);
  std::vector<investor::PushMessage> frames;
  auto start = [&](CStrategyCenter& core, int day) {
    core.SetJournal(OrderJournal::Open(path), day);
    core.SetPushSender([&](const investor::PushMessage& frame) { frames.push_back(frame); });
    core.SetTradeSignalSink([](const std::string&) -> zov::Status { return {}; });
    core.OnUserLoginRsp(connection, investor::UserLoginRsp());
    core.RestoreFromJournal();
  };
  auto create = [&](CStrategyCenter& core, int32_t order_id) { CreateEurUsd(core, connection, order_id); };
  // What a cancel brings back: the order's state told again, or none (and the refusal's text).
  auto cancel = [&](CStrategyCenter& core, int32_t order_id) -> std::pair<int32_t, std::string> {
    frames.clear();
    investor::CancelOrderReq req;
    req.set_strategy_id(7);
    req.set_order_id(order_id);
    core.CancelOrder(connection, req);
    if (frames.empty()) return {-1, ""};
    const auto& last = frames.back().cancel_order_rsp();
    return {frames.size() == 2 ? frames[0].order_push().order_status() : 0, last.message()};
  };
  {
    CStrategyCenter first;
    start(first, 20261218);
    create(first, 1);
    create(first, 3);
    first.OnRedisOrderStatus(1, "Filled", 100, "9001", 0, 0, "", 1.08, 100, "");
    first.OnRedisOrderStatus(2, "Filled", 100, "9003", 0, 0, "", 1.08, 100, "");
  }
  CStrategyCenter second;
  start(second, 20261219);
  // Before the new day's first write the last day is the newest; told again, order 1 is written
  // into the new day.
  EXPECT_EQ(cancel(second, 1).first, 3);
  create(second, 2);
  second.OnRedisOrderStatus(3, "Filled", 100, "9002", 0, 0, "", 1.08, 100, "");
  EXPECT_EQ(cancel(second, 3), std::make_pair(0, std::string("订单不存在")));
  EXPECT_EQ(cancel(second, 1).first, 3);
  EXPECT_EQ(cancel(second, 2).first, 3);
  // A later life reading the journal finds the same.
  CStrategyCenter third;
  start(third, 20261219);
  EXPECT_EQ(cancel(third, 3), std::make_pair(0, std::string("订单不存在")));
  EXPECT_EQ(cancel(third, 1).first, 3);
  EXPECT_EQ(cancel(third, 2).first, 3);
}

// Both gateways of this core (MT5 over the bridge, QMT over Redis) refuse an order they cannot
// write down, and never hand out an external id twice: not after a damaged journal is moved aside.
TEST(CoreJournal, ADamagedJournalRefusesOrdersAndNoIdIsUsedTwice) {
  for (const char* name : {"mt5", "qmt"}) {
    SCOPED_TRACE(name);
    zov::testing::TempDir dir("core-damaged");
    const std::string config = dir.File("gateway.yml");
    auto connection = std::make_shared<int>(1);
    std::vector<investor::PushMessage> frames;
    std::vector<std::string> signals;
    auto start = [&](CStrategyCenter& core) {
      const std::string line = AttachJournalBeside(core, config, name, 7);
      core.SetPushSender([&](const investor::PushMessage& frame) { frames.push_back(frame); });
      core.SetTradeSignalSink([&](const std::string& signal) -> zov::Status {
        signals.push_back(signal);
        return {};
      });
      core.OnUserLoginRsp(connection, investor::UserLoginRsp());
      return line;
    };
    auto create = [&](CStrategyCenter& core, int32_t order_id) {
      investor::CreateOrderReq req;
      req.set_strategy_id(7);
      req.set_order_id(order_id);
      req.set_symbol(std::string(name) == "qmt" ? "600000.SH" : "EURUSD");
      req.set_buy_sell('B');
      req.set_price(10.5);
      req.set_qty(100);
      core.CreateOrder(connection, req);
    };
    std::set<std::string> ids;
    auto external_ids = [&] {
      for (const auto& signal : signals)
        ids.insert(signal.substr(signal.find("\"external_id\"")).substr(0, 20));
      signals.clear();
    };
    {
      CStrategyCenter first;
      start(first);
      create(first, 1);
      create(first, 2);
      ASSERT_EQ(signals.size(), 2u);
      external_ids();
    }
    const auto journal = JournalPathBeside(config, name, 7);
    {
      std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
      file.write(std::string(100, 'x').data(), 100);
    }
    {
      CStrategyCenter second;
      const std::string line = start(second);
      EXPECT_NE(line.find(kJournalRefusalText), std::string::npos) << line;
      EXPECT_NE(line.find("移到别处"), std::string::npos) << line;
      frames.clear();
      create(second, 3);
      EXPECT_TRUE(signals.empty());
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].create_order_rsp().code(), 6);
      EXPECT_EQ(frames[0].create_order_rsp().message(), kJournalRefusalText);
      // Its cancel of an order it cannot look up is refused, not called unknown: the broker
      // may still work it, and "订单不存在" ends it at the trading centre.
      frames.clear();
      investor::CancelOrderReq cancel;
      cancel.set_strategy_id(7);
      cancel.set_order_id(2);
      second.CancelOrder(connection, cancel);
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].cancel_order_rsp().code(), 6);
      EXPECT_EQ(frames[0].cancel_order_rsp().message(), kJournalCancelRefusalText);
    }
    // The operator's way out: the damaged file moved aside, the gateway started again.
    std::filesystem::rename(journal, journal.string() + ".damaged");
    CStrategyCenter third;
    const std::string line = start(third);
    EXPECT_NE(line.find("新建"), std::string::npos) << line;
    create(third, 4);
    create(third, 5);
    ASSERT_EQ(signals.size(), 2u);
    external_ids();
    EXPECT_EQ(ids.size(), 4u);  // four orders placed, four ids
  }
}

// A journal moved aside: the broker's reports name the strategy orders under the gateway's
// tag, and the core takes them back. A resting one is held (its cancel reaches the broker, a
// resend of it is a repeat), a filled one is told once, and a report of an order the journal
// ended changes nothing.
TEST(CoreJournal, OrdersTheBrokerReportsBeyondTheJournalAreTakenBack) {
  zov::testing::TempDir dir("core-adopt");
  auto connection = std::make_shared<int>(1);
  std::vector<investor::PushMessage> frames;
  std::vector<std::string> signals;
  CStrategyCenter core;
  core.SetJournal(OrderJournal::Open(dir.File("journal.db")), 20261218);
  core.RestoreFromJournal();
  core.SetPushSender([&](const investor::PushMessage& frame) { frames.push_back(frame); });
  core.SetTradeSignalSink([&](const std::string& signal) -> zov::Status {
    signals.push_back(signal);
    return {};
  });
  core.OnUserLoginRsp(connection, investor::UserLoginRsp());
  frames.clear();

  core.OnRedisOrderStatus(12, "Submitted", 0, "9012", 7, 2, "EURUSD", 1.0, 100, "buy");
  core.OnRedisOrderStatus(11, "Filled", 100, "9011", 7, 1, "EURUSD", 1.08, 100, "buy");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].order_push().order_id(), 2);
  EXPECT_EQ(frames[0].order_push().order_status(), 1);
  EXPECT_EQ(frames[1].order_push().order_id(), 1);
  EXPECT_EQ(frames[1].order_push().order_status(), 3);
  EXPECT_EQ(frames[1].order_push().trade_qty(), 100);
  EXPECT_EQ(core.ActiveExternalIds(), std::vector<int32_t>{12});

  // A repeat of the filled report books nothing twice: the order is ended.
  frames.clear();
  core.OnRedisOrderStatus(11, "Filled", 100, "9011", 7, 1, "EURUSD", 1.08, 100, "buy");
  EXPECT_TRUE(frames.empty());

  // The resting one's cancel goes to the broker with its number.
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(7);
  cancel.set_order_id(2);
  core.CancelOrder(connection, cancel);
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_NE(signals[0].find("\"cancel\""), std::string::npos) << signals[0];
  EXPECT_NE(signals[0].find("9012"), std::string::npos) << signals[0];

  // The trading centre's resend of either is a repeat, never placed again.
  frames.clear();
  signals.clear();
  for (int32_t order_id : {1, 2}) CreateEurUsd(core, connection, order_id);
  EXPECT_TRUE(signals.empty());
  int repeats = 0;
  for (const auto& frame : frames)
    repeats += frame.has_create_order_rsp() && frame.create_order_rsp().code() == 8;
  EXPECT_EQ(repeats, 2);

  // Journalled: a later life on the same journal holds the resting one again.
  CStrategyCenter later;
  later.SetJournal(OrderJournal::Open(dir.File("journal.db")), 20261218);
  const auto held = later.RestoreFromJournal();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].order_id, 2);
  EXPECT_EQ(held[0].external_id, 12);
}

// Values no broker takes are refused with the core's own code and text; nothing is sent.
TEST(CoreChecks, AnOrderNoBrokerTakesIsRefusedBeforeItLeaves) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* what;
    std::string symbol;
    double price;
    int32_t qty;
    int32_t code;
    const char* text;
  };
  const Row rows[] = {
      {"+inf price", "EURUSD", inf, 100, 4, "错误价格"},
      {"-inf price", "EURUSD", -inf, 100, 4, "错误价格"},
      {"NaN price", "EURUSD", std::nan(""), 100, 4, "错误价格"},
      {"negative price", "EURUSD", -1, 100, 4, "错误价格"},
      {"2^31-1 quantity", "EURUSD", 1.08, std::numeric_limits<int32_t>::max(), 5, "错误数量"},
      {"no quantity", "EURUSD", 1.08, 0, 5, "错误数量"},
      {"200-byte symbol", std::string(200, 'E'), 1.08, 100, 1, "合约代码无效"},
      {"newline in symbol", "EUR\nUSD", 1.08, 100, 1, "合约代码无效"},
      {"quote in symbol", "EUR\"USD", 1.08, 100, 1, "合约代码无效"},
      {"empty symbol", "", 1.08, 100, 1, "合约代码无效"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CStrategyCenter core;
    std::vector<investor::PushMessage> frames;
    std::vector<std::string> signals;
    auto connection = std::make_shared<int>(1);
    core.SetOrderLimits(OrderLimits{10'000'000, 31});
    core.SetPushSender([&](const investor::PushMessage& frame) { frames.push_back(frame); });
    core.SetTradeSignalSink([&](const std::string& signal) -> zov::Status {
      signals.push_back(signal);
      return {};
    });
    core.OnUserLoginRsp(connection, investor::UserLoginRsp());
    investor::CreateOrderReq req;
    req.set_strategy_id(7);
    req.set_order_id(1);
    req.set_symbol(row.symbol);
    req.set_buy_sell('B');
    req.set_price(row.price);
    req.set_qty(row.qty);
    core.CreateOrder(connection, req);
    EXPECT_TRUE(signals.empty());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].create_order_rsp().code(), row.code);
    EXPECT_EQ(frames[0].create_order_rsp().message(), row.text);
    EXPECT_TRUE(core.ActiveOrders().empty());
  }
}

}  // namespace
}  // namespace quorvel::gateway::router_core
