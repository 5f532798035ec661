// The strategy order book against a MariaDB the test starts and the fake IB
// Gateway: checks and codes, the stored rows, IB updates and pushes, and the
// real build's refusal of orders.
#include <gtest/gtest.h>

#include "ib_api/ib_wire.h"
#include "ib_test_support.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::ib {
namespace {

// Drives the strategy order book from request to stored row: creates and cancels are posted to it,
// its core thread works them off, and the tests read the answers from a recording router and the
// rows by SQL. The database server is shared by the suite, while each test gets its own fake
// gateway, book and trade API. An accepting transport stands for IB taking orders and keeps what
// was placed; IB's status updates are injected by calling the API's callback. Because the work
// happens on another thread, results are read after Sync.
class OrderBookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new sandbox::ib::MariaDbServer();
    sandbox::ib::MariaDbOptions options;
    // The space, the quote and the text shaped like a setting would upset a connection string that
    // took the password unescaped.
    options.password = "pa ss\" host=x";
    // A free port can be taken between the probe and the bind: try again on a fresh one.
    for (int attempt = 0; attempt < 3 && !db_ok_; ++attempt) {
      auto started = db_->Start(options);
      db_ok_ = started.ok();
      if (!db_ok_) db_error_ = started.error().message;
    }
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  void SetUp() override {
    // A server that did not start fails each test here with the last attempt's error, before its
    // port is used.
    ASSERT_TRUE(db_ok_) << db_error_;
    ASSERT_TRUE(peer_.Start(0).ok());
    config_.db_host = "127.0.0.1";
    config_.db_port = db_->port();
    config_.db_name = db_->options().database;
    config_.db_user = db_->options().user;
    config_.db_password = db_->options().password;
    book_ = std::make_shared<CStrategyCenter>();
    // The API is built with the book and then handed to it, so each knows the other; TearDown
    // takes the API out of the book again.
    api_ = std::make_shared<IbTradeSpiImpl>(book_);
    api_->SetConnectionParams("127.0.0.1", peer_.port(), 1, "DU123");
    book_->SetTradeApi(api_);
    book_->SetRouterLink(router_);
    // Opening the store comes before connecting, so a database failure ends SetUp with its own
    // message before IB is contacted.
    auto opened = book_->OpenOrderStore(config_);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ASSERT_TRUE(api_->ConnectIbGateway());
  }
  void TearDown() override {
    // TearDown runs even after a failed assertion in SetUp, and book_ is still null when the
    // database or the peer was the cause.
    if (!book_) return;
    book_->Stop();
    book_->SetTradeApi(nullptr);
    api_->Disconnect();
    // The server outlives the test: a row left behind would upset the next one, such as the test
    // that expects COUNT(*) to be 0.
    db_->Query("DROP TABLE IF EXISTS strategy_orders").ok();
  }

  // Sends one create through the posting front and waits for the core thread.
  void Create(int strategy, int order, const std::string& symbol, double price, int qty,
              const std::string& type = "LMT", int buy_sell = 'B') {
    investor::CreateOrderReq request;
    request.set_strategy_id(strategy);
    request.set_order_id(order);
    request.set_symbol(symbol);
    request.set_open_close('O');
    request.set_buy_sell(buy_sell);
    request.set_price(price);
    request.set_qty(qty);
    request.set_order_type(type);
    book_->OnCreateOrderReq({}, request);
    Sync();
  }
  // The snapshot is answered after the requests posted before it, so taking one and throwing it
  // away serves as a barrier. A failed ASSERT here leaves only this helper; the calling test goes
  // on.
  void Sync() {
    std::vector<stStrategyOrder> ignored;
    ASSERT_TRUE(book_->GetOrdersSnapshot(ignored));
  }
  // Rows come back as tab-separated columns, each row ended by a newline. A failed query is
  // recorded as a test failure and yields empty text.
  std::string Sql(const std::string& sql) {
    auto out = db_->Query(sql);
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().message);
    return out.ok() ? out.value() : "";
  }

  static inline sandbox::ib::MariaDbServer* db_ = nullptr;
  static inline bool db_ok_ = false;
  static inline std::string db_error_;
  sandbox::ib::IbPeer peer_;
  IbGatewayConfig config_;
  std::shared_ptr<CStrategyCenter> book_;
  std::shared_ptr<IbTradeSpiImpl> api_;
  std::shared_ptr<testing::RecordingRouter> router_ = std::make_shared<testing::RecordingRouter>();
};

// All cases go to one book in table order, so a later row can depend on an id an earlier one used
// up, and answer i belongs to case i.
TEST_F(OrderBookTest, CreateChecksAndCodes) {
  api_->SetOrderTransport(std::make_shared<testing::AcceptingTransport>());
  struct Case {
    int strategy, order;
    std::string symbol;
    double price;
    int qty;
    std::string type;
    int code;
    std::string message;
  };
  // Zero is already refused as a strategy id (7) and as an order id (8). A price of -1 fails only
  // with an explicit LMT; MKT and an empty type let it through.
  const Case cases[] = {
      {0, 1, "AAPL", 1, 1, "LMT", 7, "策略编号不能为负"},
      {9, 0, "AAPL", 1, 1, "LMT", 8, "订单编号无效"},
      {9, 5, "AAPL", 1, 0, "LMT", 5, "错误数量"},
      {9, 5, "AAPL", 1, 1, "LMT", 8, "订单编号出现重复"},  // 5 was taken by the rejected one
      {9, 6, "AAPL", -1, 1, "LMT", 4, "错误价格"},
      {9, 7, "AAPL", -1, 1, "MKT", 0, "OK"},
      {9, 8, "AAPL", -1, 1, "", 0, "OK"},
  };
  for (const auto& c : cases) Create(c.strategy, c.order, c.symbol, c.price, c.qty, c.type);
  const auto messages = router_->Messages();
  ASSERT_EQ(messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(messages[i].has_create_order_rsp()) << i;
    const auto& rsp = messages[i].create_order_rsp();
    EXPECT_EQ(rsp.code(), cases[i].code) << i;
    EXPECT_EQ(rsp.message(), cases[i].message) << i;
    EXPECT_EQ(rsp.strategy_id(), cases[i].strategy) << i;
    EXPECT_EQ(rsp.order_id(), cases[i].order) << i;
  }
  // Only the two accepted orders are stored; MKT is placed with limit 0, an empty type as LMT.
  EXPECT_EQ(Sql("SELECT order_id, price FROM strategy_orders ORDER BY order_id"), "7\t-1\n8\t-1\n");
}

// Message indexes run on through the whole test: 0 and 1 answer the creates, 2 is the fill, 3 the
// rejection, and 4 to 6 come from the two cancels.
TEST_F(OrderBookTest, AcceptedOrderRowUpdateAndPush) {
  auto transport = std::make_shared<testing::AcceptingTransport>();
  api_->SetOrderTransport(transport);
  Create(9, 5, "AAPL", 10.5, 100);
  Create(9, 6, "AAPL.NASDAQ", 10.5, 50, "LMT", 'S');
  ASSERT_EQ(transport->placed.size(), 2u);
  EXPECT_EQ(transport->placed[0].contract.sec_type, "STK");
  EXPECT_EQ(transport->placed[0].contract.exchange, "SMART");
  EXPECT_EQ(transport->placed[0].contract.currency, "USD");
  EXPECT_EQ(transport->placed[0].order.action, "BUY");
  // The part after the dot picks the exchange; the plain symbol above fell back to SMART.
  EXPECT_EQ(transport->placed[1].contract.exchange, "NASDAQ");
  EXPECT_EQ(transport->placed[1].order.action, "SELL");
  // Two orders within one millisecond still get distinct client order ids (key 2).
  EXPECT_NE(transport->placed[0].client_order_id, transport->placed[1].client_order_id);

  // The key 9.5 is strategy 9 and order 5 joined by a dot, not a decimal number.
  EXPECT_EQ(Sql("SELECT strategy_id, order_id, symbol, sec_type, exchange, currency, buy_sell, order_status, "
                "order_key1, volume_total, volume_traded FROM strategy_orders WHERE order_id = 5"),
            "9\t5\tAAPL\tSTK\tSMART\tUSD\tB\tSubmitted\t9.5\t100\t0\n");
  EXPECT_EQ(Sql("SELECT order_key2 FROM strategy_orders WHERE order_id = 5"),
            transport->placed[0].client_order_id + "\n");

  std::vector<stStrategyOrder> orders;
  ASSERT_TRUE(book_->GetOrdersSnapshot(orders));
  EXPECT_EQ(orders.size(), 2u);  // each order once, though stored under two keys

  // The update names the order only by the id it was placed under, and the book must find the row
  // from that; order 6 has to stay untouched.
  api_->OnOrderStatus(transport->placed[0].order_id, "Filled", 100, 0, 10.2);
  Sync();
  EXPECT_EQ(
      Sql("SELECT order_id, order_status, volume_traded, volume_total, trade_price FROM strategy_orders "
          "ORDER BY order_id"),
      "5\tFilled\t100\t0\t10.2\n6\tSubmitted\t0\t50\t0\n");
  auto messages = router_->Messages();
  ASSERT_EQ(messages.size(), 3u);
  ASSERT_TRUE(messages[2].has_order_push());
  // Pushes carry the status as a number: 3 for Filled here, 6 for Rejected below.
  EXPECT_EQ(messages[2].order_push().order_status(), 3);
  EXPECT_EQ(messages[2].order_push().volume_traded(), 100);
  EXPECT_EQ(messages[2].order_push().symbol(), "AAPL");

  api_->OnOrderStatus(transport->placed[1].order_id, "Rejected", 0, 50, 0);
  Sync();
  messages = router_->Messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3].order_push().order_status(), 6);

  // Cancels: an ended order answers 0 with its final state again and asks IB nothing; an
  // unknown one is code 2.
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(9);
  cancel.set_order_id(6);
  book_->OnCancelOrderReq({}, cancel);
  cancel.set_order_id(77);
  book_->OnCancelOrderReq({}, cancel);
  Sync();
  messages = router_->Messages();
  // Three more than before: the cancel of order 6 brings its state push and then its answer, while
  // unknown order 77 brings an answer alone.
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[4].order_push().order_status(), 6);
  EXPECT_EQ(messages[5].cancel_order_rsp().code(), 0);
  EXPECT_EQ(messages[6].cancel_order_rsp().code(), 2);
  EXPECT_EQ(messages[6].cancel_order_rsp().message(), "该订单不存在");
  EXPECT_TRUE(transport->cancelled.empty());
}

// The fixture sets no transport, so the create is refused with code 6 and leaves no row, no entry
// in the book and no order message at IB.
TEST_F(OrderBookTest, WithoutTransportOrdersAreRefused) {
  // The capture has to exist before the create whose log line it is to hold.
  zov::testing::LogCapture log;
  Create(9, 5, "AAPL", 10.5, 100);
  auto messages = router_->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].create_order_rsp().code(), 6);
  EXPECT_EQ(messages[0].create_order_rsp().message(), "委托下单失败");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM strategy_orders"), "0\n");
  EXPECT_TRUE(log.Contains("[error] 注意：当前使用简化的IB API实现，实际下单功能需要集成完整的IB TWS API库"));
  EXPECT_EQ(peer_.ReceivedMessageIds(), std::vector<int>{ib_api::kStartApi});
  std::vector<stStrategyOrder> orders;
  ASSERT_TRUE(book_->GetOrdersSnapshot(orders));
  EXPECT_TRUE(orders.empty());
}

TEST_F(OrderBookTest, CancelRefusedWithoutTransport) {
  auto transport = std::make_shared<testing::AcceptingTransport>();
  api_->SetOrderTransport(transport);
  Create(3, 1, "AAPL", 1, 1);
  // The order was accepted and is still working when the transport goes, so its cancel gets code
  // 6, not the 2 of an unknown order.
  api_->SetOrderTransport(nullptr);
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(3);
  cancel.set_order_id(1);
  book_->OnCancelOrderReq({}, cancel);
  Sync();
  const auto messages = router_->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].cancel_order_rsp().code(), 6);
  EXPECT_EQ(messages[1].cancel_order_rsp().message(), "委托撤单失败");
}

// This test stands outside the fixture and needs no MariaDB: the port it gets is free, so nothing
// answers there.
TEST(OrderBookStore, RefusedConnectionFailsToOpen) {
  IbGatewayConfig config;
  config.db_host = "127.0.0.1";
  config.db_port = sandbox::ib::FreeLoopbackTcpPort();
  config.db_name = "ib";
  config.db_user = "u";
  config.db_password = "never-shown";
  CStrategyCenter book;
  auto opened = book.OpenOrderStore(config);
  ASSERT_FALSE(opened.ok());
  // The error text may end up in a log, so it must not carry the password.
  EXPECT_EQ(opened.error().message.find("never-shown"), std::string::npos);
  std::vector<stStrategyOrder> orders;
  // With no store opened the snapshot reports failure, so a caller can tell this from a book
  // without orders.
  EXPECT_FALSE(book.GetOrdersSnapshot(orders));
}

}  // namespace
}  // namespace quorvel::gateway::ib
