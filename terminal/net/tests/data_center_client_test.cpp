/*
 * Runs the data center client against a gMock stub, with no server involved. Each test scripts the
 * replies, calls the client and checks both the return value and what happened to the caller's
 * output arguments. Much of it pins down the difference between a failed call, an empty reply and
 * a refusal by the service.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data_center_stub.h"
#include "detail/service_links.h"
#include "test_support.h"

using quorvel::net::StockFinanceSummary;

namespace dc = datacenter;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::SetArgPointee;

namespace {

using quorvel::net::detail::InstallStub;

// GoogleTest builds a new fixture for each test, so expectations and client state do not carry
// over. The fixture shares ownership of the stub, which therefore stays alive even after the
// client is given another one.
class DataCenterClientTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallStub(client, stub); }
  std::shared_ptr<quorvel::net::testing::DataCenterStub> stub =
      std::make_shared<quorvel::net::testing::DataCenterStub>();
  CDataCenterClient client;
};

// Builds an order with the fixed id 5; the tests vary only the two codes and the time.
dc::StrategyOrder Order(int openclose, int buysell, int64_t submit_time) {
  dc::StrategyOrder o;
  o.set_order_id(5);
  o.set_openclose(openclose);
  o.set_buysell(buysell);
  o.set_submit_time(submit_time);
  return o;
}

// Checks the translation of codes: 79 reads as "O" and 0 as "C", while 83 gives side 1 and 66
// gives side 0. A submit time of 0 must come out as "--", not as a date in 1970.
TEST_F(DataCenterClientTest, OrderLettersAndTimes) {
  dc::GetBacktestOrdersRsp backtest;
  *backtest.add_strategy_orders() = Order(79, 83, 0);
  *backtest.add_strategy_orders() = Order(0, 66, 1700000000);
  EXPECT_CALL(*stub, GetBacktestOrders(_, _, _))
      .WillOnce(DoAll(SetArgPointee<2>(backtest), Return(grpc::Status::OK)));
  std::vector<Py_StrategyOrderPtr> orders;
  client.GetBacktestOrders(1, orders);
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0]->openclose, "O");
  EXPECT_EQ(orders[0]->buysell, 1);
  EXPECT_EQ(orders[0]->timestamp, 0);
  EXPECT_EQ(orders[0]->datetime, "--");
  EXPECT_EQ(orders[1]->openclose, "C");
  EXPECT_EQ(orders[1]->buysell, 0);
  EXPECT_EQ(orders[1]->datetime, "2023-11-14 22:13:20");  // backtest orders in UTC

  dc::GetStrategyOrdersRsp live;
  *live.add_strategy_orders() = Order(79, 66, 1700000000);
  dc::GetStrategyOrdersReq sent;
  // DoAll runs its actions in order and returns the result of the last. The first copies the
  // request, because the original need not exist once the call has returned.
  EXPECT_CALL(*stub, GetStrategyOrders(_, _, _))
      .WillOnce(DoAll(Invoke([&sent](auto*, const auto& req, auto*) { sent = req; }), SetArgPointee<2>(live),
                      Return(grpc::Status::OK)));
  quorvel::net::testing::LogCapture log;
  // The vector still holds the two backtest orders. This call appends one, which makes the 3 in
  // the log line and puts the live order at back().
  client.GetStrategyOrders(1, orders);
  EXPECT_TRUE(sent.start_dt().empty() && sent.end_dt().empty());
  // The same 1700000000 seconds as above, now expected eight hours ahead of the UTC text, so the
  // result depends on the time zone the test runs in.
  EXPECT_EQ(orders.back()->datetime, "2023-11-15 06:13:20");  // strategy orders in local time
  EXPECT_TRUE(log.Contains("加载到策略订单:3"));              // the whole list, earlier records included
}

// The reply says 'O' on purpose: rows from this call must read 'C' whatever the service sent. The
// open time lies beyond the accepted range and must become 0 instead of being passed on.
TEST_F(DataCenterClientTest, CloseOrdersAreAlwaysClose) {
  dc::GetBacktestCloseOrdersRsp rsp;
  rsp.add_strategy_close_orders()->set_openclose('O');
  rsp.mutable_strategy_close_orders(0)->set_open_time(99999999999);  // beyond year 3000
  EXPECT_CALL(*stub, GetBacktestCloseOrders(_, _, _))
      .WillOnce(DoAll(SetArgPointee<2>(rsp), Return(grpc::Status::OK)));
  std::vector<std::shared_ptr<T_Hold>> holds;
  client.GetBacktestCloseOrders(1, holds);
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_EQ(holds[0]->openclose, 'C');
  EXPECT_EQ(holds[0]->open_time, 0);
}

// The one entry put in beforehand shows the difference: the failed call returns -1 and leaves it
// there, while the successful empty reply returns 0 and removes it.
TEST_F(DataCenterClientTest, DailyPlFailureKeepsEntriesEmptyReplyClearsThem) {
  std::vector<DailyPlEntry> entries = {{"20240101", 1, 1, 2, 3}};
  EXPECT_CALL(*stub, GetStrategyDailyPl(_, _, _))
      .WillOnce(Return(grpc::Status(grpc::StatusCode::UNAVAILABLE, "down")))
      .WillOnce(Return(grpc::Status::OK));
  EXPECT_EQ(client.GetStrategyDailyPl(1, entries), -1);
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(client.GetStrategyDailyPl(1, entries), 0);
  EXPECT_TRUE(entries.empty());
}

// Every read is answered twice, first with an error and then with an empty success. The lists are
// empty both times, so the return value is the only thing that tells the caller which it was.
TEST_F(DataCenterClientTest, ReadsTellAFailureFromAnEmptyAnswer) {
  const grpc::Status down(grpc::StatusCode::UNAVAILABLE, "down");
  EXPECT_CALL(*stub, GetStrategyUniverse(_, _, _)).WillOnce(Return(down)).WillOnce(Return(grpc::Status::OK));
  EXPECT_CALL(*stub, GetStrategyLogs(_, _, _)).WillOnce(Return(down)).WillOnce(Return(grpc::Status::OK));
  EXPECT_CALL(*stub, GetStrategyOrders(_, _, _)).WillOnce(Return(down)).WillOnce(Return(grpc::Status::OK));
  EXPECT_CALL(*stub, GetStrategyHolds(_, _, _)).WillOnce(Return(down)).WillOnce(Return(grpc::Status::OK));
  std::vector<std::string> symbols;
  std::vector<std::shared_ptr<stStrategyLog>> logs;
  std::vector<Py_StrategyOrderPtr> orders;
  std::vector<std::shared_ptr<T_Hold>> holds;
  EXPECT_FALSE(client.GetStrategyUniverse(1, symbols));
  EXPECT_TRUE(client.GetStrategyUniverse(1, symbols));
  EXPECT_FALSE(client.GetStrategyLogs(1, logs, 10));
  EXPECT_TRUE(client.GetStrategyLogs(1, logs, 10));
  EXPECT_FALSE(client.GetStrategyOrders(1, orders));
  EXPECT_TRUE(client.GetStrategyOrders(1, orders));
  EXPECT_FALSE(client.GetStrategyHolds(1, holds));
  EXPECT_TRUE(client.GetStrategyHolds(1, holds));
  EXPECT_TRUE(symbols.empty() && logs.empty() && orders.empty() && holds.empty());
}

// A successful reply may lack its balance message. The call still returns true, and the pointer
// stays null so that callers do not take a record of zeros for a real balance.
TEST_F(DataCenterClientTest, BalanceReplyWithoutABalanceLeavesNoRecord) {
  dc::GetBacktestBalanceRsp filled;
  filled.mutable_strategy_balance()->set_equity(5);
  EXPECT_CALL(*stub, GetBacktestBalance(_, _, _))
      .WillOnce(Return(grpc::Status::OK))
      .WillOnce(DoAll(SetArgPointee<2>(filled), Return(grpc::Status::OK)));
  EXPECT_CALL(*stub, GetStrategyBalance(_, _, _)).WillOnce(Return(grpc::Status::OK));
  std::shared_ptr<T_Balance> balance;
  EXPECT_TRUE(client.GetBacktestBalance(1, balance));
  EXPECT_FALSE(balance);
  EXPECT_TRUE(client.GetStrategyBalance(1, balance));
  EXPECT_FALSE(balance);
  EXPECT_TRUE(client.GetBacktestBalance(1, balance));
  // ASSERT ends the test here on a null pointer; EXPECT would go on and dereference it in the next
  // line.
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->equity, 5);
}

// Three answers in turn: a reply with error code 4, a plain success and a transport failure. A
// refusal arrives with an OK gRPC status, so checking the status alone would report it as success.
TEST_F(DataCenterClientTest, UniverseUpdateReportsTheServicesRefusal) {
  dc::UpdateStrategyUniverseRsp refused;
  refused.set_error_code(4);
  dc::UpdateStrategyUniverseReq sent;
  EXPECT_CALL(*stub, UpdateStrategyUniverse(_, _, _))
      .WillOnce(DoAll(Invoke([&sent](auto*, const auto& req, auto*) { sent = req; }),
                      SetArgPointee<2>(refused), Return(grpc::Status::OK)))
      .WillOnce(Return(grpc::Status::OK))
      .WillOnce(Return(grpc::Status(grpc::StatusCode::UNAVAILABLE, "down")));
  std::string error;
  EXPECT_EQ(client.UpdateStrategyUniverse(1, {"sz2", "sh1"}, &error), -1);
  EXPECT_NE(error.find("4"), std::string::npos);
  // The symbols were passed as "sz2", "sh1"; ElementsAre checks the order, so the client has to
  // sort them before sending.
  EXPECT_THAT(sent.symbols(), ::testing::ElementsAre("sh1", "sz2"));
  EXPECT_EQ(client.UpdateStrategyUniverse(1, {"sh1"}, &error), 0);
  EXPECT_EQ(client.UpdateStrategyUniverse(1, {"sh1"}, &error), -1);
  EXPECT_EQ(error, "无法连接服务器") << "in this system's words, not the library's";
}

// With net assets of 200 and net profit of 50 the return on equity is 50 / 200 * 100 = 25. The
// share count of 0 would be a divisor, so earnings per share must keep the 9 set beforehand.
TEST_F(DataCenterClientTest, FinanceSummaryGuardsItsRatios) {
  dc::GetStockFinanceRsp rsp;
  rsp.mutable_info()->set_zongguben(0);
  rsp.mutable_info()->set_jingzichan(200);
  rsp.mutable_info()->set_jinglirun(50);
  EXPECT_CALL(*stub, GetStockFinance(_, _, _))
      .WillOnce(DoAll(SetArgPointee<2>(rsp), Return(grpc::Status::OK)));
  StockFinanceSummary summary;
  summary.earnings_per_share = 9;
  EXPECT_EQ(client.GetStockFinance("sh600000", summary), 0);
  EXPECT_EQ(summary.symbol, "sh600000");
  EXPECT_DOUBLE_EQ(summary.earnings_per_share, 9);  // no shares: left as it was
  EXPECT_DOUBLE_EQ(summary.roe_percent, 25);
}

// The news reply carries both an error and an item, and the error must win: -1, the service's own
// message and no entries. The vector starts with one element so that the test notices if it is not
// cleared.
TEST_F(DataCenterClientTest, NewsErrorAndPoolRows) {
  dc::GetNewsBySymbolRsp news;
  news.set_err_code(5);
  news.set_err_msg("限流");
  news.add_items()->set_title("x");
  EXPECT_CALL(*stub, GetNewsBySymbol(_, _, _))
      .WillOnce(DoAll(SetArgPointee<2>(news), Return(grpc::Status::OK)));
  std::vector<NewsEntry> entries(1);
  std::string error;
  EXPECT_EQ(client.GetNewsBySymbol("sh600000", entries, nullptr, 20, 0, &error), -1);
  EXPECT_EQ(error, "限流");
  EXPECT_TRUE(entries.empty());

  dc::GetZndpStocksRsp pool;
  pool.add_zndp_stocks3()->set_symbol("a");
  pool.add_zndp_stocks3()->set_symbol("b");
  EXPECT_CALL(*stub, GetZndpStocks(_, _, _))
      .WillOnce(DoAll(SetArgPointee<2>(pool), Return(grpc::Status::OK)));
  std::vector<stZndpStockData> rows;
  client.GetZndpStocks("stgyzndp", rows, 7);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].symbol, "b");
  // The reply sets only the symbols, so bullbear and diff in the second row are values the client
  // fills in itself.
  EXPECT_EQ(rows[1].bullbear, 2);
  EXPECT_EQ(rows[1].diff, 1);
}

TEST_F(DataCenterClientTest, EveryCallCarriesADeadline) {
  bool had_deadline = false;
  EXPECT_CALL(*stub, GetStrategyLogs(_, _, _)).WillOnce(Invoke([&](grpc::ClientContext* ctx, auto&, auto*) {
    // Without a deadline, ClientContext reports the largest possible time point, which fails this
    // comparison. One hour is only a generous upper bound, so the test does not depend on the
    // configured timeout.
    had_deadline = ctx->deadline() < std::chrono::system_clock::now() + std::chrono::hours(1);
    return grpc::Status::OK;
  }));
  std::vector<std::shared_ptr<stStrategyLog>> logs;
  client.GetStrategyLogs(1, logs, 50);
  EXPECT_TRUE(had_deadline);
}

// The second stub is installed from inside the first call. A client that held a plain mutex during
// the call would hang here, and one that did not hold on to its stub could lose it midway.
TEST_F(DataCenterClientTest, ReconnectWhileACallIsInFlightKeepsItsStub) {
  // The in-flight call re-targets the facade; it must finish on the stub it started with.
  auto second = std::make_shared<quorvel::net::testing::DataCenterStub>();
  EXPECT_CALL(*stub, GetStrategyLogs(_, _, _)).WillOnce(Invoke([&](auto*, auto&, auto*) {
    InstallStub(client, second);
    return grpc::Status::OK;
  }));
  EXPECT_CALL(*second, GetStrategyLogs(_, _, _)).WillOnce(Return(grpc::Status::OK));
  std::vector<std::shared_ptr<stStrategyLog>> logs;
  // The first call must end on the old stub and the second go to the new one; WillOnce on each
  // makes a misrouted call fail the test.
  client.GetStrategyLogs(1, logs, 50);
  client.GetStrategyLogs(1, logs, 50);
}

}  // namespace
