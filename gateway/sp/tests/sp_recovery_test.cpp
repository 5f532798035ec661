// The engine's journal and its reconciliation with the broker's books after a
// login: what the journal kept against what the library names, and a gateway
// stopped and started again whose resting orders still cancel and fill.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/sp/sp_session.h"
#include "quorvel/gateway/sp/sp_text.h"
#include "sp_sim_fixture.h"
#include "zov/testing/log_capture.h"
#include "zov/testing/temp_dir.h"

namespace quorvel::gateway::sp {
namespace {

using quorvel::gateway::JournalOrder;
using quorvel::gateway::OrderJournal;
using quorvel::gateway::sp::testing::CaptureSender;
using quorvel::gateway::sp::testing::OnWorker;
using quorvel::gateway::sp::testing::SimControls;
using quorvel::gateway::sp::testing::WaitUntil;

// Runs the engine against the simulated library with an order journal in a temporary folder, and
// checks what it pushes, logs and saves. Tests fill a journal with kept orders or by placing new
// ones, start the engine, and then read the captured messages, the log and the journal. Calls that
// change orders mostly go through OnWorker, so that they run on the engine's worker. The engine is
// one shared instance, so the fixture stops it and detaches the journal after each test.
constexpr int kDay = 20250314;
constexpr int32_t kStrategy = 41;

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Clears the whole array, then copies at most N - 1 characters, so the field ends in a zero byte
// even when the text is cut: "HSIH5" in a 4-byte field would become "HSI". N comes from the array
// type, so a pointer does not compile here.
template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::strncpy(field, text.c_str(), N - 1);
}

// Ref and Ref2 carry the strategy id and the order id as decimal text; they tie a broker row to a
// kept order that has no broker number yet. Price, side and product are the same for each row.
SPApiOrder BrokerOrder(int32_t order_id, int32_t no, int8_t status, int32_t qty, int32_t traded) {
  SPApiOrder o{};
  Put(o.Ref, std::to_string(kStrategy));
  Put(o.Ref2, std::to_string(order_id));
  Put(o.ProdCode, "HSIH5");
  Put(o.ClOrderId, "SIM" + std::to_string(no));
  o.IntOrderNo = no;
  o.Status = status;
  o.Qty = qty;
  o.TradedQty = traded;
  o.BuySell = 'B';
  o.OpenClose = 'O';
  o.Price = 19990;
  return o;
}

// One trade stands for all that the order has filled: TradedQty 2 gives a single trade of 2, not
// two of 1.
SPApiTrade BrokerTrade(const SPApiOrder& order) {
  SPApiTrade t{};
  std::memcpy(t.Ref, order.Ref, sizeof t.Ref);
  std::memcpy(t.Ref2, order.Ref2, sizeof t.Ref2);
  std::memcpy(t.ProdCode, order.ProdCode, sizeof t.ProdCode);
  t.IntOrderNo = order.IntOrderNo;
  t.TradedQty = order.TradedQty;
  t.TotalQty = order.Qty;
  t.Qty = order.TradedQty;
  t.Price = t.AvgTradedPrice = order.Price;
  t.Status = order.Status;
  t.BuySell = order.BuySell;
  t.OpenClose = order.OpenClose;
  return t;
}

// A journal row as an earlier process left it, at `price`.
JournalOrder Kept(int32_t order_id, int32_t status, int32_t no, int32_t filled, double price) {
  JournalOrder j;
  j.strategy_id = kStrategy;
  j.order_id = order_id;
  j.own_ref = ClientRef(kStrategy, order_id);
  // Number 0 means the broker never gave one and leaves both texts empty; 5003 gives "5003" and
  // "SIM5003", the form BrokerOrder uses.
  j.broker_id = no ? std::to_string(no) : "";
  j.detail = no ? "SIM" + std::to_string(no) : "";
  j.symbol = "HSIH5";
  j.buy_sell = 'B';
  j.open_close = 'O';
  j.price = price;
  j.qty = 2;
  j.status = status;
  j.filled_qty = filled;
  j.fill_price = filled ? price : 0;
  return j;
}

class SpRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
    ::setenv("SPSIM_STATE_DIR", dir_.path().c_str(), 1);
    // Instance() hands the same engine to each test, so the library folder and the sender are set
    // anew every time.
    engine_ = CStrategyCenter::Instance();
    engine_->SetLibraryFolder(quorvel::gateway::sp::testing::FullLibraryFolder());
    engine_->SetInvestorClient(sender_);
  }
  void TearDown() override {
    // Stopped first, so that the engine is not at work when its journal is taken away. Without the
    // detach it would go into the next test with this test's journal.
    engine_->Stop();
    engine_->SetJournal(nullptr, 0);
    ::unsetenv("SPSIM_STATE_DIR");
  }

  // A process start: the journal read back into the book, then the login.
  void StartAgain() {
    journal_ = OrderJournal::Open(std::filesystem::path(dir_.path()) / "sp-journal.db");
    ASSERT_TRUE(journal_);
    // The order counts: the journal must be attached before it can be restored, and the restored
    // orders must be in the book before the login brings the broker's books to compare them with.
    engine_->SetJournal(journal_, kDay);
    engine_->RestoreFromJournal();
    // A failed ASSERT leaves only this function, and the calling test runs on.
    ASSERT_TRUE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
    ASSERT_TRUE(WaitUntil([] { return SpSession::Get().CanOrder(); }));
  }

  // The latest push of each of the strategy's orders.
  std::map<int32_t, investor::OrderPush> Latest() {
    // Later messages overwrite earlier ones under the same order id, so the map ends with the
    // newest push. An order that was never pushed has no entry, so check count() before at().
    std::map<int32_t, investor::OrderPush> out;
    for (const auto& m : sender_->Sent())
      if (m.has_order_push() && m.order_push().strategy_id() == kStrategy)
        out[m.order_push().order_id()] = m.order_push();
    return out;
  }

  investor::CreateOrderReq Request(int32_t order_id, double price) {
    investor::CreateOrderReq r;
    r.set_strategy_id(kStrategy);
    r.set_order_id(order_id);
    r.set_symbol("THSIH5");
    r.set_price(price);
    r.set_qty(1);
    r.set_buy_sell('B');
    r.set_open_close('O');
    return r;
  }

  // Declared first, so destroyed last: journal_ has its file in this folder and goes before it.
  zov::testing::TempDir dir_{"sp-recovery"};
  std::shared_ptr<OrderJournal> journal_;
  std::shared_ptr<CStrategyCenter> engine_;
  std::shared_ptr<CaptureSender> sender_ = std::make_shared<CaptureSender>();
};

TEST_F(SpRecoveryTest, TheJournalAgainstTheBrokersBooks) {
  struct Row {
    const char* name;
    JournalOrder kept;     // as the earlier process left it
    int8_t broker_status;  // 0: the broker does not name it
    int32_t broker_traded;
    // Read with the row names: 1 is working, 2 part filled, 3 filled, 5 cancelled and 6 failed.
    // The broker has its own numbers: its 8, 9 and 10 go with 2, 3 and 5.
    uint8_t status;    // the router state after the login
    int32_t booked;    // trade quantity pushed
    const char* text;  // status text, when set
  };
  auto kept = [](int32_t order_id, int32_t status, int32_t no, int32_t filled) {
    return Kept(order_id, status, no, filled, 19990);
  };

  // The booked quantity is cumulative, not what was added. In "part booked, rest while down" the
  // journal holds 1 of 2 and the broker reports 2, so one lot is missing, but the push must carry
  // 2.
  const Row rows[] = {
      {"never reached the broker", kept(1, 0, 0, 0), 0, 0, 6, 0,
       "报单未送达柜台（网关重启前未发出），已置为失败"},
      {"reached it after all", kept(2, 0, 0, 0), 1, 0, 1, 0, nullptr},
      {"resting at the broker", kept(3, 1, 5003, 0), 1, 0, 1, 0, nullptr},
      {"gone from the broker", kept(4, 1, 5004, 0), 0, 0, 6, 0, "柜台当日已无此订单，已置为失败"},
      {"filled while down", kept(5, 1, 5005, 0), 9, 2, 3, 2, nullptr},
      {"part booked, rest while down", kept(6, 2, 5006, 1), 9, 2, 3, 2, nullptr},
      {"cancelled while down", kept(7, 1, 5007, 0), 10, 0, 5, 0, nullptr},
      {"part booked, still working", kept(8, 2, 5008, 1), 8, 1, 2, 1, nullptr},
  };
  {
    // Waits out the login's own reconciliation, whose lines the counts at the end must not
    // include; the log they read is opened only after it.
    zov::testing::LogCapture login;
    ASSERT_TRUE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
    ASSERT_TRUE(WaitUntil([&] { return login.Contains("[恢复] 对账完成"); }));
  }
  journal_ = OrderJournal::Open(std::filesystem::path(dir_.path()) / "table.db");
  ASSERT_TRUE(journal_);
  std::vector<SPApiOrder> orders;
  std::vector<SPApiTrade> trades;
  for (const auto& row : rows) {
    ASSERT_TRUE(journal_->SaveOrder(kDay, row.kept));
    if (row.broker_status == 0) continue;
    // An order the journal has no number for still needs one at the broker: order 2 gets 6002, and
    // only its references lead back to the kept row.
    const int32_t no = row.kept.broker_id.empty() ? 6000 + row.kept.order_id : std::stoi(row.kept.broker_id);
    orders.push_back(BrokerOrder(row.kept.order_id, no, row.broker_status, 2, row.broker_traded));
    if (row.broker_traded > 0) trades.push_back(BrokerTrade(orders.back()));
  }
  zov::testing::LogCapture log;
  // The lambda takes locals by reference, so the test relies on OnWorker returning after it has
  // run. Clear() comes after the restore, so what Sent() holds stems from the reconciliations.
  OnWorker(engine_, [&] {
    engine_->SetJournal(journal_, kDay);
    EXPECT_EQ(engine_->RestoreFromJournal(), 8);
    sender_->Clear();
    engine_->Reconcile(orders, trades);
    // The same books read again at the next login change nothing.
    engine_->Reconcile(orders, trades);
  });
  const auto latest = Latest();
  const auto journal = journal_->Load(kDay);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t id = row.kept.order_id;
    // Only orders 3 and 8 end in the state they were kept in, so only they may go without a push.
    ASSERT_TRUE(latest.count(id) || row.status == row.kept.status);
    if (latest.count(id)) {
      EXPECT_EQ(latest.at(id).order_status(), row.status);
      EXPECT_EQ(latest.at(id).trade_qty(), row.booked);
      if (row.text) {
        EXPECT_EQ(latest.at(id).status_msg(), row.text);
      }
    }
    const auto it = std::find_if(journal.orders.begin(), journal.orders.end(),
                                 [&](const JournalOrder& j) { return j.order_id == id; });
    ASSERT_NE(it, journal.orders.end());
    EXPECT_EQ(it->status, row.status);
    EXPECT_EQ(it->filled_qty, row.booked);
  }
  // One line per step, each fill booked once, and the end of it.
  EXPECT_EQ(Count(log.text(), "[恢复] 报单未送达柜台，置为失败"), 1u);
  EXPECT_EQ(Count(log.text(), "[恢复] 柜台已无此订单，置为失败"), 1u);
  // Orders 5 and 6 each had quantity to catch up on. Order 8's one lot was already in the journal,
  // and the second pass must add nothing for any of them.
  EXPECT_EQ(Count(log.text(), "[恢复] 补记停机期间成交"), 2u);
  EXPECT_EQ(Count(log.text(), "[恢复] 柜台仍持有订单，继续跟踪"), 6u);
  EXPECT_EQ(Count(log.text(), "[恢复] 对账完成"), 2u);
}

// Orders of an earlier day that still work are carried into the current day, while ended ones are
// dropped and free their ids; ended orders of the current day stay. The last part checks that
// local numbering continues from what was restored.
TEST_F(SpRecoveryTest, AnEarlierDaysEndedOrdersFreeTheirIdsAndTheWindowNumbersOn) {
  {
    zov::testing::LogCapture login;
    ASSERT_TRUE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
    ASSERT_TRUE(WaitUntil([&] { return login.Contains("[恢复] 对账完成"); }));
  }
  auto kept = [](int32_t strategy, int32_t order_id, int32_t status) {
    JournalOrder j;
    j.strategy_id = strategy;
    j.order_id = order_id;
    j.own_ref = ClientRef(strategy, order_id);
    j.symbol = "HSIH5";
    j.qty = 1;
    j.price = 19990;
    j.status = status;
    return j;
  };
  struct Row {
    const char* name;
    int day;
    std::vector<JournalOrder> orders;
    int held;
    std::vector<int32_t> kept_today;  // order ids of the journal's day afterwards
  };
  // Yesterday is 20250313: order 1 is filled and dropped, order 2 rests and is held, so the new
  // day has {2}. Today both orders are filled, so none is held, yet both ids stay.
  const Row rows[] = {
      {"yesterday", kDay - 1, {kept(kStrategy, 1, 3), kept(kStrategy, 2, 1)}, 1, {2}},
      {"today", kDay, {kept(kStrategy, 1, 3), kept(CStrategyCenter::kLocalStrategyId, 3, 3)}, 0, {1, 3}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    journal_ = OrderJournal::Open(std::filesystem::path(dir_.path()) / (std::string(row.name) + ".db"));
    ASSERT_TRUE(journal_);
    for (const auto& order : row.orders) ASSERT_TRUE(journal_->SaveOrder(row.day, order));
    int held = -1;
    OnWorker(engine_, [&] {
      engine_->SetJournal(journal_, kDay);
      held = engine_->RestoreFromJournal();
    });
    EXPECT_EQ(held, row.held);
    std::vector<int32_t> today;
    for (const auto& order : journal_->Load(kDay).orders) today.push_back(order.order_id);
    EXPECT_EQ(today, row.kept_today);
    EXPECT_EQ(journal_->LatestDay(), kDay);
  }
  // The window's next own order numbers on past the restored one.
  sender_->Clear();
  OnWorker(engine_, [&] { engine_->SetJournal(nullptr, kDay); });
  std::string error;
  ASSERT_TRUE(engine_->SubmitLocalOrder("HSIH5", 'B', 'O', 1, 19990, error)) << error;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& m : sender_->Sent())
      if (m.has_create_order_rsp()) return true;
    return false;
  }));
  for (const auto& m : sender_->Sent()) {
    if (!m.has_create_order_rsp()) continue;
    EXPECT_EQ(m.create_order_rsp().strategy_id(), CStrategyCenter::kLocalStrategyId);
    // The highest local id restored was 3, from the row for today, so the next is 4.
    EXPECT_EQ(m.create_order_rsp().order_id(), 4);
    EXPECT_EQ(m.create_order_rsp().code(), 0) << m.create_order_rsp().message();
  }
}

TEST_F(SpRecoveryTest, ARestartedGatewayCancelsItsRestingOrderAndBooksALaterFillOnce) {
  StartAgain();
  quorvel::gateway::sp::testing::OnWorker(engine_, [&] {
    engine_->CreateOrder(Request(1, 19990));  // rests below the market
    engine_->CreateOrder(Request(2, 19980));
  });
  ASSERT_TRUE(WaitUntil([&] {
    auto latest = Latest();
    return latest.count(1) && latest.at(1).order_status() == 1 && latest.count(2) &&
           latest.at(2).order_status() == 1;
  }));
  // The process ends; a new one reads its journal back and logs in.
  engine_->Stop();
  sender_->Clear();
  zov::testing::LogCapture log;
  StartAgain();
  ASSERT_TRUE(WaitUntil([&] { return log.Contains("[恢复] 对账完成: 柜台委托2 柜台成交0 继续跟踪2"); }))
      << log.text();

  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(kStrategy);
  cancel.set_order_id(1);
  OnWorker(engine_, [&] { engine_->CancelOrder(cancel); });
  ASSERT_TRUE(WaitUntil([&] {
    auto latest = Latest();
    return latest.count(1) && latest.at(1).order_status() == 5;
  })) << log.text();

  {
    SimControls sim(quorvel::gateway::sp::testing::FullLibraryFolder());
    ASSERT_TRUE(sim.ok());
    // Both orders are buys, so 19980 would reach the one at 19990 as well; its cancel has to be
    // through first.
    sim.Get<SPSIM_PinPrice_t>("SPSIM_PinPrice")("HSIH5", 19980);
    sim.WaitIdle();
  }
  ASSERT_TRUE(WaitUntil([&] {
    auto latest = Latest();
    return latest.count(2) && latest.at(2).order_status() == 3;
  }));
  // An empty task behind whatever is already queued, so that late pushes are in Sent() by the time
  // it returns.
  OnWorker(engine_, [] {});
  int32_t highest = 0;
  for (const auto& m : sender_->Sent()) {
    if (m.has_order_push() && m.order_push().order_id() == 2)
      highest = std::max(highest, m.order_push().trade_qty());
  }
  EXPECT_EQ(highest, 1);  // cumulative: the trading centre books the one lot once
  const auto day = journal_->Load(kDay);
  ASSERT_EQ(day.orders.size(), 2u);
  EXPECT_EQ(day.orders[0].status, 5);
  EXPECT_EQ(day.orders[1].status, 3);
  EXPECT_EQ(day.orders[1].filled_qty, 1);
}

// After an accepted router login the engine pushes its orders' states again, ended ones included,
// because the trading centre may have missed the last push. The quantities are cumulative, so
// hearing them twice books nothing twice. A refused login must push nothing.
TEST_F(SpRecoveryTest, EveryKeptOrderIsToldOnceAfterEachAcceptedRouterLogin) {
  struct Row {
    const char* name;
    JournalOrder kept;
  };
  const Row rows[] = {
      {"filled, its push died with the process", Kept(1, 3, 5001, 2, 20001)},
      {"part filled then cancelled", Kept(2, 5, 5002, 1, 20001)},
      {"failed", Kept(3, 6, 0, 0, 20001)},
  };
  journal_ = OrderJournal::Open(std::filesystem::path(dir_.path()) / "sp-journal.db");
  ASSERT_TRUE(journal_);
  for (const auto& row : rows) ASSERT_TRUE(journal_->SaveOrder(kDay, row.kept));
  {
    zov::testing::LogCapture login;
    StartAgain();
    ASSERT_TRUE(WaitUntil([&] { return login.Contains("[恢复] 对账完成"); })) << login.text();
  }
  // An order placed outside the gateway is the broker's alone.
  OnWorker(engine_, [&] {
    SPApiOrder outside = BrokerOrder(0, 7001, 1, 1, 0);
    Put(outside.Ref, "");
    Put(outside.Ref2, "");
    engine_->HandleOrderReport(MakeSpOrderReportRecord(outside));
  });
  struct Login {
    int code;
    int told;  // pushes of each kept order
  };
  // 1001 is a refused login and tells nothing. Two accepted ones follow each other to show that
  // the telling is repeated at each login, not done once per process.
  const Login logins[] = {{1001, 0}, {0, 1}, {0, 1}};
  for (const auto& login : logins) {
    SCOPED_TRACE("login code " + std::to_string(login.code));
    sender_->Clear();
    investor::UserLoginRsp reply;
    reply.set_code(login.code);
    engine_->OnUserLoginRsp({}, reply);
    OnWorker(engine_, [] {});
    OnWorker(engine_, [] {});  // the login's queued task has run
    std::map<int32_t, int> pushes;
    for (const auto& m : sender_->Sent()) {
      // Any other message, or a push for another strategy such as the outside order's, fails here
      // or on the next line.
      ASSERT_TRUE(m.has_order_push());
      EXPECT_EQ(m.order_push().strategy_id(), kStrategy);
      ++pushes[m.order_push().order_id()];
    }
    const auto latest = Latest();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      const int32_t id = row.kept.order_id;
      EXPECT_EQ(pushes[id], login.told);
      if (login.told == 0) continue;
      ASSERT_TRUE(latest.count(id));
      EXPECT_EQ(latest.at(id).order_status(), row.kept.status);
      // Cumulative, as journalled: the trading centre books only what it lacks.
      EXPECT_EQ(latest.at(id).trade_qty(), row.kept.filled_qty);
      EXPECT_EQ(latest.at(id).volume_traded(), row.kept.filled_qty);
    }
  }
}

// The engine answers such a cancel from its own book: it sends the order's state and then the
// refusal, and the library's call log shows that no cancel went out.
TEST_F(SpRecoveryTest, ACancelOfAnEndedOrderTellsItsStateAndAsksTheBrokerNothing) {
  struct Row {
    const char* name;
    JournalOrder kept;
    const char* answer;
  };
  const Row rows[] = {
      {"filled, its push died with the process", Kept(1, 3, 5001, 2, 20001), "订单状态为全部成交，无法撤单"},
      {"cancelled", Kept(2, 5, 5002, 0, 20001), "订单状态为已撤单，无法撤单"},
      {"failed", Kept(3, 6, 0, 0, 20001), "订单状态为拒单，无法撤单"},
  };
  journal_ = OrderJournal::Open(std::filesystem::path(dir_.path()) / "sp-journal.db");
  ASSERT_TRUE(journal_);
  for (const auto& row : rows) ASSERT_TRUE(journal_->SaveOrder(kDay, row.kept));
  StartAgain();
  SimControls sim(quorvel::gateway::sp::testing::FullLibraryFolder());
  ASSERT_TRUE(sim.ok());
  // The call log grows through the whole run, so only the difference from the count below says
  // anything; WaitIdle lets calls in progress reach the log first.
  sim.WaitIdle();
  const std::size_t broker_cancels = Count(sim.CallLog(), "DeleteOrderBy(");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sender_->Clear();
    zov::testing::LogCapture log;
    investor::CancelOrderReq cancel;
    cancel.set_strategy_id(kStrategy);
    cancel.set_order_id(row.kept.order_id);
    OnWorker(engine_, [&] { engine_->CancelOrder(cancel); });
    const auto sent = sender_->Sent();
    // The state first, so the centre holds it when the refusal comes.
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_TRUE(sent[0].has_order_push());
    EXPECT_EQ(sent[0].order_push().order_id(), row.kept.order_id);
    EXPECT_EQ(sent[0].order_push().order_status(), row.kept.status);
    EXPECT_EQ(sent[0].order_push().trade_qty(), row.kept.filled_qty);
    ASSERT_TRUE(sent[1].has_cancel_order_rsp());
    EXPECT_EQ(sent[1].cancel_order_rsp().order_id(), row.kept.order_id);
    EXPECT_EQ(sent[1].cancel_order_rsp().code(), 2);
    EXPECT_EQ(sent[1].cancel_order_rsp().message(), row.answer);
    EXPECT_TRUE(log.Contains("[恢复] 撤单的订单已结束，再报其状态"));
  }
  sim.WaitIdle();
  EXPECT_EQ(Count(sim.CallLog(), "DeleteOrderBy("), broker_cancels);

  // A working order's cancel still goes to the broker.
  OnWorker(engine_, [&] { engine_->CreateOrder(Request(4, 19990)); });
  ASSERT_TRUE(WaitUntil([&] {
    auto latest = Latest();
    return latest.count(4) && latest.at(4).order_status() == 1;
  }));
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(kStrategy);
  cancel.set_order_id(4);
  OnWorker(engine_, [&] { engine_->CancelOrder(cancel); });
  sim.WaitIdle();
  // The same search string now finds one more call, which shows that the unchanged count above was
  // not just a string that never matches.
  EXPECT_EQ(Count(sim.CallLog(), "DeleteOrderBy("), broker_cancels + 1);
  ASSERT_TRUE(WaitUntil([&] {
    auto latest = Latest();
    return latest.count(4) && latest.at(4).order_status() == 5;
  }));
}

// A journal that cannot be read (overwritten at its start, or cut short) refuses every order and
// sends nothing; moved aside, the next start rebuilds the day from the broker, whose orders keep
// their ids (a repeat is refused).
class SpDamagedJournalTest : public SpRecoveryTest, public ::testing::WithParamInterface<std::string> {};

// Goes through three starts on one configuration: a new journal, the damaged one, and a new one
// after the damaged file is moved away. The broker's first order outlives the restarts, which is
// how the last start can find it again.
TEST_P(SpDamagedJournalTest, RefusesOrdersAndTheBrokerRebuildsTheDay) {
  int32_t order_id = 0;
  {
    const std::string how = GetParam();
    const std::string config = (std::filesystem::path(dir_.path()) / "sp.yml").string();
    const auto journal = quorvel::gateway::JournalPathBeside(config, "sp", 7);
    // The expected text is looked for in the line AttachSpJournal returns. The engine must start
    // and log in even when the journal is refused; only orders are held back. A failed ASSERT
    // leaves just the lambda.
    auto start = [&](const char* expected) {
      zov::testing::LogCapture log;
      const std::string line = AttachSpJournal(*engine_, config, 7);
      EXPECT_NE(line.find(expected), std::string::npos) << line;
      ASSERT_TRUE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
      ASSERT_TRUE(WaitUntil([] { return SpSession::Get().CanOrder(); }));
      ASSERT_TRUE(WaitUntil([&] { return log.Contains("[恢复] 对账完成"); })) << log.text();
    };
    start("新建");
    const int32_t resting = ++order_id;
    for (int i = 0; i < 3; ++i) {
      const int32_t id = i == 0 ? resting : ++order_id;
      OnWorker(engine_, [&] { engine_->CreateOrder(Request(id, 19990)); });
    }
    ASSERT_TRUE(WaitUntil([&] {
      auto latest = Latest();
      return latest.count(resting) && latest.at(resting).order_status() == 1;
    }));
    engine_->Stop();
    engine_->SetJournal(nullptr, 0);
    if (how == "overwritten") {
      // Opening with in as well as out keeps the existing content, so just the first 100 bytes are
      // replaced.
      std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
      file.write(std::string(100, 'x').data(), 100);
    } else {
      std::filesystem::resize_file(journal, std::filesystem::file_size(journal) / 2);
    }
    SimControls sim(quorvel::gateway::sp::testing::FullLibraryFolder());
    ASSERT_TRUE(sim.ok());
    start(kJournalRefusalText);
    sim.WaitIdle();
    const std::size_t placed = Count(sim.CallLog(), "AddOrder(");
    sender_->Clear();
    // A fresh id, so that the refusal (code 6) cannot come from the check for repeats (code 8).
    const int32_t refused = ++order_id;
    OnWorker(engine_, [&] { engine_->CreateOrder(Request(refused, 19990)); });
    sim.WaitIdle();
    EXPECT_EQ(Count(sim.CallLog(), "AddOrder("), placed);
    auto sent = sender_->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].create_order_rsp().code(), 6);
    EXPECT_EQ(sent[0].create_order_rsp().message(), kJournalRefusalText);
    engine_->Stop();
    engine_->SetJournal(nullptr, 0);

    // The operator's way out.
    std::filesystem::rename(journal, journal.string() + ".damaged");
    start("新建");
    sender_->Clear();
    // This order was journalled only in the file now moved away. That it counts as a repeat shows
    // the engine learned it from the broker.
    OnWorker(engine_, [&] { engine_->CreateOrder(Request(resting, 19990)); });
    sent = sender_->Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].create_order_rsp().code(), 8);  // the broker's order is known again
    investor::CancelOrderReq cancel;
    cancel.set_strategy_id(kStrategy);
    cancel.set_order_id(resting);
    OnWorker(engine_, [&] { engine_->CancelOrder(cancel); });
    ASSERT_TRUE(WaitUntil([&] {
      auto latest = Latest();
      return latest.count(resting) && latest.at(resting).order_status() == 5;
    }));
    engine_->Stop();
    engine_->SetJournal(nullptr, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, SpDamagedJournalTest, ::testing::Values("overwritten", "truncated"));

// What no broker book may hold is refused with the engine's own text before the library hears of it.
TEST_F(SpRecoveryTest, AnOrderNoBrokerTakesIsRefusedBeforeItLeaves) {
  StartAgain();
  SimControls sim(quorvel::gateway::sp::testing::FullLibraryFolder());
  ASSERT_TRUE(sim.ok());
  struct Row {
    const char* what;
    std::string symbol;
    double price;
    int32_t qty;
    int32_t code;
    const char* text;
  };
  // Each row spoils one field of an otherwise good order (THSIH5, 19990, quantity 1), so the code
  // and text can be laid to that field. 1e308 is finite but gets the same answer as infinity;
  // 60000 is an ordinary number and fails on its distance from the last price.
  const Row rows[] = {
      {"+inf price", "THSIH5", std::numeric_limits<double>::infinity(), 1, 4, "错误价格"},
      {"NaN price", "THSIH5", std::nan(""), 1, 4, "错误价格"},
      {"1e308 price", "THSIH5", 1e308, 1, 4, "错误价格"},
      {"three times the last price", "THSIH5", 60000, 1, 4, "价格超出合理范围"},
      {"2^31-1 contracts", "THSIH5", 19990, std::numeric_limits<int32_t>::max(), 5, "错误数量"},
      {"unknown product", "TNOSUCH9", 19990, 1, 1, "该品种找不到"},
      {"200-byte product", std::string(200, 'H'), 19990, 1, 1, "该品种找不到"},
      {"newline in product", "THSI\nH5", 19990, 1, 1, "该品种找不到"},
  };
  // Each row takes a new id, from 101 up, so that none is refused as a repeat.
  int32_t order_id = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sim.WaitIdle();
    const std::size_t placed = Count(sim.CallLog(), "AddOrder(");
    sender_->Clear();
    auto request = Request(++order_id, row.price);
    request.set_symbol(row.symbol);
    request.set_qty(row.qty);
    OnWorker(engine_, [&] { engine_->CreateOrder(request); });
    sim.WaitIdle();
    EXPECT_EQ(Count(sim.CallLog(), "AddOrder("), placed);
    const auto sent = sender_->Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].create_order_rsp().code(), row.code);
    EXPECT_EQ(sent[0].create_order_rsp().message(), row.text);
  }
}

}  // namespace
}  // namespace quorvel::gateway::sp
