// The order book's journal and its reconciliation with the fake IB Gateway
// across gateway lives: IB keeps the orders while the gateway is down, the
// next life asks for IB's open orders and executions and settles each order
// the journal held once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

#include "ib_api/ib_wire.h"
#include "ib_test_support.h"
#include "quorvel/gateway/ib/ib_trade_spi_impl.h"
#include "quorvel/gateway/ib/strategy_order_book.h"
#include "quorvel/gateway/order_journal.h"
#include "sandbox/ib/ib_peer.h"
#include "sandbox/ib/mariadb_server.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::ib {
namespace {

using testing::WaitFor;

constexpr int32_t kInvestor = 59001;
constexpr int32_t kStrategy = 4;

// One life of the gateway: book, IB link and journal, up to the end of its login's reconciliation.
struct Life {
  std::shared_ptr<CStrategyCenter> book;
  std::shared_ptr<IbTradeSpiImpl> api;
  std::shared_ptr<testing::RecordingRouter> router = std::make_shared<testing::RecordingRouter>();
  std::string journal_line;

  // The order pushes for one order, oldest first.
  std::vector<investor::OrderPush> Pushes(int32_t order_id) const {
    std::vector<investor::OrderPush> out;
    for (const auto& m : router->Messages())
      if (m.has_order_push() && m.order_push().order_id() == order_id) out.push_back(m.order_push());
    return out;
  }
  std::optional<investor::OrderPush> Last(int32_t order_id) const {
    const auto pushes = Pushes(order_id);
    if (pushes.empty()) return std::nullopt;
    return pushes.back();
  }
  std::optional<investor::PushMessage> Answer(bool cancel, int32_t order_id) const {
    for (const auto& m : router->Messages()) {
      if (!cancel && m.has_create_order_rsp() && m.create_order_rsp().order_id() == order_id) return m;
      if (cancel && m.has_cancel_order_rsp() && m.cancel_order_rsp().order_id() == order_id) return m;
    }
    return std::nullopt;
  }
};

class RecoveryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new sandbox::ib::MariaDbServer();
    for (int attempt = 0; attempt < 3 && !db_ok_; ++attempt) db_ok_ = db_->Start().ok();
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db_ok_);
    ASSERT_TRUE(peer_.Start(0).ok());
    char pattern[] = "/tmp/quorvel-ib-recovery-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    config_.db_host = "127.0.0.1";
    config_.db_port = db_->port();
    config_.db_name = db_->options().database;
    config_.db_user = db_->options().user;
    config_.db_password = db_->options().password;
  }
  void TearDown() override {
    db_->Query("DROP TABLE IF EXISTS strategy_orders").ok();
    std::filesystem::remove_all(dir_);
  }

  // Up to the reconciliation's closing line, or `settled` when it cannot close.
  std::unique_ptr<Life> Begin(const std::string& settled = "[恢复] 对账完成") {
    auto life = std::make_unique<Life>();
    life->book = std::make_shared<CStrategyCenter>();
    life->api = std::make_shared<IbTradeSpiImpl>(life->book);
    life->api->SetConnectionParams("127.0.0.1", peer_.port(), 1, "DU59");
    life->api->SetOrderTransport(life->api->WireTransport());
    life->book->SetTradeApi(life->api);
    life->book->SetRouterLink(life->router);
    life->journal_line = AttachIbJournal(*life->book, (dir_ / "ib-dorvan.yml").string(), kInvestor);
    const std::size_t reconciled = log_.Count(settled);
    EXPECT_TRUE(life->book->OpenOrderStore(config_).ok());
    EXPECT_TRUE(life->api->ConnectIbGateway());
    life->book->ReconcileWithIb();
    EXPECT_TRUE(WaitFor([&] { return log_.Count(settled) > reconciled; })) << log_.text();
    return life;
  }
  // The gateway gone: nothing is written on the way out, so a kill leaves the same.
  static void End(std::unique_ptr<Life>& life) {
    life->book->Stop();
    life->book->SetTradeApi(nullptr);
    life->api->Disconnect();
    life.reset();
  }
  static void Create(Life& life, int32_t order_id, const std::string& type, double price, int qty) {
    investor::CreateOrderReq request;
    request.set_strategy_id(kStrategy);
    request.set_order_id(order_id);
    request.set_symbol("AAPL");
    request.set_open_close('O');
    request.set_buy_sell('B');
    request.set_price(price);
    request.set_qty(qty);
    request.set_order_type(type);
    life.book->OnCreateOrderReq({}, request);
    ASSERT_TRUE(WaitFor([&] { return life.Answer(false, order_id).has_value(); }));
  }
  static void Cancel(Life& life, int32_t order_id) {
    investor::CancelOrderReq cancel;
    cancel.set_strategy_id(kStrategy);
    cancel.set_order_id(order_id);
    life.book->OnCancelOrderReq({}, cancel);
  }
  static std::string Ref(int32_t order_id) { return IbOrderRef(kInvestor, kStrategy, order_id); }

  static inline sandbox::ib::MariaDbServer* db_ = nullptr;
  static inline bool db_ok_ = false;
  sandbox::ib::IbPeer peer_;
  std::filesystem::path dir_;
  IbGatewayConfig config_;
  zov::testing::LogCapture log_;
};

TEST_F(RecoveryTest, LiveOrdersReachIbAndFillsArePushedCumulatively) {
  auto life = Begin();
  EXPECT_NE(life->journal_line.find("0 笔未结束的订单"), std::string::npos) << life->journal_line;
  peer_.SetMarketPrice(187.5);
  Create(*life, 1, "MKT", 0, 30);
  EXPECT_EQ(life->Answer(false, 1)->create_order_rsp().code(), 0);
  ASSERT_TRUE(WaitFor([&] { return life->Last(1) && life->Last(1)->order_status() == 3; }));
  EXPECT_EQ(life->Last(1)->trade_qty(), 30);
  EXPECT_DOUBLE_EQ(life->Last(1)->trade_price(), 187.5);
  const auto held = peer_.FindOrder(Ref(1));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, "Filled");
  EXPECT_EQ(held->order_type, "MKT");
  End(life);
}

// Each case: an order IB received (or not), what happens while the gateway is down, and what
// the next life makes of it. A third life must find nothing more to do for it.
TEST_F(RecoveryTest, EachHeldOrderIsSettledOnceAtTheNextLogin) {
  struct Case {
    std::string name;
    bool lost_on_the_way;  // IB never receives the placement
    std::function<void(sandbox::ib::IbPeer&, const std::string& ref)> while_down;
    int status;  // the next life's push
    int traded;
    std::string log;  // its "[恢复]" step
    std::string status_msg;
    bool cancel_works;  // the order still works at IB
  };
  const Case cases[] = {
      {"resting", false, nullptr, 1, 0, "[恢复] IB 仍持有订单，继续跟踪", "", true},
      {"partly filled while down", false, [](auto& peer, auto& ref) { peer.FillOrder(ref, 40, 10.25); }, 1,
       40, "[恢复] 补记停机期间成交: strategy_id=4 order_id=", "", true},
      {"filled while down", false, [](auto& peer, auto& ref) { peer.FillOrder(ref, 100, 10.25); }, 3, 100,
       "[恢复] 补记停机期间成交", "", false},
      {"cancelled at IB while down", false, nullptr, 5, 0, "[恢复] IB 已结束的订单", "", false},
      {"never reached IB", true, nullptr, 6, 0, "[恢复] 报单未送达 IB，置为失败",
       "报单未送达 IB（网关重启前未发出或途中丢失），已置为失败", false},
  };
  int32_t order_id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++order_id;
    const std::string ref = Ref(order_id);
    auto first = Begin();
    peer_.SetDropPlacements(c.lost_on_the_way);
    Create(*first, order_id, "LMT", 10.25, 100);
    EXPECT_EQ(first->Answer(false, order_id)->create_order_rsp().code(), 0);
    if (!c.lost_on_the_way) {
      ASSERT_TRUE(peer_.WaitForOrder(ref, "Submitted", 2000));
    }
    End(first);
    peer_.SetDropPlacements(false);
    if (c.while_down) c.while_down(peer_, ref);
    if (c.name == "cancelled at IB while down") {
      // Cancelled by someone else (a second client) while this gateway was away.
      auto other = std::make_shared<IbTradeSpiImpl>(nullptr);
      other->SetConnectionParams("127.0.0.1", peer_.port(), 2, "DU59");
      other->SetOrderTransport(other->WireTransport());
      ASSERT_TRUE(other->ConnectIbGateway());
      ASSERT_TRUE(other->CancelOrder(peer_.FindOrder(ref)->order_id));
      ASSERT_TRUE(peer_.WaitForOrder(ref, "Cancelled", 2000));
      other->Disconnect();
    }

    const std::size_t steps = log_.Count(c.log);
    auto second = Begin();
    EXPECT_NE(second->journal_line.find("1 笔未结束的订单"), std::string::npos) << second->journal_line;
    EXPECT_EQ(log_.Count(c.log), steps + 1) << log_.text();
    ASSERT_TRUE(second->Last(order_id));
    EXPECT_EQ(second->Last(order_id)->order_status(), c.status);
    EXPECT_EQ(second->Last(order_id)->trade_qty(), c.traded);
    EXPECT_EQ(second->Last(order_id)->status_msg(), c.status_msg);
    if (c.traded > 0) {
      EXPECT_DOUBLE_EQ(second->Last(order_id)->trade_price(), 10.25);
    }
    if (c.cancel_works) {
      Cancel(*second, order_id);
      ASSERT_TRUE(WaitFor([&] { return second->Answer(true, order_id).has_value(); }));
      EXPECT_EQ(second->Answer(true, order_id)->cancel_order_rsp().code(), 0);
      EXPECT_TRUE(peer_.WaitForOrder(ref, "Cancelled", 2000));
      ASSERT_TRUE(WaitFor([&] { return second->Last(order_id)->order_status() == 5; }));
      EXPECT_EQ(second->Last(order_id)->trade_qty(), c.traded);  // the fill is not booked again
    } else {
      // Nothing left for IB to do: a cancel is refused there, not pretended.
      EXPECT_NE(peer_.FindOrder(ref).value_or(sandbox::ib::IbPeerOrder{}).status, "Submitted");
    }
    // The same id again is refused: the router's ids stay unique across lives.
    Create(*second, order_id, "LMT", 10.25, 1);
    EXPECT_EQ(second->Answer(false, order_id)->create_order_rsp().code(), 8);
    const investor::OrderPush settled = *second->Last(order_id);
    End(second);

    // Settled once: a third life only repeats the final state (its push may have died with
    // the second), never with more traded, and a cancel of it is answered from the book.
    auto third = Begin();
    EXPECT_NE(third->journal_line.find("0 笔未结束的订单"), std::string::npos) << third->journal_line;
    ASSERT_EQ(third->Pushes(order_id).size(), 1u);
    EXPECT_EQ(third->Last(order_id)->order_status(), settled.order_status());
    EXPECT_EQ(third->Last(order_id)->trade_qty(), settled.trade_qty());
    EXPECT_EQ(third->Last(order_id)->status_msg(), settled.status_msg());
    investor::CancelOrderReq again;
    again.set_strategy_id(kStrategy);
    again.set_order_id(order_id);
    third->book->OnCancelOrderReq({}, again);
    ASSERT_TRUE(WaitFor([&] { return third->Answer(true, order_id).has_value(); }));
    EXPECT_EQ(third->Answer(true, order_id)->cancel_order_rsp().code(), 0);
    EXPECT_EQ(third->Pushes(order_id).size(), 2u);
    End(third);
  }
  // Every reconciliation step wrote its line; IB holds exactly the orders that reached it.
  EXPECT_EQ(peer_.Orders().size(), 4u);
}

TEST_F(RecoveryTest, OrderIdsGoOnPastEveryJournalledOne) {
  // An order IB never received used id 1: the next life must not hand id 1 out again.
  auto first = Begin();
  peer_.SetDropPlacements(true);
  Create(*first, 1, "LMT", 5, 1);
  peer_.SetDropPlacements(false);
  End(first);
  auto second = Begin();
  Create(*second, 2, "LMT", 5, 1);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(2), "Submitted", 2000));
  EXPECT_GT(peer_.FindOrder(Ref(2))->order_id, 1);
  End(second);
}

// The trading centre sends an unanswered order again after a restart. One the book holds is a
// repeat (its state pushed again); one it never took was never placed, and goes out now.
TEST_F(RecoveryTest, AnOrderSentAgainAfterARestartIsPlacedOnlyWhenNeverTaken) {
  auto first = Begin();
  Create(*first, 1, "LMT", 5, 1);
  Create(*first, 3, "LMT", 5, 1);  // 2 died on the way with the first life
  ASSERT_TRUE(peer_.WaitForOrder(Ref(3), "Submitted", 2000));
  End(first);
  auto second = Begin();
  Create(*second, 2, "LMT", 5, 1);
  EXPECT_EQ(second->Answer(false, 2)->create_order_rsp().code(), 0);
  EXPECT_TRUE(peer_.WaitForOrder(Ref(2), "Submitted", 2000));
  Create(*second, 1, "LMT", 5, 1);
  EXPECT_EQ(second->Answer(false, 1)->create_order_rsp().code(), 8);
  EXPECT_EQ(second->Last(1)->order_status(), 1);  // its state, again
  End(second);
  EXPECT_EQ(peer_.Orders().size(), 3u);
}

// A journal that cannot be read refuses every order and IB hears of none, and a cancel of an
// order it cannot look up is refused rather than called unknown; moved aside, the next life
// takes back by their references what IB holds of the investor's orders (resting: held, its
// cancel reaches IB; ended with fills: told with them) and trades again under order ids IB has
// not seen.
TEST_F(RecoveryTest, ADamagedJournalRefusesOrdersAndNoIdIsUsedTwice) {
  auto first = Begin();
  EXPECT_NE(first->journal_line.find("新建"), std::string::npos) << first->journal_line;
  Create(*first, 1, "LMT", 10.25, 100);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(1), "Submitted", 2000));
  const int32_t first_id = peer_.FindOrder(Ref(1))->order_id;
  peer_.SetMarketPrice(187.5);
  Create(*first, 4, "MKT", 0, 30);
  Create(*first, 5, "LMT", 10.25, 100);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(5), "Submitted", 2000));
  ASSERT_TRUE(peer_.FillOrder(Ref(5), 40, 10.25));
  investor::CancelOrderReq cancel_five;
  cancel_five.set_strategy_id(kStrategy);
  cancel_five.set_order_id(5);
  first->book->OnCancelOrderReq({}, cancel_five);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(5), "Cancelled", 2000));
  ASSERT_TRUE(peer_.WaitForOrder(Ref(4), "Filled", 2000));
  End(first);
  const auto journal = JournalPathBeside((dir_ / "ib-dorvan.yml").string(), "ib", kInvestor);
  {
    std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
    file.write(std::string(100, 'x').data(), 100);
  }
  auto second = Begin();
  EXPECT_NE(second->journal_line.find(kJournalRefusalText), std::string::npos) << second->journal_line;
  Create(*second, 2, "LMT", 10.25, 100);
  EXPECT_EQ(second->Answer(false, 2)->create_order_rsp().code(), 6);
  EXPECT_EQ(second->Answer(false, 2)->create_order_rsp().message(), kJournalRefusalText);
  EXPECT_FALSE(peer_.FindOrder(Ref(2)));
  // What IB holds it knows even so (its cancel could reach IB); an order it cannot find is not
  // called unknown: without a journal it cannot tell.
  ASSERT_TRUE(second->Last(1));
  EXPECT_EQ(second->Last(1)->order_status(), 1);
  investor::CancelOrderReq unfound;
  unfound.set_strategy_id(kStrategy);
  unfound.set_order_id(2);
  second->book->OnCancelOrderReq({}, unfound);
  ASSERT_TRUE(WaitFor([&] { return second->Answer(true, 2).has_value(); }));
  EXPECT_EQ(second->Answer(true, 2)->cancel_order_rsp().code(), 6);
  EXPECT_EQ(second->Answer(true, 2)->cancel_order_rsp().message(), kJournalCancelRefusalText);
  End(second);

  std::filesystem::rename(journal, journal.string() + ".damaged");
  auto third = Begin();
  EXPECT_NE(third->journal_line.find("新建"), std::string::npos) << third->journal_line;
  ASSERT_TRUE(third->Last(1));
  EXPECT_EQ(third->Last(1)->order_status(), 1);
  // Ended at IB, whose completed orders tell their final state and executions their fills.
  ASSERT_TRUE(third->Last(4));
  EXPECT_EQ(third->Last(4)->order_status(), 3);
  EXPECT_EQ(third->Last(4)->trade_qty(), 30);
  EXPECT_DOUBLE_EQ(third->Last(4)->trade_price(), 187.5);
  ASSERT_TRUE(third->Last(5));
  EXPECT_EQ(third->Last(5)->order_status(), 5);
  EXPECT_EQ(third->Last(5)->trade_qty(), 40);
  // The trading centre's resend of a taken-back order is a repeat.
  Create(*third, 1, "LMT", 10.25, 100);
  EXPECT_EQ(third->Answer(false, 1)->create_order_rsp().code(), 8);
  Cancel(*third, 1);
  ASSERT_TRUE(WaitFor([&] { return third->Answer(true, 1).has_value(); }));
  EXPECT_EQ(third->Answer(true, 1)->cancel_order_rsp().code(), 0);
  EXPECT_TRUE(peer_.WaitForOrder(Ref(1), "Cancelled", 2000));
  ASSERT_TRUE(WaitFor([&] { return third->Last(1)->order_status() == 5; }));
  Create(*third, 3, "LMT", 10.25, 100);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(3), "Submitted", 2000));
  EXPECT_GT(peer_.FindOrder(Ref(3))->order_id, first_id);
  End(third);
}

// An order that ended at IB without a fill is in neither its open orders nor its executions;
// with the journal moved aside, IB's completed orders still tell it by its reference, so the
// trading centre's resend is answered with its final state and never placed again.
TEST_F(RecoveryTest, AnOrderIbFinishedIsNotPlacedAgainWithoutTheJournal) {
  auto first = Begin();
  Create(*first, 7, "LMT", 5, 2);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(7), "Submitted", 2000));
  Cancel(*first, 7);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(7), "Cancelled", 2000));
  End(first);
  const auto journal = JournalPathBeside((dir_ / "ib-dorvan.yml").string(), "ib", kInvestor);
  std::filesystem::rename(journal, journal.string() + ".damaged");
  auto second = Begin();
  const auto told = second->Last(7);
  Create(*second, 7, "LMT", 5, 2);
  EXPECT_EQ(second->Answer(false, 7)->create_order_rsp().code(), 8);
  End(second);
  const auto orders = peer_.Orders();
  EXPECT_EQ(std::count_if(orders.begin(), orders.end(), [](const auto& o) { return o.order_ref == Ref(7); }),
            1);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->order_status(), 5);
  EXPECT_EQ(told->trade_qty(), 0);
}

// When IB's books cannot be read, a resend of an earlier id may be one IB already had: it is
// refused, never placed blind.
TEST_F(RecoveryTest, AResendIsRefusedWhileIbsBooksAreUnread) {
  auto first = Begin();
  Create(*first, 1, "LMT", 5, 1);
  Create(*first, 3, "LMT", 5, 1);  // 2 died on the way with the first life
  ASSERT_TRUE(peer_.WaitForOrder(Ref(3), "Submitted", 2000));
  End(first);
  peer_.SetCompletedOrdersAnswered(false);
  auto second = Begin("[恢复] 未能读取 IB 当日委托与成交");
  Create(*second, 2, "LMT", 5, 1);
  EXPECT_EQ(second->Answer(false, 2)->create_order_rsp().code(), 6);
  EXPECT_TRUE(log_.Contains("拒绝重发: strategy_id=4 order_id=2"));
  End(second);
  EXPECT_FALSE(peer_.FindOrder(Ref(2)));
}

// A journal lost with IB's books unread: every id looks new, so none is placed until IB's books
// are read; read later, they make the earlier life's order a repeat.
TEST_F(RecoveryTest, NoOrderGoesWithAFreshJournalUntilIbsBooksAreRead) {
  auto first = Begin();
  Create(*first, 1, "LMT", 5, 1);
  Create(*first, 2, "LMT", 5, 1);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(2), "Submitted", 2000));
  Cancel(*first, 2);
  ASSERT_TRUE(peer_.WaitForOrder(Ref(2), "Cancelled", 2000));  // in IB's completed orders only
  End(first);
  std::filesystem::remove(JournalPathBeside((dir_ / "ib-dorvan.yml").string(), "ib", kInvestor));
  peer_.SetCompletedOrdersAnswered(false);
  auto second = Begin("[恢复] 未能读取 IB 当日委托与成交");
  const auto answers = [&](int32_t order_id) {
    std::vector<investor::CreateOrderRsp> out;
    for (const auto& m : second->router->Messages())
      if (m.has_create_order_rsp() && m.create_order_rsp().order_id() == order_id)
        out.push_back(m.create_order_rsp());
    return out;
  };
  Create(*second, 2, "LMT", 5, 1);
  EXPECT_EQ(answers(2).back().code(), 6);
  EXPECT_EQ(answers(2).back().message(), "未能向 IB 核对重启前的订单，未下单");
  EXPECT_TRUE(log_.Contains("订单日志为新建且未能读取 IB 当日委托")) << log_.text();
  peer_.SetCompletedOrdersAnswered(true);
  Create(*second, 2, "LMT", 5, 1);
  ASSERT_TRUE(WaitFor([&] { return answers(2).size() == 2; }));
  EXPECT_EQ(answers(2).back().code(), 8) << answers(2).back().message();
  Create(*second, 3, "LMT", 5, 1);
  EXPECT_EQ(answers(3).back().code(), 0) << answers(3).back().message();
  End(second);
  const auto orders = peer_.Orders();
  EXPECT_EQ(std::count_if(orders.begin(), orders.end(), [](const auto& o) { return o.order_ref == Ref(2); }),
            1);
  EXPECT_TRUE(peer_.FindOrder(Ref(3)));
}

// What no IB book may hold is refused before IB hears of it; a symbol IB does not know is
// refused by IB, and the order ends with IB's words instead of working for ever.
TEST_F(RecoveryTest, AnOrderNoBrokerTakesIsRefusedAndEnds) {
  peer_.SetKnownSymbols({"AAPL"});
  auto life = Begin();
  struct Row {
    const char* what;
    std::string symbol;
    double price;
    int32_t qty;
    int32_t code;
    const char* text;
  };
  const Row rows[] = {
      {"+inf price", "AAPL", std::numeric_limits<double>::infinity(), 100, 4, "错误价格"},
      {"NaN price", "AAPL", std::nan(""), 100, 4, "错误价格"},
      {"1e308 price", "AAPL", 1e308, 100, 4, "错误价格"},
      {"2^31-1 shares", "AAPL", 10.25, std::numeric_limits<int32_t>::max(), 5, "错误数量"},
      {"200-byte symbol", std::string(200, 'A'), 10.25, 100, 1, "合约代码无效"},
      {"newline in symbol", "AA\nPL", 10.25, 100, 1, "合约代码无效"},
  };
  int32_t order_id = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    investor::CreateOrderReq request;
    request.set_strategy_id(kStrategy);
    request.set_order_id(++order_id);
    request.set_symbol(row.symbol);
    request.set_open_close('O');
    request.set_buy_sell('B');
    request.set_price(row.price);
    request.set_qty(row.qty);
    request.set_order_type("LMT");
    life->book->OnCreateOrderReq({}, request);
    ASSERT_TRUE(WaitFor([&] { return life->Answer(false, order_id).has_value(); }));
    EXPECT_EQ(life->Answer(false, order_id)->create_order_rsp().code(), row.code);
    EXPECT_EQ(life->Answer(false, order_id)->create_order_rsp().message(), row.text);
    EXPECT_FALSE(peer_.FindOrder(Ref(order_id)));
  }
  investor::CreateOrderReq unknown;
  unknown.set_strategy_id(kStrategy);
  unknown.set_order_id(++order_id);
  unknown.set_symbol("NOSUCH");
  unknown.set_open_close('O');
  unknown.set_buy_sell('B');
  unknown.set_price(10.25);
  unknown.set_qty(100);
  unknown.set_order_type("LMT");
  const auto placements = [&] {
    const auto ids = peer_.ReceivedMessageIds();
    return std::count(ids.begin(), ids.end(), ib_api::kPlaceOrder);
  };
  const auto placed_before = placements();
  life->book->OnCreateOrderReq({}, unknown);
  ASSERT_TRUE(WaitFor([&] { return life->Answer(false, order_id).has_value(); }));
  EXPECT_EQ(life->Answer(false, order_id)->create_order_rsp().code(), 1);
  EXPECT_EQ(life->Answer(false, order_id)->create_order_rsp().message(), "合约代码无效");
  EXPECT_EQ(placements(), placed_before) << "placed before its contract was looked up";
  EXPECT_FALSE(peer_.FindOrder(Ref(order_id)));
  EXPECT_FALSE(life->Last(order_id)) << "an order push for an order never placed";
  EXPECT_EQ(log_.Count("IB 无此合约，委托未发出"), 1u) << log_.text();

  // A buy limit far through the market: IB's percentage constraint (163) ends it.
  peer_.SetMarketPrice(100);
  unknown.set_order_id(++order_id);
  unknown.set_symbol("AAPL");
  unknown.set_price(1000);
  life->book->OnCreateOrderReq({}, unknown);
  ASSERT_TRUE(WaitFor([&] { return life->Last(order_id) && life->Last(order_id)->order_status() == 6; }));
  EXPECT_NE(life->Last(order_id)->status_msg().find("163"), std::string::npos)
      << life->Last(order_id)->status_msg();
  EXPECT_EQ(life->Last(order_id)->trade_qty(), 0);
  // A contract IB knows is looked up once, not for every order.
  unknown.set_order_id(++order_id);
  life->book->OnCreateOrderReq({}, unknown);
  ASSERT_TRUE(WaitFor([&] { return life->Last(order_id) && life->Last(order_id)->order_status() == 6; }));
  const auto ids = peer_.ReceivedMessageIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ib_api::kReqContractData), 2);  // AAPL and NOSUCH
  End(life);
}

}  // namespace
}  // namespace quorvel::gateway::ib
