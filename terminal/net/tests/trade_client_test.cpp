/*
 * Drives CTradeClient against a mocked gRPC stub and a mocked ledger. A test scripts the stub's
 * answers, calls the client, then checks the reply, the requests captured in `sent`, or what
 * reached the ledger or the log. Much of it turns on the order id counter kept for each strategy,
 * which an authorisation, a stored-order lookup or an id reassigned by the service can move.
 * Expectations have to be in place before the client call they cover, because the stub answers
 * during that call.
 */
#include "net/trade_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "detail/service_links.h"
#include "net/strategy_ledger.h"
#include "strategy_mock.grpc.pb.h"
#include "test_support.h"

using quorvel::net::IStrategyLedger;
using quorvel::net::kCodeBuy;
using quorvel::net::kCodeClose;
using quorvel::net::kCodeOpen;
using quorvel::net::kCodeSell;
using quorvel::net::StrategyAuthSnapshot;
using quorvel::net::TradeReply;

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::SetArgPointee;

namespace {

class MockLedger : public IStrategyLedger {
 public:
  MOCK_METHOD(void, ReplaceFromAuthorisation, (const StrategyAuthSnapshot& snapshot), (override));
};

class TradeClientTest : public ::testing::Test {
 protected:
  // Putting the mock into a hand-built Link takes the place of connecting. The client receives the
  // Link as const, so the stub has to be set before the Link is passed on.
  TradeClientTest() {
    auto link = std::make_shared<CTradeClient::Link>();
    link->stub = stub;
    client = std::make_unique<CTradeClient>(std::shared_ptr<const CTradeClient::Link>(link), "127.0.0.1:8310",
                                            &ledger);
  }
  // Records every order request and answers with `code`.
  void AnswerOrders(int code, const std::string& message = "") {
    // ON_CALL gives behaviour without demanding a call. An EXPECT_CALL that has only Times(n)
    // falls back to this action, so a test can count orders and still have them answered and
    // recorded. Calling AnswerOrders again overrides the earlier action.
    ON_CALL(*stub, CreateOrder(_, _, _))
        .WillByDefault(Invoke(
            [this, code, message](auto*, const strategy::CreateOrderReq& req, strategy::CreateOrderRsp* rsp) {
              sent.push_back(req);
              rsp->set_code(code);
              rsp->set_message(message);
              // Echoing the request's id means the service accepted the client's number, so the
              // counter goes up by one per order.
              rsp->set_order_id(req.order_id());
              return grpc::Status::OK;
            }));
  }
  void Authorise(const strategy::StrategyAuthRsp& rsp) {
    // WillOnce allows one call, so each Authorise pays for its own StrategyAuth. The index in
    // SetArgPointee<2> counts from zero: the response is copied into the third argument.
    EXPECT_CALL(*stub, StrategyAuth(_, _, _))
        .WillOnce(DoAll(SetArgPointee<2>(rsp), Return(grpc::Status::OK)));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(client->StrategyAuth("key"));
  }

  std::shared_ptr<strategy::MockStrategyServiceStub> stub =
      std::make_shared<strategy::MockStrategyServiceStub>();
  ::testing::NiceMock<MockLedger> ledger;
  // The client holds a raw pointer to `ledger`. Members are destroyed in reverse order, so keeping
  // the client below the ledger lets it go first.
  std::unique_ptr<CTradeClient> client;
  std::vector<strategy::CreateOrderReq> sent;
};

TEST_F(TradeClientTest, OrderIdsCountPerStrategyFromTheAuthorisation) {
  AnswerOrders(0);
  EXPECT_CALL(*stub, CreateOrder(_, _, _)).Times(5);
  // With neither an authorisation nor a lookup, a strategy's first id is 2.
  EXPECT_EQ(client->BuyOpen(7, "rb2405", 3500, 1, "MKT").order_id, 2);
  EXPECT_EQ(client->BuyOpen(7, "rb2405", 3500, 1, "MKT").order_id, 3);
  EXPECT_EQ(client->SellOpen(8, "rb2405", 3500, 1, "MKT").order_id, 2);  // another strategy counts apart
  strategy::StrategyAuthRsp auth;
  auth.set_strategy_id(7);
  // The service's highest id, 40, replaces the local count, which had reached 3, so the next order
  // is 41.
  auth.set_max_orderid(40);
  Authorise(auth);
  EXPECT_EQ(client->BuyOpen(7, "rb2405", 3500, 1, "MKT").order_id, 41);
  // The limit call names no strategy. It takes the authorised one, 7, and draws on the same
  // counter, hence 42 right after 41.
  const TradeReply limit = client->BuyOpenLimit("rb2405", 3400, 2);
  EXPECT_EQ(limit.strategy_id, 7);
  EXPECT_EQ(limit.order_id, 42);
  EXPECT_EQ(sent.back().order_type(), "LMT");
  EXPECT_EQ(sent.back().openclose(), kCodeOpen);
  EXPECT_EQ(sent.back().buysell(), kCodeBuy);
}

TEST_F(TradeClientTest, RestartedProgramCountsOnFromTheStoredOrders) {
  AnswerOrders(0);
  std::vector<int32_t> asked;
  // Stored orders 1-5 for strategy 7, none for strategy 8.
  client->SetHighestOrderIdLookup([&asked](int32_t strategy_id) -> std::optional<int32_t> {
    asked.push_back(strategy_id);
    // A stored maximum of 5 makes the next id 6, and the 7 after it comes from the client's own
    // counter. The empty optional for strategy 8 leaves the usual start, so its first id is 2.
    if (strategy_id == 7) return 5;
    return std::nullopt;
  });
  EXPECT_EQ(client->BuyOpen(7, "rb2405", 3500, 1, "MKT").order_id, 6);
  EXPECT_EQ(client->BuyOpen(7, "rb2405", 3500, 1, "MKT").order_id, 7);
  EXPECT_EQ(client->BuyOpen(8, "rb2405", 3500, 1, "MKT").order_id, 2);
  EXPECT_EQ(asked, (std::vector<int32_t>{7, 8}));  // once per strategy
  // An authorisation's counter needs no lookup.
  strategy::StrategyAuthRsp auth;
  auth.set_strategy_id(9);
  auth.set_max_orderid(40);
  Authorise(auth);
  EXPECT_EQ(client->BuyOpen(9, "rb2405", 3500, 1, "MKT").order_id, 41);
  // Still two entries: strategy 9 got its counter of 40 from the authorisation, so the lookup was
  // not asked.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(TradeClientTest, AnIdTheServiceReassignedMovesTheCounterOn) {
  ON_CALL(*stub, CreateOrder(_, _, _))
      .WillByDefault(Invoke([](auto*, const strategy::CreateOrderReq&, strategy::CreateOrderRsp* rsp) {
        rsp->set_code(0);
        rsp->set_order_id(20);
        return grpc::Status::OK;
      }));
  // The reply keeps the id that was sent, 2, although the service answered 20. Only the counter
  // takes the 20, which shows in the next order's 21.
  EXPECT_EQ(client->BuyOpen(7, "rb2405", 3500, 1, "MKT").order_id, 2);
  AnswerOrders(0);
  EXPECT_EQ(client->BuyOpen(7, "rb2405", 3500, 1, "MKT").order_id, 21);
}

TEST_F(TradeClientTest, LimitOrdersBeforeAuthorisationUseStrategyOne) {
  AnswerOrders(0);
  EXPECT_CALL(*stub, CreateOrder(_, _, _)).Times(1);
  // No strategy has been authorised yet, so the client falls back to id 1 instead of refusing the
  // order.
  EXPECT_EQ(client->SellCloseLimit("rb2405", 3400, 2).strategy_id, 1);
  EXPECT_EQ(sent[0].openclose(), kCodeClose);
  EXPECT_EQ(sent[0].buysell(), kCodeSell);
}

TEST_F(TradeClientTest, CloseOrderIdIsSentOnlyWhenGiven) {
  AnswerOrders(0);
  EXPECT_CALL(*stub, CreateOrder(_, _, _)).Times(2);
  quorvel::net::testing::LogCapture log;
  (void)client->SellClose(7, "rb2405", 3500, 1, 0, "MKT", 0);
  (void)client->BuyClose(7, "rb2405", 3500, 1, 0, "MKT", 17);
  // A protobuf number left unset reads as 0, so this holds whether the client skips the field or
  // sets it to zero.
  EXPECT_EQ(sent[0].close_order_id(), 0);
  EXPECT_EQ(sent[1].close_order_id(), 17);
  EXPECT_EQ(sent[1].openclose(), kCodeClose);
  EXPECT_EQ(sent[1].buysell(), kCodeBuy);
  // The strategy_id is 0 because the mock's response never sets it, so the line reports the
  // response, not the request's 7. The order id is 3 because the SellClose before it took 2.
  EXPECT_TRUE(log.Contains("BuyClose code:0 message: strategy_id:0 order_id:3 close_order_id:17"))
      << log.text();
}

TEST_F(TradeClientTest, RefusalsAndFailuresReachTheCaller) {
  AnswerOrders(12, "资金不足");
  // One call only: a refused order must not be sent again.
  EXPECT_CALL(*stub, CreateOrder(_, _, _)).Times(1);
  const TradeReply refused = client->BuyOpen(7, "rb2405", 3500, 1, "MKT");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.code, 12);
  EXPECT_EQ(refused.message, "资金不足");

  EXPECT_CALL(*stub, CancelOrder(_, _, _))
      .WillOnce(Return(grpc::Status(grpc::StatusCode::UNAVAILABLE, "connection refused")));
  const TradeReply failed = client->CancelOrder(7, 3, "rb2405");
  // A call that fails in transport has no service code, so the caller sees -1, while the refusal
  // above keeps its own 12.
  EXPECT_EQ(failed.code, -1);
  // rfind from position 0 is a prefix test, which leaves room for further detail after the
  // sentence.
  EXPECT_EQ(failed.message.rfind("无法连接服务器", 0), 0u) << failed.message;
}

TEST_F(TradeClientTest, QueryOpenHoldsRefusedGivesNothing) {
  strategy::QueryOpenHoldsRsp rsp;
  rsp.set_code(5);
  // The refused response carries a row on purpose: an empty result then proves that the code is
  // checked before the rows are used.
  rsp.add_holds()->set_symbol("x");
  EXPECT_CALL(*stub, QueryOpenHolds(_, _, _))
      .WillOnce(DoAll(SetArgPointee<2>(rsp), Return(grpc::Status::OK)));
  quorvel::net::testing::LogCapture log;
  EXPECT_TRUE(client->QueryOpenHolds(7, "x", 66).empty());
  EXPECT_TRUE(log.Contains("[warning] QueryOpenHolds code:5"));
}

// Leaves the response code unset, which reads as 0 and counts as success.
strategy::StrategyAuthRsp AuthWithBook() {
  strategy::StrategyAuthRsp auth;
  auth.set_strategy_id(7);
  auth.set_max_orderid(40);
  auto* balance = auth.mutable_strategy_balance();
  balance->set_init_cash(1000);
  balance->set_balance(950);
  // Open holdings and closed trades travel in one list, and openclose decides which part of the
  // snapshot a row lands in.
  auto* open = auth.add_strategy_holds();
  open->set_openclose(kCodeOpen);
  open->set_buysell(kCodeBuy);
  open->set_symbol("rb2405");
  open->set_open_volume(3);
  auto* closed = auth.add_strategy_holds();
  closed->set_openclose(kCodeClose);
  closed->set_buysell(kCodeSell);
  closed->set_symbol("rb2405");
  // 3500.25 is exact in binary, so it survives the narrowing to float that the snapshot's field is
  // checked with.
  closed->set_open_price(3500.25);
  auto* position = auth.add_strategy_positions();
  position->set_symbol("rb2405");
  position->set_buysell(kCodeBuy);
  position->set_volume(10);
  position->set_avg_price(5);
  auth.add_strategy_orders()->set_order_id(40);
  auth.mutable_strategy_orders(0)->set_symbol("rb2405");
  return auth;
}

TEST_F(TradeClientTest, EveryAuthorisationHandsTheWholeBookToTheLedger) {
  const auto auth = AuthWithBook();
  EXPECT_CALL(*stub, StrategyAuth(_, _, _))
      .Times(2)
      .WillRepeatedly(DoAll(SetArgPointee<2>(auth), Return(grpc::Status::OK)));
  // The snapshot arrives by reference, so copies are kept for checking after the calls return.
  std::vector<StrategyAuthSnapshot> handed;
  EXPECT_CALL(ledger, ReplaceFromAuthorisation(_))
      .Times(2)
      .WillRepeatedly(
          Invoke([&handed](const StrategyAuthSnapshot& snapshot) { handed.push_back(snapshot); }));
  ASSERT_TRUE(client->StrategyAuth("key"));
  ASSERT_TRUE(client->StrategyAuth("key"));
  ASSERT_EQ(handed.size(), 2u);
  const StrategyAuthSnapshot& book = handed[1];  // the whole book again, not what was added since
  EXPECT_EQ(book.strategy_id, 7);
  EXPECT_DOUBLE_EQ(book.balance.init_cash, 1000);
  ASSERT_EQ(book.open_holdings.size(), 1u);
  // The wire code for buy becomes side 0 in the snapshot, and the closed sell row below gives
  // open_side 1.
  EXPECT_EQ(book.open_holdings[0]->buysell, 0);
  EXPECT_EQ(book.open_holdings[0]->available_qty, 3);
  ASSERT_EQ(book.closed_trades.size(), 1u);
  EXPECT_FLOAT_EQ(book.closed_trades[0].open_price, 3500.25f);
  EXPECT_EQ(book.closed_trades[0].open_side, 1);
  ASSERT_EQ(book.orders.size(), 1u);
  EXPECT_EQ(book.orders[0]->orderid, 40);
  ASSERT_EQ(book.positions.size(), 1u);
  EXPECT_EQ(book.positions[0].volume, 10);
}

TEST_F(TradeClientTest, RefusedAuthorisationLeavesTheLedger) {
  Authorise(AuthWithBook());
  ::testing::Mock::VerifyAndClearExpectations(&ledger);
  // Set after the successful authorisation, whose hand-over has already happened, so zero calls
  // applies to the refused attempt alone. NiceMock would otherwise let a stray call pass silently.
  EXPECT_CALL(ledger, ReplaceFromAuthorisation(_)).Times(0);
  strategy::StrategyAuthRsp refused;
  refused.set_code(3);
  refused.set_message("apikey 无效");
  EXPECT_CALL(*stub, StrategyAuth(_, _, _))
      .WillOnce(DoAll(SetArgPointee<2>(refused), Return(grpc::Status::OK)));
  quorvel::net::testing::LogCapture log;
  EXPECT_FALSE(client->StrategyAuth("bad"));
  EXPECT_TRUE(log.Contains("[error] code:3 message:apikey 无效"));
}

}  // namespace
