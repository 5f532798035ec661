// The engine against the simulated SP library: binding and login, the order
// flow with its pushes to the router, cancels and the time-out scan.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "datafeed.pb.h"
#include "quorvel/gateway/sp/sp_stores.h"
#include "quorvel/gateway/sp/sp_text.h"
#include "sp_sim_fixture.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::sp {
namespace {

using quorvel::gateway::sp::testing::CaptureSender;
using quorvel::gateway::sp::testing::SimControls;
using quorvel::gateway::sp::testing::WaitUntil;

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Drives the one engine of the process against a simulated library. Messages to the router land in
// sender_, and sim_ steers the library and reads its call log. GoogleTest builds a new fixture for
// each test, but the engine and SpSession outlive it, so SetUp points the engine at this test's
// folder and sender again.
class SpEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
    engine_ = CStrategyCenter::Instance();
    engine_->SetLibraryFolder(quorvel::gateway::sp::testing::FullLibraryFolder());
    engine_->SetInvestorClient(sender_);
  }
  // Runs also for tests that never started the engine or have stopped it themselves, so Stop() has
  // to accept being called in those states.
  void TearDown() override { engine_->Stop(); }

  // Returns void because the ASSERT macros leave by a plain return. On return the session can take
  // orders, the login traffic is over and sender_ is empty, so the first message a test sees is
  // its own.
  void StartLoggedIn(const std::string& folder = quorvel::gateway::sp::testing::FullLibraryFolder()) {
    engine_->SetLibraryFolder(folder);
    ASSERT_TRUE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
    // Start() comes back before the login is complete; the session turns ready through the
    // library's later replies, hence the polling.
    ASSERT_TRUE(WaitUntil([] { return SpSession::Get().CanOrder(); }));
    sim_ = std::make_unique<SimControls>(folder);
    ASSERT_TRUE(sim_->ok());
    sim_->WaitIdle();
    // The empty task queues behind the reports that the library has already handed to the engine's
    // worker. Once it has run, those reports are processed, and clearing the sender cannot race
    // with a late push.
    quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
    sender_->Clear();
  }

  // The defaults give an opening buy without a time-out; the time-out tests pass 10 seconds.
  investor::CreateOrderReq Request(int32_t strategy, int32_t order, const std::string& symbol, double price,
                                   int32_t qty, int32_t timeout = 0, char side = 'B') {
    investor::CreateOrderReq r;
    r.set_strategy_id(strategy);
    r.set_order_id(order);
    r.set_symbol(symbol);
    r.set_price(price);
    r.set_qty(qty);
    r.set_buy_sell(side);
    r.set_open_close('O');
    r.set_order_timeout_seconds(timeout);
    return r;
  }
  // Orders are created on the engine's worker, as order state belongs to that thread. Taking r by
  // reference is possible because OnWorker returns only after the task has run.
  void Create(const investor::CreateOrderReq& r) {
    quorvel::gateway::sp::testing::OnWorker(engine_, [&] { engine_->CreateOrder(r); });
  }
  // Pushes and answers, as "p<status>" and "r<code>".
  std::vector<std::string> Trace() {
    // Keeps the order of sending, which is what the tests compare. Cancel answers appear as
    // "c<code>", so "c0", "p4", "p5" reads as an accepted cancel followed by two status pushes.
    std::vector<std::string> out;
    for (const auto& m : sender_->Sent()) {
      if (m.has_order_push()) out.push_back("p" + std::to_string(m.order_push().order_status()));
      if (m.has_create_order_rsp()) out.push_back("r" + std::to_string(m.create_order_rsp().code()));
      if (m.has_cancel_order_rsp()) out.push_back("c" + std::to_string(m.cancel_order_rsp().code()));
    }
    return out;
  }

  std::shared_ptr<CStrategyCenter> engine_;
  std::shared_ptr<CaptureSender> sender_ = std::make_shared<CaptureSender>();
  std::unique_ptr<SimControls> sim_;
};

TEST_F(SpEngineTest, LoginCallsInOrderAndSubscribesHeldProductsAfterQuotePort) {
  StartLoggedIn();
  // The simulated account holds two products, and their subscriptions arrive some time after the
  // login itself.
  ASSERT_TRUE(WaitUntil([] { return TrackedSpSubscriptions().size() == 2; }));
  sim_->WaitIdle();
  std::vector<std::string> lines;
  std::istringstream in(sim_->CallLog());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "SetLanguageId(0)");
  EXPECT_EQ(lines[1], "Initialize()");
  // rfind with position 0 matches only at the start of the line, so this is a prefix test. The two
  // secret arguments must already be masked in the log.
  EXPECT_EQ(lines[2].rfind("SetLoginInfo(127.0.0.1,8080,(已隐藏),APP1,SPDEMO01,(已隐藏))", 0), 0u)
      << lines[2];
  EXPECT_EQ(lines[3], "Login()");
  std::size_t quote_port = 0;
  std::vector<std::size_t> subscribes;
  for (std::size_t idx = 0; idx < lines.size(); ++idx) {
    if (lines[idx] == "→ConnectingReply(83,2)") quote_port = idx;
    if (lines[idx].rfind("SubscribePrice(", 0) == 0) subscribes.push_back(idx);
  }
  // Index 0 is taken by SetLanguageId, so a value above 0 also proves that the port's reply was
  // found at all.
  ASSERT_GT(quote_port, 0u);
  ASSERT_EQ(subscribes.size(), 2u);
  for (auto idx : subscribes) EXPECT_GT(idx, quote_port);
  EXPECT_EQ(TrackedSpSubscriptions(), (std::set<std::string>{"HSIH5", "MHIH5"}));
}

TEST_F(SpEngineTest, NoSecretInLogsStdoutOrCallLog) {
  // Both captures open before the login and the engine is stopped before the output is read, so
  // the login and the logout are covered.
  zov::testing::LogCapture log;
  ::testing::internal::CaptureStdout();
  StartLoggedIn();
  const std::string calls = sim_->CallLog();
  engine_->Stop();
  const std::string out = ::testing::internal::GetCapturedStdout();
  for (const std::string& secret : {std::string("PASSWORD-SECRET"), std::string("LICENCE-SECRET")}) {
    EXPECT_EQ(log.text().find(secret), std::string::npos) << secret;
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(calls.find(secret), std::string::npos) << secret;
  }
  // Shows that the password line really was printed, in masked form; without it the searches above
  // would also pass on empty output.
  EXPECT_NE(out.find("PASSWORD: (已隐藏)"), std::string::npos);
}

// An export missing from the library costs only its own feature: a warning is logged, the login
// goes through, and no price is subscribed.
TEST_F(SpEngineTest, LiteLibraryWarnsAndStillLogsIn) {
  zov::testing::LogCapture log;
  StartLoggedIn(quorvel::gateway::sp::testing::LiteLibraryFolder());
  EXPECT_TRUE(
      log.Contains("[SP交易柜台] 未找到 SPAPI_RegisterAccountLoginReply（部分 DLL 版本可能无此导出）"));
  EXPECT_TRUE(TrackedSpSubscriptions().empty());  // no SubscribePrice export
}

TEST_F(SpEngineTest, SecondStartRefusedAndStopThenStartReloads) {
  StartLoggedIn();
  zov::testing::LogCapture log;
  // The refused call must leave the running session alone; only Stop() ends it, after which the
  // same engine object can be started again.
  EXPECT_FALSE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
  EXPECT_TRUE(log.Contains("StrategyCenter 已在运行，忽略重复 Start"));
  engine_->Stop();
  EXPECT_FALSE(SpSession::Get().CanOrder());
  ASSERT_TRUE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
  EXPECT_TRUE(WaitUntil([] { return SpSession::Get().CanOrder(); }));
}

TEST_F(SpEngineTest, MissingLibraryNamesThePathAndStopIsSafe) {
  // The folder exists but holds no library, so the failure comes from loading the file, and the
  // error has to give its full path.
  const auto empty = std::filesystem::temp_directory_path() / "spvarnel-no-library";
  std::filesystem::create_directories(empty);
  engine_->SetLibraryFolder(empty.string());
  zov::testing::LogCapture log;
  EXPECT_FALSE(engine_->Start(quorvel::gateway::sp::testing::DemoConfig()));
  EXPECT_NE(engine_->LastStartError().find(empty.string() + "/libspapidllm64.so"), std::string::npos);
  // After a failed Start() there is no session to log out of, yet Stop() must still run through to
  // its last log line.
  engine_->Stop();
  EXPECT_TRUE(log.Contains("StrategyCenter::Stop Logout 完成"));
}

// Each refused request gets one answer with its own code and text. The table rows differ in their
// order numbers, which keeps the duplicate rule out of them; that rule is tried at the end with
// the pair 6 and 1.
TEST_F(SpEngineTest, CreateRefusals) {
  StartLoggedIn();
  struct Row {
    const char* name;
    investor::CreateOrderReq request;
    int code;
    const char* message;
  } rows[] = {
      {"strategy 0", Request(0, 1, "THSIH5", 20000, 1), 7, "策略编号不能为负"},
      {"order 0", Request(5, 0, "THSIH5", 20000, 1), 8, "订单编号无效"},
      {"T alone", Request(5, 1, "T", 20000, 1), 1, "该品种找不到"},
      {"price", Request(5, 2, "THSIH5", 0, 1), 4, "错误价格"},
      {"qty", Request(5, 3, "THSIH5", 20000, 0), 5, "错误数量"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sender_->Clear();
    Create(row.request);
    const auto sent = sender_->Sent();
    ASSERT_EQ(sent.size(), 1u);  // the answer only, no push
    EXPECT_EQ(sent[0].create_order_rsp().code(), row.code);
    EXPECT_EQ(sent[0].create_order_rsp().message(), row.message);
  }
  // A duplicate is refused also when the first failed at the SP API.
  sim_->Force("AddOrder", -1, 1);
  Create(Request(6, 1, "THSIH5", 20000, 1));
  // Drops the messages of the first, failed attempt, so that the single message counted below
  // belongs to the repeat.
  sender_->Clear();
  Create(Request(6, 1, "THSIH5", 20000, 1));
  ASSERT_EQ(sender_->Sent().size(), 1u);
  // Code 8 also stands for an invalid order number, as in the table; the message tells the two
  // cases apart.
  EXPECT_EQ(sender_->Sent()[0].create_order_rsp().code(), 8);
  EXPECT_EQ(sender_->Sent()[0].create_order_rsp().message(), "订单编号出现重复");
}

TEST_F(SpEngineTest, CreateWithoutLoginAnswersCodeSix) {
  // The session is shared by the whole process, so a login left by an earlier test has to be wiped
  // first.
  SpSession::Get().Reset();
  engine_->CreateOrder(Request(1, 1, "THSIH5", 20000, 1));  // worker down: runs here
  ASSERT_EQ(sender_->Sent().size(), 1u);
  EXPECT_EQ(sender_->Sent()[0].create_order_rsp().code(), 6);
  EXPECT_EQ(sender_->Sent()[0].create_order_rsp().message(), "SP柜台未登录，请等待LoginReply");
  std::string error;
  // Local orders meet the same login check, but the reason comes back through the error argument
  // and nothing is sent to the router.
  EXPECT_FALSE(engine_->SubmitLocalOrder("THSIH5", 'B', 'C', 1, 20000, error));
  EXPECT_EQ(error, "SP柜台未登录，请等待LoginReply");
}

TEST_F(SpEngineTest, RefusedAddOrderPushesFailedTwiceThenAnswers) {
  StartLoggedIn();
  sim_->Force("AddOrder", -1, 1);
  Create(Request(3, 1, "THSIH5", 20001, 1));
  ASSERT_TRUE(sender_->WaitFor(3));
  // The failed state goes out twice before the answer. Both texts end with the same explanation of
  // -1 but begin differently, so each is checked separately.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"p6", "p6", "r6"}));
  const auto sent = sender_->Sent();
  EXPECT_EQ(sent[0].order_push().status_msg(), "SPAPI_AddOrder失败: -1 (用户未登入或 UserID 不一致)");
  EXPECT_EQ(sent[2].create_order_rsp().message(), "委托下单失败: -1 (用户未登入或 UserID 不一致)");
}

// A positive result of AddOrder is a request number and no failure: 17 is logged and the order
// goes on as accepted, with "p0" and "r0".
TEST_F(SpEngineTest, RequestIdIsReported) {
  StartLoggedIn();
  zov::testing::LogCapture log;
  sim_->Force("AddOrder", 17, 1);
  Create(Request(3, 2, "THSIH5", 19000, 1));
  EXPECT_TRUE(WaitUntil([&] { return log.Contains(" requestId=17"); }));
  ASSERT_TRUE(sender_->WaitFor(2));
  const auto trace = Trace();
  // Only the first two entries are compared, because reports from the library may already have
  // added more.
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 2),
            (std::vector<std::string>{"p0", "r0"}));
}

TEST_F(SpEngineTest, FillsPushTradeReportsTwiceAndNotTheTradedOrderReport) {
  zov::testing::LogCapture log;
  StartLoggedIn();
  Create(Request(4, 1, "THSIH5", 20001, 1));
  ASSERT_TRUE(sender_->WaitFor(5));
  // WaitFor(5) is satisfied as soon as five messages are there. Draining the library and the
  // worker afterwards lets a surplus sixth one show up in the trace.
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  EXPECT_EQ(Trace(), (std::vector<std::string>{"p0", "r0", "p1", "p3", "p3"}));
  // Each report is logged once, and nothing is left of a filled order.
  EXPECT_EQ(Count(log.text(), "状态 = working"), 1u) << log.text();
  // Two traded reports are logged, yet the final "p3" pair belongs to the trade report alone; the
  // order report with the same state is not pushed.
  EXPECT_EQ(Count(log.text(), "状态 = traded"), 2u) << log.text();  // the order report and the trade report
  EXPECT_EQ(Count(log.text(), "剩余数量=1"), 1u) << log.text();     // the working one only
  const auto last = sender_->Sent().back().order_push();
  // The order went in as THSIH5, while pushes carry the exchange's product code without the
  // leading T.
  EXPECT_EQ(last.symbol(), "HSIH5");
  EXPECT_EQ(last.volume_traded(), 1);
  EXPECT_EQ(last.qty(), 1);

  sender_->Clear();
  Create(Request(4, 2, "THSIH5", 20001, 4));
  ASSERT_TRUE(sender_->WaitFor(8));
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  EXPECT_EQ(Trace(), (std::vector<std::string>{"p0", "r0", "p1", "p2", "p2", "p2", "p3", "p3"}));
  // The order's quantity stays in qty while the fills accumulate.
  EXPECT_EQ(sender_->Sent()[4].order_push().qty(), 4);
  // Index 4 is the fifth message, the second "p2": 2 of the 4 lots are filled there, and qty still
  // says 4.
  EXPECT_EQ(sender_->Sent()[4].order_push().volume_traded(), 2);
}

TEST_F(SpEngineTest, Cancels) {
  StartLoggedIn();
  investor::CancelOrderReq unknown;
  unknown.set_strategy_id(9);
  unknown.set_order_id(9);
  quorvel::gateway::sp::testing::OnWorker(engine_, [&] { engine_->CancelOrder(unknown); });
  // An order the engine does not know gets an answer only; there is no state to push.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"c2"}));

  // A buy at 19000 stays open in the simulated market, whereas the fill test's buys at 20001 trade
  // at once, so this order can be cancelled.
  Create(Request(8, 1, "THSIH5", 19000, 1));
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  sender_->Clear();
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(8);
  cancel.set_order_id(1);
  quorvel::gateway::sp::testing::OnWorker(engine_, [&] { engine_->CancelOrder(cancel); });
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  // The answer comes first, since it only confirms that the request was taken; the cancelled state
  // 5 follows with the library's reports.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"c0", "p4", "p5"}));

  // The order has ended: the broker is not asked, its state is told again, then why.
  sender_->Clear();
  quorvel::gateway::sp::testing::OnWorker(engine_, [&] { engine_->CancelOrder(cancel); });
  EXPECT_EQ(Trace(), (std::vector<std::string>{"p5", "c2"}));
  EXPECT_EQ(sender_->Sent().back().cancel_order_rsp().message(), "订单状态为已撤单，无法撤单");

  // A cancel the library refuses is no success: the router hears why.
  Create(Request(8, 2, "THSIH5", 19000, 1));
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  sender_->Clear();
  sim_->Force("DeleteOrderBy", -2, 1);
  cancel.set_order_id(2);
  quorvel::gateway::sp::testing::OnWorker(engine_, [&] { engine_->CancelOrder(cancel); });
  ASSERT_EQ(sender_->Sent().size(), 1u);
  // The order is still open after the refusal, so no state is pushed and the answer is the only
  // message.
  EXPECT_EQ(sender_->Sent()[0].cancel_order_rsp().code(), 6);
  EXPECT_EQ(sender_->Sent()[0].cancel_order_rsp().message(),
            "撤单失败: -2 (无记录或 AE 模式未 AccountLogin)");
}

TEST_F(SpEngineTest, ReportsWithoutReferenceAreKeptApartAndNotPushed) {
  StartLoggedIn();
  // Zero-initialising leaves the reference empty, which marks the order as one placed outside this
  // gateway.
  SPApiOrder outside{};
  CopySpText(outside.ProdCode, "HSIH5");
  outside.IntOrderNo = 424242;
  outside.Status = 1;
  outside.Qty = 1;
  sim_->Get<SPSIM_QueueOrderReport_t>("SPSIM_QueueOrderReport")(&outside);
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  EXPECT_TRUE(sender_->Sent().empty());
  std::vector<stStrategyOrder> orders;
  engine_->SnapshotOrders(orders);
  bool found = false;
  // The order must be findable by its SP number and must not be filed under "0.0", the key that an
  // empty reference would give if read as two numbers.
  for (const auto& o : orders) found |= o.sp_order_no == 424242 && o.client_ref != "0.0";
  EXPECT_TRUE(found);
}

// Seven asks are cut to 5 levels. Two bid prices with one volume give 1 level, because a level
// needs both values.
TEST_F(SpEngineTest, DepthPushesKeepAtMostFiveLevelsBothListsHave) {
  StartLoggedIn();
  datafeed::DepthMarketPush push;
  push.set_symbol("HSIH5");
  for (int level = 0; level < 7; ++level) {
    push.add_askprice(100 + level);
    push.add_askvolume(level);
  }
  push.add_bidprice(99);
  push.add_bidprice(98);
  push.add_bidvolume(5);  // shorter than the prices
  engine_->OnDepthMarketPush(push);
  std::map<std::string, SpDepthSnapshot> depth;
  // Reading on the worker puts the read behind the push handed over just before, and avoids
  // touching the depth map from two threads.
  quorvel::gateway::sp::testing::OnWorker(engine_, [&] { depth = engine_->DepthSnapshots(); });
  ASSERT_EQ(depth.count("HSIH5"), 1u);
  EXPECT_EQ(depth["HSIH5"].ask_levels, 5);
  EXPECT_EQ(depth["HSIH5"].bid_levels, 1);
  // The fifth ask is 100 + 4 = 104, so the best levels are kept and the far ones dropped.
  EXPECT_FLOAT_EQ(depth["HSIH5"].ask_price[4], 104);
}

// Replaces the engine's clock by a manual one, so a time-out of seconds passes without waiting.
// The scans are triggered by hand, which makes the number of cancel calls per scan countable.
class SpTimeoutTest : public SpEngineTest {
 protected:
  void SetUp() override {
    SpEngineTest::SetUp();
    // Comes after the base SetUp, which is where engine_ gets its value.
    engine_->SetClock(&clock_);
  }
  void TearDown() override {
    SpEngineTest::TearDown();
    // The engine outlives this fixture and holds only a pointer to clock_. It is stopped first and
    // then given up the clock, so nothing reads a destroyed one.
    engine_->SetClock(nullptr);
  }
  void Scans(int count) {
    for (int scan = 0; scan < count; ++scan)
      quorvel::gateway::sp::testing::OnWorker(engine_, [this] { engine_->CheckOrderTimeouts(); });
  }
  zov::ManualClock clock_;
};

// With a time-out of 10 seconds, two scans at time zero send nothing. After 10'000 ms, four scans
// send three cancels, the fourth giving up, and two further scans add none.
TEST_F(SpTimeoutTest, ThreeCancelCallsThenGivesUp) {
  StartLoggedIn();
  Create(Request(2, 1, "THSIH5", 19000, 1, 10));
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  sim_->Silent(true);  // the cancels are taken and never answered
  Scans(2);
  EXPECT_EQ(Count(sim_->CallLog(), "DeleteOrderBy("), 0u);
  clock_.Advance(10'000);
  Scans(4);
  EXPECT_EQ(Count(sim_->CallLog(), "DeleteOrderBy("), 3u);
  Scans(2);
  EXPECT_EQ(Count(sim_->CallLog(), "DeleteOrderBy("), 3u);
}

// A refusal by the library ends the attempts at once: four scans, one call. Silence, as in the
// test above, is what leads to repeated cancels.
TEST_F(SpTimeoutTest, RefusedCancelIsNotRetried) {
  StartLoggedIn();
  Create(Request(2, 2, "THSIH5", 19000, 1, 10));
  sim_->WaitIdle();
  quorvel::gateway::sp::testing::OnWorker(engine_, [] {});
  sim_->Force("DeleteOrderBy", -5);
  clock_.Advance(10'000);
  Scans(4);
  EXPECT_EQ(Count(sim_->CallLog(), "DeleteOrderBy("), 1u);
}

TEST_F(SpTimeoutTest, UnreportedOrderWarnsOnce) {
  StartLoggedIn();
  zov::testing::LogCapture log;
  // Silenced before the order is created, so not even its first report arrives. Without one the
  // engine sends no cancel, and three scans yield a single warning.
  sim_->Silent(true);
  Create(Request(2, 3, "THSIH5", 19000, 1, 10));
  clock_.Advance(10'000);
  Scans(3);
  EXPECT_EQ(log.Count("[超时告警]"), 1u);
  EXPECT_EQ(Count(sim_->CallLog(), "DeleteOrderBy("), 0u);
}

TEST(SpEngineBasicsTest, SnapshotGivesUpAtOnceWithoutWorker) {
  CStrategyCenter engine;
  // Starting with three entries shows that the vector is emptied and not merely left alone when no
  // worker can fill it.
  std::vector<stStrategyOrder> orders(3);
  const auto started = std::chrono::steady_clock::now();
  engine.SnapshotOrders(orders);
  EXPECT_TRUE(orders.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  std::string error;
  // Makes the session look logged in, so that the login check passes and the refusal below has to
  // come from the engine that was never started.
  SpSession::Get().Update([](SpSessionValues& s) {
    s.loginCount = 1;
    s.loggedIn = true;
  });
  EXPECT_FALSE(engine.SubmitLocalOrder("THSIH5", 'S', 'C', 1, 20000, error));
  EXPECT_FALSE(error.empty());
  // Later tests in the process would otherwise find a session that seems logged in.
  SpSession::Get().Reset();
}

}  // namespace
}  // namespace quorvel::gateway::sp
