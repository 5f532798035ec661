// The QMT order road end to end: order core, Redis bridge, a redis-server
// child and the QMT-side stand-in.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "investor.pb.h"
#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/router_core/redis_bridge.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "sandbox/qmt/qmt_stand_in.h"
#include "zov/testing/temp_dir.h"

namespace sandbox::qmt {
namespace {

using quorvel::gateway::router_core::AttachRedisBridge;
using quorvel::gateway::router_core::CRedisBridge;
using quorvel::gateway::router_core::CStrategyCenter;
using quorvel::gateway::router_core::RedisReconnectPolicy;

// Both names are seen from the QMT side: signals for new orders and cancels leave the gateway on
// kIn, and reports and snapshots come back to it on kOut.
constexpr const char* kIn = "strategy_order";
constexpr const char* kOut = "order_status";

// Keeps each log line in memory so that tests can check what the gateway logged, and TearDown can
// print it after a failure.
class LineSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    // This is the base class's mutex, which spdlog holds while it calls sink_it_; the copy can
    // then be searched without blocking the logging threads.
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Has(const std::string& part) {
    // Goes through lines() and takes no lock itself, since the mutex is not recursive.
    for (const auto& line : lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Takes the bare payload without time or level, so a test can check how a line ends.
    lines_.emplace_back(msg.payload.data(), msg.payload.size());
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

// Polls every 10 ms, because the bridge and the QMT side work on threads of their own. The
// condition is tried once more after the limit, so a result that came during the last sleep still
// counts. It runs on the caller's thread, which must not hold a lock the condition takes.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Joins the order core, the Redis bridge and the QMT side over a real redis-server. An order goes
// from Create to the core, out through the bridge and Redis to the QMT side; its reports come back
// the same way and end as frames in frames_, where the tests read them. SetUp starts only Redis
// and the core, so each test picks how the QMT side behaves and when it and the bridge start.
class QmtRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<LineSink>();
    // Kept so that TearDown can give the process its logger back; the sink belongs to this test
    // alone.
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("qmt-test", sink_));
    ASSERT_TRUE(redis_.Start(0).ok());
    // Reports arrive on other threads than the test's, so the frame is copied into frames_ under
    // the mutex.
    core_->SetPushSender([this](const investor::PushMessage& frame) {
      std::lock_guard lock(mutex_);
      frames_.push_back(frame);
    });
    // No router runs here: an empty login answer is handed to the core directly, on the same link_
    // that later carries the orders and cancels.
    investor::UserLoginRsp login;
    core_->OnUserLoginRsp(link_, login);
    core_->Start({});
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const auto& line : sink_->lines()) std::cerr << line << "\n";
    }
    // The QMT side goes first, so no new reports come in; then the bridge, then the core it feeds.
    // The logger is put back last, so that lines logged while stopping still reach the sink.
    stand_in_.reset();
    if (bridge_) bridge_->Stop();
    core_->Stop();
    spdlog::set_default_logger(previous_);
  }

  // With a market for 600000.SH above the orders' 10.5, they rest at the QMT side.
  void StartStandIn(FillMode mode, std::set<std::string> codes = {}, double market = 0) {
    StandInOptions options;
    options.port = redis_.port();
    options.codes = std::move(codes);
    // Without a price, kFill fills a buy at once. With 11.0, a buy at 10.5 rests until
    // SetLastPrice brings the market down to it, for example to 10.4.
    if (market > 0) options.last_prices["600000.SH"] = market;
    stand_in_ = std::make_unique<QmtStandIn>(options);
    stand_in_->SetFillMode(mode);
    ASSERT_TRUE(stand_in_->Start().ok());
  }
  void StartBridge(const std::string& password = "") {
    bridge_ = std::make_shared<CRedisBridge>(core_);
    // Ten tries 200 ms apart, about 2 s, so that a test which restarts Redis need not wait long.
    RedisReconnectPolicy fast;
    fast.interval_ms = 200;
    fast.attempts = 10;
    bridge_->SetReconnectPolicy(fast);
    ASSERT_TRUE(bridge_->Init("127.0.0.1", redis_.port(), password, kIn, kOut, "qmt:live:snapshot").ok());
    // The bridge is tied to the core before it starts, so the first report already finds its way.
    AttachRedisBridge(*core_, bridge_);
    ASSERT_TRUE(bridge_->Start());
    // Redis keeps no published message for later subscribers: a report sent before the
    // subscription stands would be lost.
    ASSERT_TRUE(WaitFor([&] { return bridge_->subscribed(); }));
  }
  // The gateway dies: a new core on the same journal and Redis holds the unfinished orders again.
  void RestartCore(const std::string& journal, std::size_t held) {
    bridge_->Stop();
    core_->Stop();
    // The new core knows nothing of the old one; the orders it holds can come only from the
    // journal, or later from the QMT side.
    core_ = std::make_shared<CStrategyCenter>();
    core_->SetPushSender([this](const investor::PushMessage& frame) {
      std::lock_guard lock(mutex_);
      frames_.push_back(frame);
    });
    core_->OnUserLoginRsp(link_, investor::UserLoginRsp());
    core_->Start({});
    core_->SetJournal(quorvel::gateway::OrderJournal::Open(journal), 20261218);
    // The caller says how many unfinished orders the journal must give back, 0 for a fresh file.
    ASSERT_EQ(core_->RestoreFromJournal().size(), held);
    StartBridge();
    // Frames from before the restart are dropped, so that the tests count only what the new core
    // tells.
    std::lock_guard lock(mutex_);
    frames_.clear();
  }
  // Runs one command on a connection of its own. A reply with text, an error included, is returned
  // as that text; a missing key or a number gives an empty string.
  std::string Command(const std::string& line) {
    redisContext* peer = redisConnect("127.0.0.1", redis_.port());
    // The line is also hiredis's format string: blanks separate the arguments and a percent sign
    // starts a conversion, so a value passed here may contain neither.
    auto* reply = static_cast<redisReply*>(redisCommand(peer, line.c_str()));
    std::string out = reply && reply->str ? std::string(reply->str, reply->len) : "";
    if (reply) freeReplyObject(reply);
    redisFree(peer);
    return out;
  }

  // Sends a limit buy of 100 at 10.5 unless told otherwise. The sides are character codes: 66 is B
  // and 83 is S, and 79 is O, which appears as "O" in the signal.
  void Create(int strategy, int order, const std::string& symbol = "600000", int qty = 100,
              int buy_sell = 66) {
    investor::CreateOrderReq req;
    req.set_strategy_id(strategy);
    req.set_order_id(order);
    req.set_symbol(symbol);
    req.set_buy_sell(buy_sell);
    req.set_open_close(79);
    req.set_price(10.5);
    req.set_qty(qty);
    core_->CreateOrder(link_, req);
  }
  // Names the order by strategy and order id; the symbol is fixed, which fits the orders that the
  // tests cancel.
  void Cancel(int strategy, int order) {
    investor::CancelOrderReq req;
    req.set_strategy_id(strategy);
    req.set_order_id(order);
    req.set_symbol("600000");
    core_->CancelOrder(link_, req);
  }
  // Hands out a copy taken under the lock. The helpers below build on it and so need no lock
  // themselves.
  std::vector<investor::PushMessage> Frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // Keeps only the order pushes, in order of arrival; the answers to creates and cancels are left
  // out, so an index here is not an index into Frames().
  std::vector<investor::OrderPush> Pushes() {
    std::vector<investor::OrderPush> out;
    for (const auto& frame : Frames()) {
      if (frame.has_order_push()) out.push_back(frame.order_push());
    }
    return out;
  }
  // The states as the tests meet them: 1 is accepted or submitted, 3 filled, 4 cancel pending, 5
  // cancelled and 6 failed.
  std::vector<int> PushStates() {
    std::vector<int> out;
    for (const auto& push : Pushes()) out.push_back(push.order_status());
    return out;
  }
  std::vector<std::string> CancelAnswers() {
    std::vector<std::string> out;
    for (const auto& frame : Frames()) {
      if (frame.has_cancel_order_rsp()) out.push_back(frame.cancel_order_rsp().message());
    }
    return out;
  }

  std::shared_ptr<LineSink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
  RedisServerChild redis_;
  std::shared_ptr<int> link_ = std::make_shared<int>(1);
  // Made with the fixture, so a test can give it a journal before the first order. A restart puts
  // a new core in its place.
  std::shared_ptr<CStrategyCenter> core_ = std::make_shared<CStrategyCenter>();
  std::shared_ptr<CRedisBridge> bridge_;
  std::unique_ptr<QmtStandIn> stand_in_;
  // Guards frames_. Both are destroyed before core_, whose push sender writes to them, so TearDown
  // must have stopped the core by then.
  std::mutex mutex_;
  std::vector<investor::PushMessage> frames_;
};

// The whole road for one order: the signal's exact text, the order of the frames sent to the
// router, and a cancel that comes too late.
TEST_F(QmtRoadTest, OrderIsPublishedFilledAndThenOver) {
  StartStandIn(FillMode::kFill);
  StartBridge();
  Create(3, 11);
  // Three pushes are due: 1 when the core takes the order, 1 again when the QMT side reports it
  // submitted, and 3 with the fill.
  ASSERT_TRUE(WaitFor([&] { return PushStates().size() >= 3; }));
  ASSERT_EQ(stand_in_->Received().size(), 1u);
  // The keys stand in alphabetical order, so the signal can be compared as a whole. The code
  // 600000 became 600000.SH, and the first order on an empty Redis gets external id 1.
  EXPECT_EQ(
      stand_in_->Received()[0],
      R"({"action":"buy","external_id":1,"open_close":"O","order_type":"limit","price":10.5,"quantity":100,)"
      R"("remark":"strategy_id=3, order_id=11","symbol":"600000.SH"})");
  const auto frames = Frames();
  // The answer to the create comes before any push about the order.
  ASSERT_TRUE(frames[0].has_create_order_rsp());
  EXPECT_EQ(frames[0].create_order_rsp().code(), 0);
  EXPECT_EQ(frames[0].create_order_rsp().message(), "订单已提交");
  EXPECT_EQ(PushStates(), (std::vector<int>{1, 1, 3}));
  const auto filled = Pushes().back();
  EXPECT_EQ(filled.volume_traded(), 100);
  EXPECT_EQ(filled.volume_total(), 0);
  EXPECT_DOUBLE_EQ(filled.trade_price(), 10.5);
  // The number the QMT side gave to its first order, kept in the history after the order is over.
  EXPECT_EQ(core_->History().back().qmt_order_id, "555");

  // A cancel after the fill is answered with the fill, told again.
  Cancel(3, 11);
  // Checked without waiting, as the core answers by itself within the call. The fill is pushed a
  // second time and no cancel signal is published.
  EXPECT_EQ(CancelAnswers(), std::vector<std::string>{"订单状态为Filled，无法撤单"});
  EXPECT_EQ(PushStates(), (std::vector<int>{1, 1, 3, 3}));
  EXPECT_EQ(stand_in_->Received().size(), 1u);
  // The stand-in's account shows the bought shares.
  EXPECT_NE(stand_in_->SnapshotJson().find("\"m_nVolume\":100"), std::string::npos);
}

// Three orders that pass the gateway but are refused at the QMT side. Each must end in state 6,
// with the reason in the gateway's log.
TEST_F(QmtRoadTest, TheStandInRefusesWhatABrokerWould) {
  StartStandIn(FillMode::kFill, {"600000.SH", "600036.SH"});
  StartBridge();
  struct Row {
    const char* name;
    const char* symbol;
    int qty;
    int buy_sell;
    const char* reason;
  };
  // The second row asks for 1000000 shares at 10.5, that is 10.5 million, more than the account's
  // cash. The third sells a code of which the account holds nothing.
  const Row rows[] = {
      {"unknown code", "600001", 100, 66, "证券代码不存在"},
      {"beyond cash", "600036", 1000000, 66, "可用资金不足"},
      {"sell without shares", "600036", 100, 83, "可用股份不足"},
  };
  int order_id = 20;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = Pushes().size();
    Create(3, ++order_id, row.symbol, row.qty, row.buy_sell);
    // Waits for this row's own order id, so that the refusal of the row before cannot be taken for
    // it.
    ASSERT_TRUE(WaitFor([&] {
      return !Pushes().empty() && Pushes().back().order_id() == order_id &&
             Pushes().back().order_status() == 6;
    }));
    EXPECT_GT(Pushes().size(), before);
    EXPECT_NE(stand_in_->Received().back().find("\"external_id\""), std::string::npos);
    bool reason_seen = false;
    for (const auto& line : sink_->lines())
      reason_seen = reason_seen || line.find(row.reason) != std::string::npos;
    EXPECT_TRUE(reason_seen) << row.reason;
  }
  // The pattern would match a holding of 100 or 1000000 shares, as both begin with 1: no refused
  // order may have changed the account.
  EXPECT_EQ(stand_in_->SnapshotJson().find("m_nVolume\":1"), std::string::npos);
}

// The refusal names the code as a plain text: control characters in it are not echoed.
TEST_F(QmtRoadTest, TheGatewayRefusesACodeThatIsNoStock) {
  StartStandIn(FillMode::kFill);
  StartBridge();
  // In the second code the line feed and the escape character each become a question mark, while
  // the printable "[2J" stays as it is.
  const std::pair<std::string, std::string> rows[] = {{"XX999999", "证券代码无效: XX999999"},
                                                      {"60\n0000\x1b[2J", "证券代码无效: 60?0000?[2J"}};
  int order_id = 10;
  for (const auto& [symbol, text] : rows) {
    SCOPED_TRACE(text);
    Create(3, ++order_id, symbol);
    // Each refusal gives one frame. The ids start at 11, so order 11 waits for one frame and reads
    // frames[0], and order 12 waits for two and reads frames[1].
    ASSERT_TRUE(WaitFor([&] { return Frames().size() >= static_cast<size_t>(order_id - 10); }));
    const auto frames = Frames();
    const auto& answer = frames[order_id - 11];
    ASSERT_TRUE(answer.has_create_order_rsp());
    EXPECT_EQ(answer.create_order_rsp().code(), 6);
    EXPECT_EQ(answer.create_order_rsp().message(), text);
  }
  // Gives a signal that should not have been sent time to reach the QMT side before its absence is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(stand_in_->Received().empty()) << "nothing reaches the broker";
}

// A new core on the old journal must be able to cancel an order of the old one, book a fill for
// another, and go on numbering behind both.
TEST_F(QmtRoadTest, ARestartedCoreCancelsAndBooksTheOrdersOfItsJournal) {
  zov::testing::TempDir dir("qmt-journal");
  // In this mode orders get their QMT number but no fill, so both are still open at the restart.
  StartStandIn(FillMode::kSubmitOnly);
  // Set before the first order, so that the journal records both from the beginning.
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  StartBridge();
  Create(3, 11);
  Create(3, 12);
  // The restart must wait for both QMT numbers: the new core can put into its cancel only a number
  // that was journalled.
  ASSERT_TRUE(WaitFor([&] {
    const auto active = core_->ActiveOrders();
    return active.size() == 2 && !active[0].qmt_order_id.empty() && !active[1].qmt_order_id.empty();
  }));
  RestartCore(dir.File("journal.db"), 2);
  // One is cancelled at the broker, the other was filled while the gateway was down.
  Cancel(3, 11);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& push : Pushes()) {
      if (push.order_id() == 11 && push.order_status() == 5) return true;
    }
    return false;
  }));
  // The new core never saw the report that brought this number; it knows it from the journal.
  EXPECT_NE(stand_in_->Received().back().find("\"qmt_order_id\":\"555\""), std::string::npos)
      << stand_in_->Received().back();
  // External id 2 belongs to order 12, the second one created.
  ASSERT_TRUE(
      stand_in_->PublishStatus(R"({"external_id":2,"status":"Filled","filled_qty":100,"price":10.5})").ok());
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& push : Pushes()) {
      if (push.order_id() == 12 && push.order_status() == 3 && push.trade_qty() == 100) return true;
    }
    return false;
  }));
  // External ids go on past the journalled ones.
  Create(3, 13);
  // Four signals in all: two creates, the cancel, and the create just sent.
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == 4; }));
  EXPECT_NE(stand_in_->Received().back().find("\"external_id\":3"), std::string::npos);
}

// After a restart the QMT side's list decides: an order it names goes on, and an order it does not
// know is failed.
TEST_F(QmtRoadTest, ARestartedCoreAsksTheQmtSideWhichOrdersGoOn) {
  zov::testing::TempDir dir("qmt-ask");
  StartStandIn(FillMode::kSubmitOnly);
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  StartBridge();
  Create(3, 11);
  ASSERT_TRUE(WaitFor(
      [&] { return !core_->ActiveOrders().empty() && !core_->ActiveOrders()[0].qmt_order_id.empty(); }));
  stand_in_->SetFillMode(FillMode::kSilent);  // the QMT side never hears of the next one
  Create(3, 12);
  // A silent QMT side still records the signal, which shows that the order had left the gateway
  // before the restart.
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == 2; }));
  RestartCore(dir.File("journal.db"), 2);
  // Answers again, so that the cancel at the end gets its report.
  stand_in_->SetFillMode(FillMode::kSubmitOnly);

  // Reads the order list under the snapshot key. It names external id 1 but not 2, so order 12
  // fails; the results are there when the call returns.
  ReconcileWithQmtSide(*core_, *bridge_, "qmt:live:snapshot:310000001");
  const auto pushes = Pushes();
  const auto failed =
      std::find_if(pushes.begin(), pushes.end(), [](const auto& p) { return p.order_id() == 12; });
  ASSERT_NE(failed, pushes.end());
  EXPECT_EQ(failed->order_status(), 6);
  EXPECT_EQ(failed->status_msg(), "网关重启后QMT端无此订单，已置为失败");
  ASSERT_EQ(core_->ActiveOrders().size(), 1u);
  EXPECT_EQ(core_->ActiveOrders()[0].order_id, 11);
  EXPECT_EQ(core_->ActiveOrders()[0].qmt_order_id, "555");
  // The held one goes on: its cancel reaches the QMT side with its number.
  Cancel(3, 11);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& push : Pushes()) {
      if (push.order_id() == 11 && push.order_status() == 5) return true;
    }
    return false;
  }));
  EXPECT_TRUE(core_->ActiveOrders().empty());
}

// Orders resting at the QMT side when the gateway is killed: the restarted one takes them on,
// cancels one and books the other's fill when the market reaches it.
TEST_F(QmtRoadTest, RestingOrdersGoOnAfterARestartTheirCancelAndFillIncluded) {
  zov::testing::TempDir dir("qmt-resting");
  // The market at 11.0 is above the orders' limit of 10.5, so both rest although the mode is
  // kFill.
  StartStandIn(FillMode::kFill, {}, 11.0);
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  StartBridge();
  Create(3, 11);
  Create(3, 12);
  ASSERT_TRUE(WaitFor([&] {
    const auto active = core_->ActiveOrders();
    return active.size() == 2 && !active[0].qmt_order_id.empty() && !active[1].qmt_order_id.empty();
  }));
  // Resting lists external ids, not order ids: 1 stands for order 11 and 2 for order 12.
  ASSERT_EQ(stand_in_->Resting(), (std::vector<int64_t>{1, 2}));
  RestartCore(dir.File("journal.db"), 2);
  ReconcileWithQmtSide(*core_, *bridge_, "qmt:live:snapshot:310000001");
  ASSERT_EQ(core_->ActiveOrders().size(), 2u) << "both go on";
  // The summary line of the reconciliation: two orders still followed, none set to failed.
  EXPECT_TRUE(sink_->Has("继续跟踪2 置为失败0"));

  Cancel(3, 11);
  EXPECT_EQ(CancelAnswers(), std::vector<std::string>{"撤单请求已提交"});
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& push : Pushes()) {
      if (push.order_id() == 11 && push.order_status() == 5) return true;
    }
    return false;
  }));
  EXPECT_EQ(stand_in_->Resting(), std::vector<int64_t>{2});
  // A price of 10.4 is within the buy limit of 10.5, so the remaining order is filled.
  stand_in_->SetLastPrice("600000.SH", 10.4);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& push : Pushes()) {
      if (push.order_id() == 12 && push.order_status() == 3 && push.trade_qty() == 100) return true;
    }
    return false;
  }));
  EXPECT_TRUE(core_->ActiveOrders().empty());
  // None of the cancelled order's pushes may carry a traded quantity; the fill belongs to the
  // other order alone.
  for (const auto& push : Pushes()) {
    if (push.order_id() == 11) {
      EXPECT_EQ(push.trade_qty(), 0);
    }
  }
}

// A damaged journal moved aside: the next core takes on what the QMT side lists of this
// gateway's orders (the order-track list vouching for them), the filled one told with its fill,
// the resting one held so that its cancel reaches the QMT side; a resend of either is a repeat.
TEST_F(QmtRoadTest, AJournalMovedAsideTakesOnWhatTheQmtSideHolds) {
  zov::testing::TempDir dir("qmt-moved");
  StartStandIn(FillMode::kFill, {}, 11.0);
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  StartBridge();
  Create(3, 11);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Resting() == std::vector<int64_t>{1}; }));
  // Lowering the price fills order 11. It is raised to 11.0 again before order 12 is created, so
  // that one is filled and one rests.
  stand_in_->SetLastPrice("600000.SH", 10.4);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Resting().empty(); }));
  stand_in_->SetLastPrice("600000.SH", 11.0);
  Create(3, 12);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Resting() == std::vector<int64_t>{2}; }));
  // The new core will read this key, and the key may be written later than the order is taken, so
  // the restart waits until it lists order 2.
  ASSERT_TRUE(WaitFor([&] {
    return Command("GET qmt:live:snapshot:310000001").find("\"external_id\":2") != std::string::npos;
  }));
  // Another file name gives an empty journal, hence 0 orders restored. What the core holds
  // afterwards can come only from the reconciliation.
  RestartCore(dir.File("moved-aside.db"), 0);
  ReconcileWithQmtSide(*core_, *bridge_, "qmt:live:snapshot:310000001");
  ASSERT_EQ(core_->ActiveOrders().size(), 1u);
  EXPECT_EQ(core_->ActiveOrders()[0].order_id, 12);
  // A later push overwrites an earlier one of the same order, so the map ends with the last state
  // of each.
  std::map<int, investor::OrderPush> last;
  for (const auto& push : Pushes()) last[push.order_id()] = push;
  ASSERT_EQ(last.count(11), 1u);
  EXPECT_EQ(last[11].order_status(), 3);
  EXPECT_EQ(last[11].trade_qty(), 100);
  ASSERT_EQ(last.count(12), 1u);
  EXPECT_EQ(last[12].order_status(), 1);

  // Taken before the resends: neither of them may add a signal, and the cancel after them adds
  // exactly one.
  const size_t received = stand_in_->Received().size();
  Create(3, 11);
  Create(3, 12);
  int repeats = 0;
  // Code 8 is the answer to an order id that the core already has. Frames from before the restart
  // were dropped, so both answers are for the resends.
  for (const auto& frame : Frames())
    repeats += frame.has_create_order_rsp() && frame.create_order_rsp().code() == 8 ? 1 : 0;
  EXPECT_EQ(repeats, 2);
  Cancel(3, 12);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& push : Pushes()) {
      if (push.order_id() == 12 && push.order_status() == 5) return true;
    }
    return false;
  }));
  ASSERT_EQ(stand_in_->Received().size(), received + 1) << "only the cancel reached the QMT side";
  EXPECT_NE(stand_in_->Received().back().find("cancel"), std::string::npos) << stand_in_->Received().back();
  EXPECT_TRUE(stand_in_->Resting().empty());
}

// The order-track list names an order before its signal leaves: a gateway killed right after
// sending, whose journal is then moved aside, still finds the order as its own.
TEST_F(QmtRoadTest, TheOrderTrackListNamesAnOrderBeforeItLeaves) {
  StartStandIn(FillMode::kSilent);
  StartBridge();
  std::vector<bool> listed;
  // Runs at the moment a signal would leave and looks into Redis right then, which a check after
  // Create could not prove. Nothing is published. It is set after StartBridge, so that it is the
  // last sink the core is given.
  core_->SetTradeSignalSink([&](const std::string&) -> zov::Status {
    // A missing or broken list does not throw: the parse gives a discarded value, in which
    // contains finds nothing, so the entry becomes false.
    listed.push_back(nlohmann::json::parse(Command("GET ruze:order_track"), nullptr, false).contains("1"));
    return {};
  });
  Create(3, 11);
  // A single entry also shows that Create sent just one signal.
  EXPECT_EQ(listed, std::vector<bool>{true});
}

// The program reconciles before its router link exists: what the QMT side did while the gateway
// was down reaches the router once the link is set.
TEST_F(QmtRoadTest, AFillMadeWhileDownReachesTheRouterLinkedAfterTheReconciliation) {
  zov::testing::TempDir dir("qmt-unlinked");
  StartStandIn(FillMode::kSilent);
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  StartBridge();
  Create(3, 11);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == 1; }));
  bridge_->Stop();  // killed
  core_->Stop();
  // The QMT side takes the order late and fills it while no gateway listens.
  stand_in_->SetFillMode(FillMode::kFill);
  // The signal recorded earlier is published once more; with kFill set, the QMT side now takes the
  // order and fills it.
  const std::string signal = stand_in_->Received()[0];
  redisContext* peer = redisConnect("127.0.0.1", redis_.port());
  ASSERT_NE(peer, nullptr);
  // %b takes a pointer and a length, so the blanks in the JSON do not split it into several
  // arguments.
  freeReplyObject(redisCommand(peer, "PUBLISH %s %b", kIn, signal.data(), signal.size()));
  redisFree(peer);
  // The fill must be in the snapshot key before the new core starts, because its report on the
  // channel had no listener.
  ASSERT_TRUE(WaitFor(
      [&] { return Command("GET qmt:live:snapshot:310000001").find("Filled") != std::string::npos; }));

  // This core gets neither a push sender nor a login yet, so what the reconciliation finds has
  // nowhere to go and must be kept.
  core_ = std::make_shared<CStrategyCenter>();
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  ASSERT_EQ(core_->RestoreFromJournal().size(), 1u);
  StartBridge();
  ReconcileWithQmtSide(*core_, *bridge_, "qmt:live:snapshot:310000001");
  EXPECT_TRUE(core_->ActiveOrders().empty());
  {
    // Clears what the first core pushed, so the frames below come from the new core alone.
    std::lock_guard lock(mutex_);
    frames_.clear();
  }
  core_->SetPushSender([this](const investor::PushMessage& frame) {
    std::lock_guard lock(mutex_);
    frames_.push_back(frame);
  });
  // Read without waiting: setting the push sender hands over the kept fill at once.
  const auto pushes = Pushes();
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].order_id(), 11);
  EXPECT_EQ(pushes[0].order_status(), 3);
  EXPECT_EQ(pushes[0].trade_qty(), 100);
  // The login tells the ended order once more; the router's cancel of it, sent before it heard
  // the fill, is answered with the fill again.
  core_->OnUserLoginRsp(link_, investor::UserLoginRsp());
  Cancel(3, 11);
  const auto again = Pushes();
  // One push when the sender was set, one from the login and one from the cancel.
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1].order_status(), 3);
  EXPECT_EQ(again[2].order_status(), 3);
  EXPECT_EQ(CancelAnswers(), std::vector<std::string>{"订单状态为Filled，无法撤单"});
  // The two signals are the original order and its repetition above.
  EXPECT_EQ(stand_in_->Received().size(), 2u) << "the ended order's cancel never reaches the QMT side";
}

// The QMT side may still hold an order on its channel when a restarted gateway first reads its
// list: failed at once, the order's later fill would be booked by no one.
TEST_F(QmtRoadTest, AnOrderStillQueuedAtTheQmtSideIsWaitedForBeforeItFails) {
  zov::testing::TempDir dir("qmt-queued");
  // The QMT side gets the signal but does nothing with it, so its list does not name the order
  // when the reconciliation begins.
  StartStandIn(FillMode::kSilent);
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  StartBridge();
  Create(3, 11);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == 1; }));
  RestartCore(dir.File("journal.db"), 1);
  stand_in_->SetFillMode(FillMode::kFill);
  const std::string signal = stand_in_->Received()[0];
  // Sends the signal again 400 ms into the reconciliation, this time to a QMT side that fills. A
  // core that failed the order after its first look at the list would have given up by then.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    redisContext* peer = redisConnect("127.0.0.1", redis_.port());
    freeReplyObject(redisCommand(peer, "PUBLISH %s %b", kIn, signal.data(), signal.size()));
    redisFree(peer);
  });
  ReconcileWithQmtSide(*core_, *bridge_, "qmt:live:snapshot:310000001");
  // Joined before the next assertion: one that fails leaves the function, and destroying a
  // joinable thread would end the program.
  late.join();
  ASSERT_TRUE(WaitFor([&] { return !PushStates().empty() && PushStates().back() == 3; }));
  // All pushes are checked, not only the last: a failure followed by the fill would also end in
  // state 3.
  for (const auto& push : Pushes())
    EXPECT_NE(push.order_status(), 6) << "failed before the QMT side answered";
  EXPECT_EQ(Pushes().back().trade_qty(), 100);
  EXPECT_TRUE(core_->ActiveOrders().empty());
}

// A missing list is no proof that the order is unknown. The order stays held and nothing is
// pushed, unlike with a list that is there and does not name it.
TEST_F(QmtRoadTest, WithoutTheQmtSidesListTheHeldOrdersStay) {
  zov::testing::TempDir dir("qmt-no-list");
  StartStandIn(FillMode::kSilent);
  core_->SetJournal(quorvel::gateway::OrderJournal::Open(dir.File("journal.db")), 20261218);
  StartBridge();
  Create(3, 11);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == 1; }));
  RestartCore(dir.File("journal.db"), 1);
  ReconcileWithQmtSide(*core_, *bridge_, "qmt:live:snapshot:no-such-account");
  EXPECT_EQ(core_->ActiveOrders().size(), 1u);
  EXPECT_TRUE(Pushes().empty());
}

TEST_F(QmtRoadTest, CancelAfterSubmittedCarriesTheQmtNumber) {
  StartStandIn(FillMode::kSubmitOnly);
  StartBridge();
  Create(3, 11);
  // The cancel can name the QMT number only after the submitted report has brought it.
  ASSERT_TRUE(WaitFor(
      [&] { return !core_->ActiveOrders().empty() && core_->ActiveOrders()[0].qmt_order_id == "555"; }));
  Cancel(3, 11);
  EXPECT_EQ(CancelAnswers(), std::vector<std::string>{"撤单请求已提交"});
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == 2; }));
  // With the number known, the cancel carries both ids: the gateway's own and the QMT side's.
  EXPECT_EQ(stand_in_->Received()[1], R"({"action":"cancel","external_id":1,"qmt_order_id":"555"})");
  ASSERT_TRUE(WaitFor([&] { return PushStates().back() == 5; }));
}

// A cancel may come before the QMT side has given the order a number. It is accepted, shown as
// pending, and completed by the QMT side's report.
TEST_F(QmtRoadTest, CancelBeforeTheQmtNumberWaitsForTheScript) {
  StartStandIn(FillMode::kSilent);
  StartBridge();
  Create(3, 11);
  Cancel(3, 11);
  EXPECT_EQ(CancelAnswers(), std::vector<std::string>{"撤单请求已提交"});
  // The script's answer may already be back by now; cancel-pending comes before it.
  ASSERT_TRUE(WaitFor([&] { return PushStates().size() == 3; }));
  // There is just one 1 here, since a silent QMT side sends no submitted report.
  EXPECT_EQ(PushStates(), (std::vector<int>{1, 4, 5}));
  EXPECT_TRUE(core_->ActiveOrders().empty());
}

// No QMT side is started. Redis answers a publish with the number of receivers, so the gateway
// learns at once that nobody took the signal and fails the order without waiting.
TEST_F(QmtRoadTest, PublishWithoutSubscriberFailsTheOrder) {
  StartBridge();
  Create(3, 11);
  ASSERT_EQ(PushStates(), std::vector<int>{6});
  ASSERT_EQ(core_->History().size(), 1u);
  EXPECT_EQ(core_->History()[0].status, "Failed");
  EXPECT_NE(core_->History()[0].status_msg.find("无订阅者"), std::string::npos);
}

// A report counts only if its external id was issued by this gateway, the order it names fits that
// id, and the order is not already over.
TEST_F(QmtRoadTest, ReportsCountOnlyForOrdersThisGatewayIssued) {
  // A previous run tracked external ids 1 to 3; the next order continues at 4.
  Command(R"(SET ruze:order_track {"1":{"strategy_id":3,"order_id":1},"2":{"strategy_id":3,"order_id":2},)"
          R"("3":{"strategy_id":3,"order_id":3}})");
  StartStandIn(FillMode::kSubmitOnly);
  StartBridge();
  Create(3, 11);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == 1; }));
  EXPECT_NE(stand_in_->Received()[0].find("\"external_id\":4"), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return PushStates().size() == 2; }));

  struct Case {
    const char* name;
    const char* message;
    bool pushed;
  };
  // Id 1 is tracked for order 1, so a report that calls it order 9 is dropped. The rows depend on
  // their order: the last repeats the fill that the row before it booked.
  const Case cases[] = {
      {"never issued", R"({"external_id":999,"status":"Filled","filled_qty":5,"strategy_id":3,"order_id":5})",
       false},
      {"tracked before the restart",
       R"({"external_id":2,"status":"Filled","filled_qty":5,"strategy_id":3,"order_id":2})", true},
      {"tracked id, other order",
       R"({"external_id":1,"status":"Filled","filled_qty":5,"strategy_id":3,"order_id":9})", false},
      {"held order filled", R"({"external_id":4,"status":"Filled","filled_qty":100})", true},
      {"repeated fill", R"({"external_id":4,"status":"Filled","filled_qty":100})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Pushes().size();
    ASSERT_TRUE(stand_in_->PublishStatus(c.message).ok());
    // A marker message behind it shows the bridge has handled it.
    const std::string marker = std::string("marker-") + c.name;
    // The marker is valid JSON but not an object, so it changes no order and only leaves a log
    // line. Once that line is there, the message sent before it has been handled, and a count that
    // stayed the same means it was dropped.
    ASSERT_TRUE(stand_in_->PublishStatus("\"" + marker + "\"").ok());
    ASSERT_TRUE(WaitFor([&] { return sink_->Has(marker); }));
    EXPECT_EQ(Pushes().size(), before + (c.pushed ? 1 : 0));
  }
}

// A message that cannot be used costs one log line and nothing else: the subscription goes on and
// the valid fill at the end is still booked.
TEST_F(QmtRoadTest, BadMessagesAreLoggedDroppedAndTheNextOneHandled) {
  StartStandIn(FillMode::kSubmitOnly);
  StartBridge();
  Create(3, 11);
  ASSERT_TRUE(WaitFor([&] { return PushStates().size() == 2; }));
  const std::string prefix = R"({"external_id":1,"status": )";  // 27 bytes, then three-byte characters
  std::string long_text = prefix;
  for (int i = 0; i < 100; ++i) long_text += "中";
  // The log shows at most 200 bytes and does not split a character. After the prefix 173 bytes are
  // left, room for 57 characters of three bytes, so the head has 27 + 171 = 198 bytes.
  const std::string long_head =
      long_text.substr(0, prefix.size() + (200 - prefix.size()) / 3 * 3);  // 198 bytes
  struct Row {
    const char* name;
    std::string message;
    const char* line;  // the drop line
    std::string head;  // the payload as the line shows it
  };
  // The rows fail at two stages. 1e400 does not fit a double and already fails in the parser, as
  // do the two texts that are not JSON; an id given as text parses and fails only when it is read
  // as a number.
  const Row rows[] = {
      {"number out of range", R"({"external_id":1,"status":"Filled","price":1e400})",
       "Redis消息JSON解析失败: ", R"({"external_id":1,"status":"Filled","price":1e400})"},
      {"id as text", R"({"external_id":"1","status":"Filled","filled_qty":100})",
       "处理Redis消息异常: ", R"({"external_id":"1","status":"Filled","filled_qty":100})"},
      {"not json", "not json", "Redis消息JSON解析失败: ", "not json"},
      {"long text cut on a character", long_text, "Redis消息JSON解析失败: ", long_head},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(stand_in_->PublishStatus(row.message).ok());
    // One line names the channel and ends with the message's first 200 bytes.
    auto dropped = [&] {
      for (const auto& line : sink_->lines()) {
        // The head must end the line: for the long text this shows that nothing after byte 198 was
        // logged.
        const auto at = line.find(row.head);
        if (line.find(row.line) != std::string::npos &&
            line.find("频道: order_status") != std::string::npos && at != std::string::npos &&
            at + row.head.size() == line.size())
          return true;
      }
      return false;
    };
    EXPECT_TRUE(WaitFor(dropped));
  }
  ASSERT_TRUE(stand_in_->PublishStatus(R"({"external_id":1,"status":"Filled","filled_qty":100})").ok());
  // Exactly three states, 1, 1 and 3, so none of the bad messages pushed anything.
  ASSERT_TRUE(WaitFor([&] { return PushStates().size() == 3; }));
  EXPECT_EQ(PushStates().back(), 3);
}

TEST_F(QmtRoadTest, SnapshotsReachTheCallbackFromChannelAndKey) {
  // The callback holds references to these locals, while bridge_ lives on until TearDown; that is
  // why the callback is removed before the test ends.
  std::mutex mutex;
  std::vector<std::string> snapshots;
  StartStandIn(FillMode::kFill);  // sets the key at start
  // Put together here and not by StartBridge, so that the callback is in place before the bridge
  // starts.
  bridge_ = std::make_shared<CRedisBridge>(core_);
  ASSERT_TRUE(bridge_->Init("127.0.0.1", redis_.port(), "", kIn, kOut, "qmt:live:snapshot").ok());
  bridge_->SetSnapshotCallback([&](const std::string& json) {
    std::lock_guard lock(mutex);
    snapshots.push_back(json);
  });
  AttachRedisBridge(*core_, bridge_);
  ASSERT_TRUE(bridge_->Start());
  ASSERT_TRUE(WaitFor([&] { return bridge_->subscribed(); }));
  // A key that exists is delivered through the callback, as the first snapshot. A missing one
  // returns false, leaves a log line and delivers nothing.
  EXPECT_TRUE(bridge_->PullSnapshotFromRedisKey("qmt:live:snapshot:310000001"));
  EXPECT_FALSE(bridge_->PullSnapshotFromRedisKey("qmt:live:snapshot:missing"));
  EXPECT_TRUE(sink_->Has("无数据"));
  Create(3, 11);
  // The second snapshot comes over the channel after the fill, and therefore shows the bought
  // code.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mutex);
    return snapshots.size() == 2;
  }));
  std::lock_guard lock(mutex);
  EXPECT_NE(snapshots[1].find("600000"), std::string::npos);
  // Cleared: a snapshot is no longer delivered.
  bridge_->SetSnapshotCallback(nullptr);
}

TEST_F(QmtRoadTest, RedisDownOrWrongPasswordFailsInit) {
  CRedisBridge refused(core_);
  EXPECT_FALSE(refused.Init("127.0.0.1", 1, "", kIn, kOut, "").ok());
  // After a failed Init there is nothing to subscribe with, so Start must refuse as well.
  EXPECT_FALSE(refused.Start());

  // Holds for connections made from now on, so a later Command without the password would get an
  // error text.
  Command("CONFIG SET requirepass s3cret-pw");
  CRedisBridge wrong(core_);
  const auto status = wrong.Init("127.0.0.1", redis_.port(), "not-it", kIn, kOut, "");
  EXPECT_FALSE(status.ok());
  CRedisBridge right(core_);
  EXPECT_TRUE(right.Init("127.0.0.1", redis_.port(), "s3cret-pw", kIn, kOut, "").ok());
  // Neither password may appear in the log, whether the login failed or succeeded.
  for (const auto& line : sink_->lines()) {
    EXPECT_EQ(line.find("not-it"), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
  }
}

TEST_F(QmtRoadTest, OrdersFlowAgainAfterARedisRestart) {
  StartStandIn(FillMode::kFill);
  StartBridge();
  // Kept because the bridge reconnects to the port it was given, so Redis must come back on the
  // same one.
  const int port = redis_.port();
  stand_in_.reset();
  redis_.Stop();
  // Waits for the loss to be noticed first; otherwise subscribed() below could still speak of the
  // old connection.
  ASSERT_TRUE(WaitFor([&] { return sink_->Has("Redis订阅连接断开: 127.0.0.1:" + std::to_string(port)); }));
  ASSERT_TRUE(redis_.Start(port).ok());
  ASSERT_TRUE(WaitFor([&] { return bridge_->subscribed(); }));
  // A new QMT side for the new server, started before the order so that the signal has a receiver.
  StartStandIn(FillMode::kFill);
  Create(3, 11);
  ASSERT_TRUE(WaitFor([&] { return !PushStates().empty() && PushStates().back() == 3; }));
  // This text is not part of the subscription's line above, so it is found only if a second line
  // told of a lost connection.
  EXPECT_TRUE(sink_->Has("Redis连接断开: 127.0.0.1:"));
}

}  // namespace
// A burst of orders reaches the QMT side at once: the key a restarted gateway
// reads lists every one in its last state, written once per burst rather than
// once per message (each write carries the day's orders).
TEST_F(QmtRoadTest, TheQmtSidesKeyListsEveryOrderOfABurstWrittenOncePerBurst) {
  // No bridge is started: the test publishes the signals itself, so the key and the number of
  // writes depend on the QMT side alone.
  StartStandIn(FillMode::kFill);
  constexpr int kOrders = 200;
  redisContext* peer = redisConnect("127.0.0.1", redis_.port());
  ASSERT_NE(peer, nullptr);
  for (int id = 1; id <= kOrders; ++id) {
    const std::string signal =
        R"({"action":"buy","external_id":)" + std::to_string(id) +
        R"(,"order_type":"limit","price":10.5,"quantity":100,"remark":"strategy_id=3, order_id=)" +
        std::to_string(id) + R"(","symbol":"600000.SH"})";
    // Only queues the command. hiredis sends the queue when the first reply is asked for, so the
    // signals arrive as one burst and not one per round trip.
    redisAppendCommand(peer, "PUBLISH %s %b", kIn, signal.data(), signal.size());
  }
  // Each queued command has one reply, and each must be read and freed before the connection is
  // closed.
  for (int id = 1; id <= kOrders; ++id) {
    void* reply = nullptr;
    ASSERT_EQ(redisGetReply(peer, &reply), REDIS_OK);
    freeReplyObject(reply);
  }
  redisFree(peer);
  ASSERT_TRUE(WaitFor([&] { return stand_in_->Received().size() == kOrders; }));
  nlohmann::json orders;
  // The key may be missing or list only part of the burst at first, so it is read again until all
  // 200 orders are in it.
  ASSERT_TRUE(WaitFor([&] {
    const auto snapshot = nlohmann::json::parse(Command("GET qmt:live:snapshot:310000001"), nullptr, false);
    if (!snapshot.is_object() || !snapshot.contains("orders")) return false;
    orders = snapshot["orders"];
    return orders.size() == kOrders;
  }));
  for (const auto& order : orders) EXPECT_EQ(order["status"], "Filled") << order.dump();
  const std::string stats = Command("INFO commandstats");
  const auto at = stats.find("cmdstat_set:calls=");
  ASSERT_NE(at, std::string::npos) << stats;
  // The searched text is 18 characters long, so the number starts right behind it and stoi stops
  // at the comma. For 200 orders Redis must have counted fewer than 100 SET calls.
  EXPECT_LT(std::stoi(stats.substr(at + 18)), kOrders / 2) << stats;
}

}  // namespace sandbox::qmt
