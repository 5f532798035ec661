// The order core on an injected clock, with a recording router link, and
// against the simulated front through the real session.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "ctp_front/sim_front.h"
#include "datacenter.pb.h"
#include "datafeed.pb.h"
#include "fake_strategy_center.h"
#include "investor.pb.h"
#include "quorvel/gateway/ctp/core/data_center_instruments.h"
#include "quorvel/gateway/ctp/core/price_functions.h"
#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/quote/market_data_client.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"
#include "quorvel/gateway/ctp/settings/local_database.h"
#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "tolmarx/event_bus/queued_event_bus.h"
#include "zov/testing/log_capture.h"
#include "zov/testing/temp_dir.h"
#include "zov/testing/zone_pin.h"
#include "zov/time_text.h"

namespace quorvel::gateway::ctp {
namespace {

// Takes the place of the router connection and keeps what the core pushes, in sending order. The
// core sends from its own thread while the test reads, so the list is touched only under the
// mutex.
class RecordingRouter final : public IRouterLink {
 public:
  // Reports success for each push, so the core sees a router link that never fails in these tests.
  bool SendPush(const investor::PushMessage& message) override {
    std::lock_guard lock(mutex_);
    sent.push_back(message);
    return true;
  }
  // Returns a copy made under the lock, so a caller can walk the messages while the core goes on
  // adding to the list.
  std::vector<investor::PushMessage> Sent() {
    std::lock_guard lock(mutex_);
    return sent;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    sent.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<investor::PushMessage> sent;
};

// A wall-clock reading on the exchange's clock (UTC+8), whatever zone the machine runs in.
int64_t ExchangeSeconds(int year, int month, int day, int hour, int minute, int second) {
  // The padding gives the parser fixed-width text: 2026, 12, 14, 8, 45, 0 becomes "2026-12-14
  // 08:45:00", which is then read as exchange time.
  return zov::ParseExchangeDateTime(
      fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", year, month, day, hour, minute, second));
}

// Builds a core whose time moves only when a test says so. The start time is a constant, no timer
// runs, and one Tick moves clock() on by one second. There is no event bus, so tests that check
// published events build their own core.
std::shared_ptr<CStrategyCenter> MakeCore(int64_t start) {
  CoreOptions options;
  options.now_seconds = [start] { return start; };
  options.run_timer = false;
  return std::make_shared<CStrategyCenter>(nullptr, options);
}

// Three queries queued at t must not leave on the first tick. The second tick, at t + 2, lets one
// go, and the next two ticks one more each, which gives t + 2, t + 3 and t + 4.
TEST(CoreClockTest, DeferredQueriesLeaveTwoTicksAfterQueuingOnePerTick) {
  auto core = MakeCore(ExchangeSeconds(2026, 12, 19, 12, 0, 0));  // Saturday noon: no session wanted
  core->Start({});
  const int64_t t = core->clock();
  std::vector<int64_t> ran;
  for (int i = 0; i < 3; ++i) core->PostDeferredQuery([&, core] { ran.push_back(core->clock()); });
  core->Tick();
  // The tasks run on the core's worker and write to an unlocked vector, so the queue is drained
  // before the test reads it.
  core->Drain();
  EXPECT_TRUE(ran.empty());  // t + 1
  for (int i = 0; i < 3; ++i) core->Tick();
  core->Drain();
  EXPECT_EQ(ran, (std::vector<int64_t>{t + 2, t + 3, t + 4}));
  core->Stop();
}

// Walks a whole Monday second by second, from 08:44:00 to 20:45:00, and counts the connect and
// disconnect lines in the log. The attempt itself writes the line, so no front has to listen at
// the address.
TEST(CoreClockTest, SessionFollowsTradingHours) {
  zov::testing::LogCapture log;
  auto core = MakeCore(ExchangeSeconds(2026, 12, 14, 8, 44, 0));  // Monday
  auto session = std::make_shared<CtpTradeSpiImpl>(core);
  session->SetConnection("", "tcp://127.0.0.1:1");
  core->SetSharedLink(session);
  core->Start({});
  // Drains after each tick, so the work of one second is finished before the next begins and a log
  // line belongs to a known second. If the target is already reached, nothing ticks.
  auto run_until = [&](int64_t target) {
    while (core->clock() < target) {
      core->Tick();
      core->Drain();
    }
  };
  // Stops one second short of the opening. Together with the next check it pins the edge: no
  // connection at 08:44:59, one at 08:45:00.
  run_until(ExchangeSeconds(2026, 12, 14, 8, 44, 59));
  EXPECT_EQ(log.Count("正在连接, ctp交易服务器"), 0u);
  run_until(ExchangeSeconds(2026, 12, 14, 8, 45, 0));
  EXPECT_EQ(log.Count("正在连接, ctp交易服务器tcp://127.0.0.1:1"), 1u);
  run_until(ExchangeSeconds(2026, 12, 14, 17, 29, 59));
  EXPECT_EQ(log.Count("正在断开"), 0u);
  run_until(ExchangeSeconds(2026, 12, 14, 17, 30, 0));
  EXPECT_EQ(log.Count("正在断开, ctp交易服务器 tcp://127.0.0.1:1"), 1u);
  run_until(ExchangeSeconds(2026, 12, 14, 20, 45, 0));
  // The count covers the whole capture: the morning's connection plus the one for the night
  // session.
  EXPECT_EQ(log.Count("正在连接, ctp交易服务器"), 2u);
  core->Stop();
  session->Disconnect();
}

// The window is the exchange's: a machine at UTC or in New York must see the same
// sessions, the night session's small hours included.
TEST(CoreClockTest, TradingHoursAreTheExchangesWhateverTheMachinesZone) {
  // One moment on the exchange's clock and whether the session should be wanted then. Openings are
  // inside the window and closings outside it: 20:45:00 connects, 02:30:00 does not.
  struct Row {
    const char* name;
    const char* when;  // exchange clock
    bool inside;
  } rows[] = {
      {"Monday before the day session", "2026-12-14 08:44:00", false},
      {"Monday day session opens", "2026-12-14 08:45:00", true},
      {"Monday afternoon", "2026-12-14 17:29:00", true},
      {"Monday day session over", "2026-12-14 17:30:00", false},
      {"Monday night session opens", "2026-12-14 20:45:00", true},
      {"Monday small hours belong to no session", "2026-12-14 02:00:00", false},
      {"Monday's night session after midnight", "2026-12-15 02:29:00", true},
      {"night session over", "2026-12-15 02:30:00", false},
      {"Friday night", "2026-12-18 23:59:00", true},
      {"Friday's night session on Saturday", "2026-12-19 00:30:00", true},
      {"Saturday after the night session", "2026-12-19 02:30:00", false},
      {"Saturday noon", "2026-12-19 12:00:00", false},
      {"Sunday night", "2026-12-20 21:00:00", false},
      {"Monday small hours after a weekend", "2026-12-21 00:30:00", false},
  };
  for (const char* zone : zov::testing::kZonesToCheck) {
    // Holds the process in this time zone for one pass of the loop. A core that used local time
    // would pass in one zone and fail in another.
    zov::testing::ZonePin pin(zone);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(zone) + ": " + row.name + " " + row.when);
      zov::testing::LogCapture log;
      // Starts one second early so that the single tick below lands exactly on the row's time. The
      // 17:30:00 row therefore starts at 17:29:59, still inside the window, and expects no
      // connection, so Start by itself must not connect.
      auto core = MakeCore(zov::ParseExchangeDateTime(row.when) - 1);
      auto session = std::make_shared<CtpTradeSpiImpl>(core);
      session->SetConnection("", "tcp://127.0.0.1:1");
      core->SetSharedLink(session);
      core->Start({});
      core->Tick();
      core->Drain();
      EXPECT_EQ(log.Count("正在连接, ctp交易服务器"), row.inside ? 1u : 0u);
      core->Stop();
      session->Disconnect();
    }
  }
}

TEST(PriceTest, RoundsAndCutsLikeTheExchange) {
  EXPECT_EQ(RoundToTick(4000.5, 1), 4001);
  EXPECT_EQ(RoundToTick(-4000.5, 1), -4001);
  EXPECT_EQ(RoundToTick(5123.4, 0.2), 5123.4);
  EXPECT_EQ(RoundToTick(5, 0), 5);
  EXPECT_EQ(TickDecimals(0.05), 2);
  EXPECT_EQ(NormalizeDate("2025/12/31"), "20251231");
  // A date that lacks month and day gives an empty string, not a shortened date.
  EXPECT_EQ(NormalizeDate("2025"), "");
  // The input is two characters of two bytes each. A limit of 3 falls inside the second one, so
  // the cut moves back to 2 bytes.
  EXPECT_EQ(CutGbk(std::string("\xc2\xdd\xce\xc6", 4), 3),
            std::string("\xc2\xdd", 2));  // never half a character
}

// ---- orders ----

class FixedMarket final : public sandbox::ctp::ICtpMarket {
 public:
  // The two contracts cover the two cases the tests need: rb2601 on SHFE with multiplier 10 and
  // tick 1, where a close is split into today's and yesterday's position, and IF2601 on CFFEX with
  // multiplier 300 and tick 0.2, where it is not.
  std::vector<sandbox::ctp::CtpInstrument> Instruments() const override {
    return {{"rb2601", "SHFE", "rb", "螺纹钢", 10, 1, 0.1, 0.1, "20260115"},
            {"IF2601", "CFFEX", "IF", "沪深300", 300, 0.2, 0.12, 0.12, "20260116"}};
  }
  // Ids other than rb2601 get IF2601's prices, so an unknown id still has a quote here. A test of
  // unknown contracts has to rely on the instrument list instead.
  std::optional<sandbox::ctp::CtpQuote> Quote(const std::string& id) const override {
    sandbox::ctp::CtpQuote q;
    q.last = id == "rb2601" ? 3650 : 4788;
    q.pre_settlement = id == "rb2601" ? 3600 : 4788;
    return q;
  }
  int TradingDay() const override { return day.load(); }
  std::string TimeNow() const override { return "10:00:00"; }
  // Atomic because tests change the trading day while the front is running and asking for it.
  std::atomic<int> day{20261217};
};

// Knows a single account. Another broker or user gives nullopt, so a login that mixes the ids up
// cannot succeed by accident.
class OneAccount final : public sandbox::ctp::ICtpAccounts {
 public:
  std::optional<sandbox::ctp::CtpAccountSpec> Find(const std::string& broker,
                                                   const std::string& user) const override {
    if (broker != "9999" || user != "100001") return std::nullopt;
    return sandbox::ctp::CtpAccountSpec{"9999", "100001", "secret-pw", "app", "secret-auth", "张三"};
  }
};

// Runs a real core and a real session against a simulated front on the loopback address. A test
// places orders with Create, moves time on with TickUntil, fills them by hand at the front and
// reads the results from the router, the core's book and the log.
class CoreOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox::ctp::SimFrontOptions options;
    // With matching switched off an order rests at the front until a test calls Fill, so
    // quantities, prices and timing of the fills are the test's choice.
    options.match_interval_ms = 0;
    options.auto_match = false;
    options.limits = {1, 1, 0};
    options.first_ids_after = 0;
    front_ = std::make_unique<sandbox::ctp::SimFront>(market_, std::make_shared<OneAccount>(), options);
    // Port 0 lets the system pick a free one, so several test runs can share a machine. The
    // address can be built only after the front has started and returned the port.
    auto port = front_->Start("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    address_ = "tcp://127.0.0.1:" + std::to_string(*port);
    StartCore(nullptr);
  }
  // Wires a new core and session together and starts them. The links and the journal are handed
  // over before Start, so the core has them from its first work on. A null journal means the
  // orders are not kept across a restart.
  void StartCore(std::shared_ptr<IOrderJournal> journal) {
    // A restarted core begins again at 10:00:00 on the same day, whatever the ticks of the one
    // before it had reached.
    core_ = MakeCore(ExchangeSeconds(2026, 12, 17, 10, 0, 0));
    session_ = std::make_shared<CtpTradeSpiImpl>(core_);
    session_->SetConnection("", address_);
    ASSERT_TRUE(
        session_->SetLoginInfo("9999", "100001", "secret-pw", "ctp-varnel", "app", "secret-auth", ""));
    core_->SetSharedLink(session_);
    core_->SetRouterLink(router_);
    core_->SetKeep7x24(true);
    core_->SetJournal(std::move(journal));
    core_->Start({});
  }
  // The gateway stopped and started again: a new core and session.
  void Restart(std::shared_ptr<IOrderJournal> journal) {
    // The old core and session end before their successors begin, but the front keeps running and
    // still holds the account's orders. What the new core knows beyond the front's answers comes
    // from the journal passed in.
    core_->Stop();
    session_->Disconnect();
    StartCore(std::move(journal));
  }
  void TearDown() override {
    // Goes from the user to the used: the core first, then its session, and the front last, when
    // nothing is connected to it any longer.
    core_->Stop();
    session_->Disconnect();
    front_->Stop();
  }

  // Ticks until `done` holds (each tick lets the API answer).
  bool TickUntil(const std::function<bool()>& done, int ticks = 60) {
    // Each round ticks once and then waits up to 20 × 10 ms of real time for the front's answers,
    // so 60 rounds last about 12 seconds at most and move the core's clock by up to a minute. One
    // tick happens even if the condition already holds. The condition is called many times and
    // should have no side effects.
    for (int i = 0; i < ticks; ++i) {
      core_->Tick();
      core_->Drain();
      for (int w = 0; w < 20 && !done(); ++w) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        core_->Drain();
      }
      if (done()) return true;
    }
    return false;
  }
  // Contracts and login arrive separately and in either order, so both are checked. The session id
  // stays 0 until the front has accepted the login.
  bool Ready() { return core_->GetInstrument("IF2601") != nullptr && session_->SessionId() != 0; }

  // Hands the request straight to the core, as if the router had delivered it, and drains, so the
  // reply is in the recorder on return. The front's answer comes later and has to be awaited with
  // TickUntil.
  void Create(int strategy, int order, const char* symbol, char bs, char oc, double price, int qty,
              const char* type = "LMT") {
    investor::CreateOrderReq req;
    req.set_strategy_id(strategy);
    req.set_order_id(order);
    req.set_symbol(symbol);
    req.set_buy_sell(bs);
    req.set_open_close(oc);
    req.set_price(price);
    req.set_qty(qty);
    req.set_order_type(type);
    core_->OnCreateOrderReq({}, req);
    core_->Drain();
  }
  // Replies (create) and pushes since the last clear.
  std::vector<std::pair<int, std::string>> Replies() {
    // Pairs of code and text in sending order. Code 0 is an accepted order, other codes a refusal;
    // order pushes in between are skipped.
    std::vector<std::pair<int, std::string>> out;
    for (auto& m : router_->Sent()) {
      if (m.has_create_order_rsp())
        out.push_back({m.create_order_rsp().code(), m.create_order_rsp().message()});
    }
    return out;
  }
  std::vector<investor::OrderPush> Pushes() {
    // Holds the pushes of all orders together, in sending order. Clear the recorder first when
    // only the effect of one step matters.
    std::vector<investor::OrderPush> out;
    for (auto& m : router_->Sent()) {
      if (m.has_order_push()) out.push_back(m.order_push());
    }
    return out;
  }

  // The market and the router recorder live as long as the test, while core_ and session_ are
  // replaced at each restart. Messages recorded before a restart therefore stay until Clear.
  std::shared_ptr<FixedMarket> market_ = std::make_shared<FixedMarket>();
  std::unique_ptr<sandbox::ctp::SimFront> front_;
  std::string address_;
  std::shared_ptr<CStrategyCenter> core_;
  std::shared_ptr<CtpTradeSpiImpl> session_;
  std::shared_ptr<RecordingRouter> router_ = std::make_shared<RecordingRouter>();
};

// Kept at namespace level because the case table below stores a plain pointer to its characters.
const std::string kLongSymbol(200, 'I');

// Sends bad orders one at a time and checks the reply, the failure push and the log line of each.
// Then it checks that order ids must rise within a strategy, that a resend leaves the live order
// alone, and that just one order reached the front.
TEST_F(CoreOrderTest, CreateChecksAnswerAndPushAsTheRouterExpects) {
  zov::testing::LogCapture log;
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  // One request with the answer it must get. The rows run in order and depend on it: order 3.11 is
  // first refused for an unknown contract, and the valid request that follows is still a
  // duplicate, because a refused order uses up its id.
  struct Case {
    int strategy, order;
    const char* symbol;
    char bs, oc;
    double price;
    int qty;
    const char* type;
    int code;
    const char* text;
    int pushes;  // failure pushes
  } cases[] = {
      {0, 5, "IF2601", 'B', 'O', 4788, 1, "LMT", 7, "策略编号不能为负", 1},
      {3, 0, "IF2601", 'B', 'O', 4788, 1, "LMT", 8, "订单编号无效", 0},
      {3, 11, "zz9999", 'B', 'O', 4788, 1, "LMT", 1, "该品种找不到", 1},
      {3, 11, "IF2601", 'B', 'O', 4788, 1, "LMT", 8, "订单编号出现重复", 1},
      {3, 12, "IF2601", 'X', 'O', 4788, 1, "LMT", 2, "错误买卖", 1},
      {3, 13, "IF2601", 'B', 'Z', 4788, 1, "LMT", 3, "错误开平仓", 1},
      {3, 14, "IF2601", 'B', 'O', -0.5, 1, "LMT", 4, "错误价格", 1},
      {3, 15, "IF2601", 'B', 'O', 0, 1, "LMT", 4, "错误价格", 1},  // never sent to CTP at 0
      {3, 16, "IF2601", 'B', 'O', 4788, 0, "LMT", 5, "错误数量", 1},
      {3, 17, "rb2601", 'B', 'O', 3660, 1, "MKT", 4, "错误价格", 1},  // no quote yet
      {3, 18, "IF2601", 'B', 'O', std::numeric_limits<double>::infinity(), 1, "LMT", 4, "错误价格", 1},
      {3, 19, "IF2601", 'B', 'O', std::nan(""), 1, "LMT", 4, "错误价格", 1},
      {3, 20, "IF2601", 'B', 'O', 4788, std::numeric_limits<int32_t>::max(), "LMT", 5, "错误数量", 1},
      {3, 21, "IF2601", 'B', 'O', 4788, 1001, "LMT", 5, "错误数量", 1},  // the contract's ceiling
      {3, 22, kLongSymbol.c_str(), 'B', 'O', 4788, 1, "LMT", 1, "该品种找不到", 1},
      {3, 23, "IF\n2601", 'B', 'O', 4788, 1, "LMT", 1, "该品种找不到", 1},
  };
  for (const auto& c : cases) {
    router_->Clear();
    Create(c.strategy, c.order, c.symbol, c.bs, c.oc, c.price, c.qty, c.type);
    ASSERT_EQ(Replies().size(), 1u) << c.text;
    EXPECT_EQ(Replies()[0], std::make_pair(c.code, std::string(c.text))) << c.strategy << "." << c.order;
    ASSERT_EQ(Pushes().size(), static_cast<size_t>(c.pushes)) << c.text;
    // An order id of 0 gets a reply but no push. The other refusals push the order once with
    // status 6, failed.
    if (c.pushes) {
      EXPECT_EQ(Pushes()[0].order_status(), 6);
    }
    // Every refusal is in the gateway's own log.
    EXPECT_TRUE(log.Contains(fmt::format("[下单拒绝] strategy_id={} order_id={} 合约={} code={} {}",
                                         c.strategy, c.order, c.symbol, c.code, c.text)))
        << c.text;
  }
  // 10 then 9.
  router_->Clear();
  // Id 9 was never used, yet after 10 it counts as a repeat: within a strategy a new id has to be
  // higher than the last one.
  Create(5, 10, "IF2601", 'B', 'O', 4788, 1);
  Create(5, 9, "IF2601", 'B', 'O', 4788, 1);
  ASSERT_EQ(Replies().size(), 2u);
  EXPECT_EQ(Replies()[0].first, 0);
  EXPECT_EQ(Replies()[1], std::make_pair(8, std::string("订单编号出现重复")));
  // A resend of a routed order: code 8, and the order in the book is not failed.
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("5.10")->exchange_key.empty(); }, 5));
  router_->Clear();
  Create(5, 10, "IF2601", 'B', 'O', 4788, 1);
  // The resend is refused in the reply alone. A failure push or status 6 here would declare dead
  // an order that is still working at the front.
  EXPECT_EQ(Replies()[0].first, 8);
  EXPECT_TRUE(Pushes().empty());
  EXPECT_NE(core_->FindOrder("5.10")->order_status, 6);
  // Refs follow MaxOrderRef: the first order carries it, the next one more.
  auto inserts = [&] {
    // Reads the requests the front itself received, so a check that nothing was sent does not
    // depend on what the core believes.
    return front_->ReceivedAs<CThostFtdcInputOrderField>(quorvel::simctp_wire::Msg::kReqOrderInsert);
  };
  ASSERT_TRUE(TickUntil([&] { return inserts().size() == 1; }, 5));
  ASSERT_EQ(inserts().size(), 1u);
  // The refused orders took no reference: after all the creates above, the one that got through
  // still carries the first.
  EXPECT_STREQ(inserts()[0].OrderRef, "1");
  EXPECT_EQ(inserts()[0].LimitPrice, 4788);
  for (const char* secret : {"secret-pw", "secret-auth"}) EXPECT_FALSE(log.Contains(secret));
}

// A journal whose day could not be read back.
class UnreadableJournal final : public IOrderJournal {
 public:
  // An empty day is also what a new journal returns, so Readable is what tells the two apart. The
  // save methods report success, so the refusals in the next test cannot come from a failed write.
  JournalDay Load() override { return {}; }
  bool Readable() const override { return false; }
  bool SaveOrder(int, const stStrategyOrder&) override { return true; }
  void SaveStrategy(int, const stStrategyInfo&) override {}
  void SaveTradeKey(int, const std::string&) override {}
  bool SaveFill(int, const stStrategyOrder&, const std::string&) override { return true; }
  void KeepOnly(int) override {}
};

// If the day's orders cannot be read back, the core cannot tell a new order from a repeated one.
// It still logs in and loads contracts, but answers each order with code 6 and sends none.
TEST_F(CoreOrderTest, AJournalThatCannotBeReadRefusesEveryOrderAndSendsNone) {
  zov::testing::LogCapture log;
  Restart(std::make_shared<UnreadableJournal>());
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  EXPECT_EQ(log.Count("[恢复] 订单日志无法读取，拒绝一切下单"), 1u);
  // Two orders are needed to show that the journal's log line is written once and not once for
  // each refusal.
  for (int order = 1; order <= 2; ++order) {
    router_->Clear();
    Create(3, order, "IF2601", 'B', 'O', 4788, 1);
    ASSERT_EQ(Replies().size(), 1u);
    EXPECT_EQ(Replies()[0], std::make_pair(6, std::string("网关无法记录订单，未下单")));
  }
  EXPECT_TRUE(
      front_->ReceivedAs<CThostFtdcInputOrderField>(quorvel::simctp_wire::Msg::kReqOrderInsert).empty());
  EXPECT_EQ(log.Count("[恢复] 订单日志无法读取"), 1u);  // once, not once per order
}

// A refusal's own words stay the order's text: a later cancel asks the front nothing (it has no
// such order) and answers from the book.
TEST_F(CoreOrderTest, ARefusedOrderKeepsItsTextWhenCancelled) {
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  // 900 lots stay under the core's own ceiling, where 1001 are refused with code 5, so this order
  // does go out and the refusal text is the front's.
  Create(4, 1, "IF2601", 'B', 'O', 4788, 900);  // margin beyond the account's funds
  ASSERT_TRUE(TickUntil([&] {
    auto order = core_->FindOrder("4.1");
    return order && order->order_status == 6;
  }));
  // Copied now, so the text can be compared with the pushes and the book after the cancel.
  const std::string refusal = core_->FindOrder("4.1")->status_msg;
  EXPECT_NE(refusal.find("资金不足"), std::string::npos) << refusal;
  router_->Clear();
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(4);
  cancel.set_order_id(1);
  cancel.set_symbol("IF2601");
  core_->OnCancelOrderReq({}, cancel);
  core_->Drain();
  // Three ticks give a deferred request time to leave. Without them the check for no cancel at the
  // front could pass just because it came too early.
  for (int i = 0; i < 3; ++i) core_->Tick();
  core_->Drain();
  EXPECT_TRUE(front_->ReceivedAs<CThostFtdcInputOrderActionField>(quorvel::simctp_wire::Msg::kReqOrderAction)
                  .empty());
  // The loop would also pass if no reply had come, so the flag proves that the cancel was
  // answered, with code 2.
  bool answered = false;
  for (const auto& m : router_->Sent()) {
    if (m.has_order_push()) {
      EXPECT_EQ(m.order_push().order_status(), 6);
      EXPECT_EQ(m.order_push().status_msg(), refusal);
    }
    if (m.has_cancel_order_rsp()) {
      answered = true;
      EXPECT_EQ(m.cancel_order_rsp().code(), 2);
    }
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(core_->FindOrder("4.1")->status_msg, refusal);
}

// The order channel is logged in to once the core can trade: contracts loaded, front logged in.
TEST_F(CoreOrderTest, TheOrderChannelWaitsUntilTheCoreCanTrade) {
  // SetUp has already started a core without a callback. It is replaced by hand, because the
  // callback has to be in place before Start.
  core_->Stop();
  session_->Disconnect();
  core_ = MakeCore(ExchangeSeconds(2026, 12, 17, 10, 0, 0));
  session_ = std::make_shared<CtpTradeSpiImpl>(core_);
  session_->SetConnection("", address_);
  ASSERT_TRUE(session_->SetLoginInfo("9999", "100001", "secret-pw", "ctp-varnel", "app", "secret-auth", ""));
  core_->SetSharedLink(session_);
  core_->SetRouterLink(router_);
  core_->SetKeep7x24(true);
  std::atomic<int> ready{0};
  std::atomic<bool> could_trade{false};
  core_->SetReadyCallback([&] {
    // Notes the state at the moment of the call. Checked only afterwards, the contracts could have
    // arrived in the meantime and would hide a call made too early.
    could_trade = core_->GetInstrument("IF2601") != nullptr && session_->SessionId() != 0;
    ++ready;
  });
  core_->Start({});
  ASSERT_TRUE(TickUntil([&] { return session_->SessionId() != 0; }));
  // The count is read before the contracts are looked up. If they are absent at the lookup they
  // were absent at the read too, so the count must be 0; the other way round, they could arrive in
  // between.
  const int before = ready.load();
  if (!core_->GetInstrument("IF2601")) {
    EXPECT_EQ(before, 0);  // logged in, no contracts yet
  }
  ASSERT_TRUE(TickUntil([&] { return ready.load() > 0; }));
  EXPECT_TRUE(could_trade.load());
  // Five more ticks would show a second call. The order channel should be told once for a login,
  // not once a tick.
  for (int i = 0; i < 5; ++i) core_->Tick();
  core_->Drain();
  EXPECT_EQ(ready.load(), 1);
}

// Follows a market buy from the quote to the last fill. It goes into the book at the upper limit
// price, takes two partial fills and ends at exactly the ordered quantity.
TEST_F(CoreOrderTest, MarketOrderTakesTheLimitPriceAndFillsBookOnceClipped) {
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  // The limit prices come from a query for the selected contract. A market order sent before they
  // are there is refused with code 4, so the test waits for an upper limit above 0.
  core_->SelectSymbol("IF2601");
  ASSERT_TRUE(TickUntil([&] {
    auto q = core_->GetDepthMarketQuote("IF2601");
    return q && q->UpperLimitPrice > 0;
  }));
  const double upper = core_->GetDepthMarketQuote("IF2601")->UpperLimitPrice;
  // 4788 × 1.07 is 5123.16, which the tick of 0.2 rounds to 5123.2.
  EXPECT_EQ(upper, RoundToTick(4788 * 1.07, 0.2));
  router_->Clear();
  // A price of 0 is accepted for type MKT, while the same price on a limit order is refused.
  Create(8, 1, "IF2601", 'B', 'O', 0, 5, "MKT");
  ASSERT_EQ(Replies().at(0).first, 0);
  auto order = core_->FindOrder("8.1");
  ASSERT_TRUE(order);
  EXPECT_EQ(order->price, upper);
  ASSERT_TRUE(TickUntil([&] { return front_->Orders("100001").size() == 1; }));
  const std::string sys = front_->Orders("100001")[0].OrderSysID;
  zov::testing::LogCapture log;
  // 3 of 5 lots at 4790, then the other 2 at 4791, each named by the id the exchange gave the
  // order.
  ASSERT_TRUE(front_->Fill(sys, 3, 4790));
  ASSERT_TRUE(TickUntil([&] { return core_->FindOrder("8.1")->trade_qty == 3; }));
  // A manual fill past the order: the front caps it; the core's own guard clips.
  ASSERT_TRUE(front_->Fill(sys, 2, 4791));
  // The order report (all traded) may come a tick before the trade report: wait for both.
  ASSERT_TRUE(TickUntil([&] {
    auto filled = core_->FindOrder("8.1");
    return filled->order_status == 3 && filled->trade_qty >= 5;
  }));
  EXPECT_EQ(core_->FindOrder("8.1")->trade_qty, 5);
  // The book keeps the price of the latest fill, 4791, not the average, which would be 4790.4.
  EXPECT_EQ(core_->FindOrder("8.1")->trade_price, 4791);
}

// "Today" is the exchange's date: past midnight in the night session a contract that
// expired yesterday is gone, on a machine in any zone.
TEST(DataCenterInstrumentTest, TodayIsTheExchangesDate) {
  // A moment on the exchange's clock and the date that must count as today. In the last row it is
  // 08:30 on the 15th at the exchange and 19:30 on the 14th in New York, so a date taken from
  // local time would be a day behind.
  struct Row {
    const char* name;
    const char* when;  // exchange clock
    const char* today;
  } rows[] = {
      {"day session", "2026-12-14 10:00:00", "20261214"},
      {"night session before midnight", "2026-12-14 23:30:00", "20261214"},
      {"night session after midnight", "2026-12-15 01:00:00", "20261215"},
      {"exchange morning, New York's evening before", "2026-12-15 08:30:00", "20261215"},
  };
  for (const char* zone : zov::testing::kZonesToCheck) {
    zov::testing::ZonePin pin(zone);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(zone) + ": " + row.name + " " + row.when);
      EXPECT_EQ(DataCenterToday(zov::ParseExchangeDateTime(row.when)), row.today);
    }
  }
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

// The references used before are set before the first tick, so the login that follows reports 11
// as the highest. The next orders must take 12 and 13, because a repeated reference could be
// rejected or mistaken for an older order.
TEST_F(CoreOrderTest, OrderRefsStartAtMaxOrderRef) {
  ASSERT_TRUE(front_->SetUsedOrderRefs("9999", "100001", 11));
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  Create(4, 1, "IF2601", 'B', 'O', 4788, 1);
  Create(4, 2, "IF2601", 'B', 'O', 4788, 1);
  EXPECT_EQ(core_->FindOrder("4.1")->order_ref, 12);
  EXPECT_EQ(core_->FindOrder("4.2")->order_ref, 13);
  // The key joins front id, session id and reference. The session id makes it differ between
  // logins, even if a reference comes round again.
  EXPECT_EQ(core_->FindOrder("4.1")->ctp_key, fmt::format("1.{}.12", session_->SessionId()));
}

// A failed start whose centre was down leaves its line queued; the front's
// login says these settings work, so the line must never reach a later stream
// (the centre would take a good start for a failed one).
TEST_F(CoreOrderTest, ALoginDropsTheFailureAnEarlierStartCouldNotDeliver) {
  // Queues a failure line while no stream is open. The client is one shared instance, so the line
  // outlives the restart below and would go out on the next stream if the login did not remove it.
  CStrategyCenterClient::ReportLoginFailure("认证失败, ErrorID=63 [CTP:客户端认证失败]");
  Restart(nullptr);
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  quorvel::gateway::testing::FakeStrategyCenter centre;
  auto client = CStrategyCenterClient::Instance();
  // Queued before Start, so the authentication is the first message on the stream. Waiting for it
  // before pushing the log line fixes the order of the two.
  client->PushInvestorAuth(12, "k");
  client->Start(centre.Address(), nullptr);
  ASSERT_TRUE(centre.WaitForReceived(1));
  client->PushInvestorLog(1, "登录成功");
  ASSERT_TRUE(centre.WaitForReceived(2));
  client->Finish();
  const auto received = centre.AllReceived();
  // Exactly two messages, and one line in the log message: a failure line still queued would show
  // up as a third message or a second line.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[0].message.has_investor_auth());
  ASSERT_EQ(received[1].message.investor_log().logs_size(), 1);
  EXPECT_EQ(received[1].message.investor_log().logs(0).log(), "登录成功");
}

// Covers the two ways a query can fail at once. The result -3 means too many requests in a second
// and is tried again two ticks later; -1 means the connection is gone and is not repeated, since
// the next login asks again anyway.
TEST_F(CoreOrderTest, FlowControlledQueriesComeBackTwoTicksLaterAndNetworkFailuresDoNot) {
  front_->SetLimits({1, 0, 0});
  zov::testing::LogCapture log;
  // The start-up chain ends with the investor query.
  ASSERT_TRUE(
      TickUntil([&] { return log.Contains("请求成功, 查询投资者信息") && core_->DeferredQueries() == 0; }));
  // This has to be a real pause: the API counts its requests in real seconds, and ticks of the
  // core's clock do not move that count.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the API's second window is clear
  const size_t before = log.Count("正在查询交易账户");
  auto s = session_;
  // Both queries leave in one task and so within one second. The first is accepted, the second
  // gets -3 and is queued for later.
  core_->Post([s] {
    s->QryTradingAccount(false);
    s->QryTradingAccount(false);
  });
  core_->Drain();
  EXPECT_TRUE(log.Contains("[error] ReqQryTradingAccount->-3"));
  EXPECT_TRUE(log.Contains("[warning] ReqQryTradingAccount->-3，CTP 流控（每秒请求超限），稍后重试"));
  core_->Tick();
  core_->Drain();
  // Two lines so far, one for each attempt, the refused one included. The first tick adds none;
  // the second runs the queued query and makes it three.
  EXPECT_EQ(log.Count("正在查询交易账户") - before, 2u);
  core_->Tick();
  core_->Drain();
  EXPECT_EQ(log.Count("正在查询交易账户") - before, 3u);

  front_->Stop();
  ASSERT_TRUE(TickUntil([&] { return log.Contains("连接断开"); }));
  // Other queries may already be waiting, so the size is noted and compared afterwards, not
  // expected to be 0.
  const size_t queued = core_->DeferredQueries();
  core_->Post([s] { s->QryTradingAccount(false); });
  core_->Drain();
  EXPECT_TRUE(log.Contains("ReqQryTradingAccount->-1"));
  // The retry notice follows a comma right after the code. Its absence shows that the -1 was
  // logged as an error without a promise to try again.
  EXPECT_FALSE(log.Contains("ReqQryTradingAccount->-1，"));
  EXPECT_EQ(core_->DeferredQueries(), queued);
}

// Feeds trade returns to the core directly, because the front caps a fill at the order's size and
// could not produce the excess or the repeat that the test needs.
TEST_F(CoreOrderTest, TradesAreBookedOnceAndClippedToTheOrder) {
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  Create(6, 1, "IF2601", 'B', 'O', 4788, 5);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("6.1")->exchange_key.empty(); }));
  // The front's copy of the order supplies the ids that a trade return is matched by: exchange,
  // trader, local id and reference.
  const auto placed = front_->Orders("100001").at(0);
  // Builds a trade return for the placed order, with '0' for buy and '0' for open. The return is a
  // new object each time, so a repeat can be recognised by its ids alone.
  auto trade = [&](const char* id, int volume) {
    auto t = std::make_shared<CThostFtdcTradeField>();
    std::strcpy(t->ExchangeID, placed.ExchangeID);
    std::strcpy(t->TraderID, placed.TraderID);
    std::strcpy(t->OrderLocalID, placed.OrderLocalID);
    std::strcpy(t->OrderRef, placed.OrderRef);
    std::strcpy(t->TradeID, id);
    std::strcpy(t->InstrumentID, "IF2601");
    std::strcpy(t->TradingDay, "20261217");
    t->Direction = '0';
    t->OffsetFlag = '0';
    t->Price = 4790;
    t->Volume = volume;
    core_->PostRtnTrade(t);
    core_->Drain();
  };
  zov::testing::LogCapture log;
  router_->Clear();
  trade("      91", 3);
  // 3 + 4 makes 7 on an order for 5. The log names the 7, the book stops at 5 and the order is
  // complete.
  trade("      92", 4);
  EXPECT_TRUE(log.Contains(
      "[成交通知] 累计成交量超过委托量，已截断: order_id=1 qty=5 trade_qty=7 TradeID=CFFEX.20261217.92"));
  auto order = core_->FindOrder("6.1");
  EXPECT_EQ(order->trade_qty, 5);
  EXPECT_EQ(order->volume_traded, 5);
  EXPECT_EQ(order->order_status, 3);
  // Trades are known by exchange, trading day and trimmed id, so "92" and "      92" are both
  // CFFEX.20261217.92. The repeat changes nothing and sends nothing, which leaves two pushes.
  trade("92", 4);  // the same fill again, blanks aside
  EXPECT_TRUE(log.Contains("[成交通知] 重复 TradeID 忽略: CFFEX.20261217.92"));
  EXPECT_EQ(Pushes().size(), 2u);
}

// The core writes its results into the detail records it is given, so the test keeps its pointers
// and reads the fields afterwards. An average close price goes into SettlementPrice, a commission
// into ExchMargin.
TEST_F(CoreOrderTest, ClosedDetailsTakeTheAverageClosePriceAndGuardZeroes) {
  auto instrument = std::make_shared<CThostFtdcInstrumentField>();
  std::strcpy(instrument->InstrumentID, "cu2601");
  instrument->VolumeMultiple = 10;
  // A copy that differs in its id and in a multiplier of 0, which would otherwise end up as a
  // divisor.
  auto zero = std::make_shared<CThostFtdcInstrumentField>(*instrument);
  std::strcpy(zero->InstrumentID, "zz2601");
  zero->VolumeMultiple = 0;
  auto detail = [](const char* id, double amount, int closed) {
    auto d = std::make_shared<CThostFtdcInvestorPositionDetailField>();
    std::strcpy(d->InstrumentID, id);
    d->CloseAmount = amount;
    d->CloseVolume = closed;
    return d;
  };
  auto closed = detail("cu2601", 20400, 2), guarded = detail("zz2601", 20400, 2),
       none = detail("cu2601", 20400, 0);
  auto part = detail("cu2601", 20400, 2);  // half closed, opened yesterday: commission on what it closed at
  // Two lots are still open and two are closed. The open date lies before the trading day, so the
  // plain close rates apply; the close-today rates are left at 0 and would give no commission.
  part->Volume = 2;
  std::strcpy(part->OpenDate, "20261216");
  std::strcpy(part->TradingDay, "20261217");
  auto rate = std::make_shared<CThostFtdcInstrumentCommissionRateField>();
  std::strcpy(rate->InstrumentID, "cu2601");
  rate->CloseRatioByMoney = 0.001;
  rate->CloseRatioByVolume = 1;
  // The rates and contracts go in before the details, since the rebuild looks them up. The lambda
  // refers to the test's locals, so Drain must return before they are read or go away.
  core_->Post([&] {
    core_->StoreCommissionRates({rate});
    core_->StoreInstruments({instrument, zero});
    core_->RebuildPositionBook({closed, guarded, none, part});
  });
  core_->Drain();
  // 20400 × 0.001 is 20.4 by money, plus 2 closed lots × 1 by volume: 22.4.
  EXPECT_DOUBLE_EQ(part->ExchMargin, 20400 * 0.001 + 2);
  // 20400 / 2 lots / multiplier 10 is 1020. With no closed lots or a multiplier of 0 the price
  // stays 0 and nothing is divided.
  EXPECT_EQ(closed->SettlementPrice, 1020);
  EXPECT_EQ(guarded->SettlementPrice, 0);
  EXPECT_EQ(none->SettlementPrice, 0);
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

// Two restarts on one journal. After the first, the resting order is still known and can be
// filled; after the second, the front repeats the day's returns and the quantity must stay at 3,
// not become 6.
TEST_F(CoreOrderTest, ARestartedGatewayKnowsTheDaysOrdersFillsAndIds) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart. The folder is removed first, as an earlier process
  // with the same id may have left one behind.
  const fs::path dir = fs::temp_directory_path() / ("ctp_journal_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto db = CtpLocalDatabase();
  ASSERT_TRUE(db->Open(dir / "futuresgw-7.db"));
  auto journal = MakeSqliteOrderJournal(db);
  Restart(journal);
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  Create(9, 1, "rb2601", 'B', 'O', 3600, 3);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("9.1")->exchange_key.empty(); }));
  // The key of the first login. It is used again after the restart, when new orders get keys with
  // another session id.
  const std::string first_key = core_->FindOrder("9.1")->ctp_key;

  Restart(journal);  // the order rests meanwhile
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  router_->Clear();
  Create(9, 1, "rb2601", 'B', 'O', 3600, 3);
  // The new core has not seen this request itself; it refuses it because the journal recorded 9.1.
  EXPECT_EQ(Replies().at(0), std::make_pair(8, std::string("订单编号出现重复")));
  ASSERT_TRUE(front_->Fill(front_->Orders("100001").at(0).OrderSysID, 3, 3600));
  ASSERT_TRUE(TickUntil([&] {
    for (auto& p : Pushes()) {
      if (p.order_id() == 1 && p.trade_qty() == 3 && p.order_status() == 3) return true;
    }
    return false;
  }));
  // The old key still finds the order, which is how returns that carry the former session's id
  // reach it.
  EXPECT_EQ(core_->FindOrder(first_key)->order_id, 1);

  zov::testing::LogCapture log;
  Restart(journal);  // the day's returns come again; the fill is not booked twice
  ASSERT_TRUE(TickUntil([&] { return Ready() && log.Contains("[成交通知] 重复 TradeID 忽略"); }));
  EXPECT_EQ(core_->FindOrder("9.1")->trade_qty, 3);
  db->Close();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

// The order is placed in one session and filled in the next. The fill must find the order by its
// old ids and count once, although the new login may deliver the order's state again.
TEST_F(CoreOrderTest, AFrontDroppedBetweenInsertAndFillCountsTheFillOnce) {
  zov::testing::LogCapture log;
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  Create(2, 1, "IF2601", 'B', 'O', 4788, 2);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("2.1")->exchange_key.empty(); }));
  // Kept to recognise the new login: the condition below waits for the disconnect line and for a
  // session id other than this one.
  const int first_session = session_->SessionId();
  front_->DropConnections();
  ASSERT_TRUE(TickUntil(
      [&] { return log.Contains("错误原因: 网络读失败") && session_->SessionId() != first_session; }));
  router_->Clear();
  ASSERT_TRUE(front_->Fill(front_->Orders("100001").at(0).OrderSysID, 2, 4790));
  ASSERT_TRUE(TickUntil([&] { return core_->FindOrder("2.1")->order_status == 3; }));
  Create(2, 2, "IF2601", 'B', 'O', 4788, 1);  // a new reference after the new login
  ASSERT_TRUE(
      TickUntil([&] { return core_->FindOrder("2.2") && !core_->FindOrder("2.2")->exchange_key.empty(); }));
  EXPECT_EQ(core_->FindOrder("2.1")->trade_qty, 2);
  // No two orders at the front may share front, session and reference. insert reports false in
  // second for a repeat.
  std::set<std::string> refs;
  for (const auto& o : front_->Orders("100001")) {
    EXPECT_TRUE(refs.insert(fmt::format("{}.{}.{}", o.FrontID, o.SessionID, o.OrderRef)).second);
  }
  // Adds 1 for each push that shows the order completely filled. The order report and the trade
  // report may both cause one, so at least one is asked for, not exactly one.
  int fill_pushes = 0;
  for (const auto& p : Pushes())
    fill_pushes += p.order_id() == 1 && p.trade_qty() == 2 && p.order_status() == 3;
  EXPECT_GE(fill_pushes, 1);
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

// Follows one quote through the core: it updates the stored quote, revalues the positions held in
// that contract, and publishes one profit event and one price event.
TEST(QuotePushTest, APushMakesTheQuoteAndPricesTheHeldDetails) {
  // The bus queues its events and calls the handlers from Pump, here on the test's thread, so the
  // vectors need no lock. It is declared before the core, which keeps a pointer to it.
  tolmarx::event_bus::QueuedEventBus bus;
  std::vector<stFlushPositionDetailPL> flushes;
  std::vector<stUpdateSymbolPrice> prices;
  auto s1 = bus.Subscribe<stFlushPositionDetailPL>([&](const auto& f) { flushes.push_back(f); });
  auto s2 = bus.Subscribe<stUpdateSymbolPrice>([&](const auto& p) { prices.push_back(p); });
  CoreOptions options;
  options.run_timer = false;
  auto core = std::make_shared<CStrategyCenter>(&bus, options);
  core->Start({});
  auto instrument = std::make_shared<CThostFtdcInstrumentField>();
  std::strcpy(instrument->InstrumentID, "rb2601");
  instrument->VolumeMultiple = 10;
  instrument->PriceTick = 1;
  auto detail = [](char direction) {
    auto d = std::make_shared<CThostFtdcInvestorPositionDetailField>();
    std::strcpy(d->InstrumentID, "rb2601");
    // Padded with blanks on purpose; the flush event must carry the trimmed id.
    std::strcpy(d->TradeID, "        7");
    d->Direction = direction;
    d->Volume = 2;
    d->OpenPrice = 4000;
    return d;
  };
  auto long_one = detail('0'), short_one = detail('1');
  core->Post([&] {
    core->StoreInstruments({instrument});
    core->RebuildPositionBook({long_one, short_one});
  });
  core->SelectSymbol("rb2601");
  datafeed::DepthMarketPush push;
  push.set_symbol("rb2601");
  push.set_lastprice(4012);
  push.add_bidprice(4011);
  core->OnDepthMarketPush(push);
  // The core has to finish first, as its work is what queues the events that Pump then delivers.
  core->Drain();
  bus.Pump();
  // (4012 − 4000) × 2 lots × multiplier 10 is 240, and the short side has the opposite sign.
  EXPECT_EQ(long_one->PositionProfitByTrade, 240);
  EXPECT_EQ(short_one->PositionProfitByTrade, -240);
  // One event covers both details of the contract, so a price change leads to one flush and not to
  // one for each position.
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].trade_ids, (std::vector<std::string>{"7", "7"}));
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_EQ(prices[0].last_price, 4012);
  EXPECT_EQ(prices[0].upper_limit, 0);  // limits only come from CTP's query
  EXPECT_EQ(core->GetDepthMarketQuote("rb2601")->BidPrice1, 4011);
  core->Stop();
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

// The centre holds its clients and they hold the centre, so dropping the outside pointers would
// leave the ring alive. Stop has to break it; the weak pointer shows whether it did.
TEST(CoreStopTest, AStoppedCentreIsFreedWithTheClientsThatHoldIt) {
  auto core = MakeCore(ExchangeSeconds(2026, 12, 19, 12, 0, 0));
  core->Start({});
  auto router = std::make_shared<CInvestorClient>(core);
  auto quotes = std::make_shared<CMarketDataClient>(core);
  core->SetInvestorClient(router);
  core->SetMarketDataClient(quotes);
  core->Stop();
  const std::weak_ptr<CStrategyCenter> watched = core;
  core.reset();
  router.reset();
  quotes.reset();
  EXPECT_TRUE(watched.expired()) << "the centre and its clients hold each other";
}

// A session task holding the centre may be the last holder once the owner let
// go without Stop: the centre is freed on its own worker, which never joins
// itself, stops after that task and is joined by the next centre's start.
TEST(CoreStopTest, ACentreFreedByATaskOnItsOwnWorkerStopsThatWorker) {
  // The first task owns the centre and waits until the test has dropped its own pointer, so the
  // last reference goes on the worker itself. That destructor cannot join the thread it runs on,
  // and it must keep the second task from running.
  auto core = MakeCore(ExchangeSeconds(2026, 12, 19, 12, 0, 0));
  core->Start({});
  const std::weak_ptr<CStrategyCenter> watched = core;
  std::promise<void> owner_gone;
  // Shared because the lambda has to be copyable to be stored as a task, and a plain future cannot
  // be copied.
  auto gone = owner_gone.get_future().share();
  std::atomic<bool> later_task_ran{false};
  core->Post([held = core, gone] { gone.wait(); });
  // Queued behind the freeing task. It touches only the flag, so the test can notice it running
  // without using the freed centre.
  core->Post([&later_task_ran] { later_task_ran = true; });
  // The order matters: the pointer is dropped first and the task released after that, or the test
  // could be the last holder and the centre would be freed here.
  core.reset();
  owner_gone.set_value();
  // Up to 500 × 10 ms, about 5 seconds, since the moment the worker frees the centre is not under
  // the test's control.
  for (int i = 0; i < 500 && !watched.expired(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(watched.expired());
  auto next = MakeCore(ExchangeSeconds(2026, 12, 19, 12, 0, 0));
  next->Start({});  // joins the freed centre's worker
  next->Drain();
  next->Stop();
  // Checked after the next centre's start has joined the old worker. From then on the flag cannot
  // change, so false is a final answer.
  EXPECT_FALSE(later_task_ran) << "a task behind the freeing one ran on a freed centre";
}

// Contracts that are not futures, or that expired before the given day, come back as null. One
// that expires on the day itself is still kept, and so is one without an expiry date.
TEST(DataCenterInstrumentTest, OnlyLiveFuturesAreTakenAndNamesCutOnWholeCharacters) {
  struct Case {
    // The number is a character code: 49 is '1', futures, and 50 is '2', options. 0 means not
    // given and is taken as futures. Dates may come with slashes, dashes or neither and are
    // compared in one form.
    int product_class;
    const char* expire;
    bool kept;
  } cases[] = {{0, "", true},
               {49, "20261217", true},
               {50, "", false},
               {0, "2025/12/31", false},
               {0, "2027-01-15", true}};
  for (const auto& c : cases) {
    datacenter::Instrument in;
    in.set_instrument_id("rb2701");
    in.set_product_class(c.product_class);
    in.set_expire_date(c.expire);
    in.set_instrument_name("螺纹钢主力合约二零二七年一月交割");  // 15 characters: 30 GBK bytes
    in.set_multiple(10);
    auto r = InstrumentFromDataCenter(in, "20261217");
    EXPECT_EQ(r != nullptr, c.kept) << c.product_class << " " << c.expire;
    // A contract that was left out is null, so there are no fields to check.
    if (!r) continue;
    // CTP's name field holds 20 bytes and a terminator. In GBK that is ten characters of two bytes
    // each, with none cut in half.
    EXPECT_EQ(std::strlen(r->InstrumentName), 20u);
    EXPECT_EQ(r->ProductClass, '1');
    EXPECT_EQ(r->VolumeMultiple, 10);
  }
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

TEST(SessionSettingsTest, LongValuesAreRefusedAndFlowFoldersComeOnlyFromPlainNames) {
  // A null centre is enough here, as checking the settings and the account name does not need one.
  auto session = std::make_shared<CtpTradeSpiImpl>(nullptr);
  std::string error;
  // 16 characters fill the authentication code's field exactly and are accepted; 17 are refused
  // with a text that names the field and its limit. The value is refused and not shortened, since
  // a cut code would fail later at the login with a less clear reason.
  EXPECT_TRUE(
      session->SetLoginInfo("9999", "100001", "pw", "ctp-varnel", "app", "1234567890123456", "", &error));
  EXPECT_FALSE(
      session->SetLoginInfo("9999", "100001", "pw", "ctp-varnel", "app", "12345678901234567", "", &error));
  EXPECT_EQ(error, "授权码 超过 CTP 字段长度 16");
  EXPECT_FALSE(session->SetLoginInfo("99999999999", "100001", "pw", "", "", "", "", &error));
  struct Case {
    // An account name is used as part of a path, so it has to be a single plain name: separators,
    // blanks, ".." and an empty name are refused, as is one of 16 characters.
    const char* account;
    bool plain;
  } cases[] = {{"100001", true},  {"ab_12.x", true}, {"", false},    {"..", false},
               {"../etc", false}, {"a/b", false},    {"a b", false}, {"1234567890123456", false}};
  for (const auto& c : cases) EXPECT_EQ(CtpTradeSpiImpl::IsPlainAccountName(c.account), c.plain) << c.account;
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

// A gateway started again on the same journal: what it had in flight against what the broker holds.
class CoreRecoveryTest : public CoreOrderTest {
 protected:
  // The base fixture starts without a journal, so the gateway is restarted at once on a real one.
  // Each test then begins logged in, with contracts loaded and its orders written down.
  void SetUp() override {
    CoreOrderTest::SetUp();
    ASSERT_TRUE(db_->Open(dir_.File("futuresgw-7.db")));
    journal_ = MakeSqliteOrderJournal(db_);
    Restart(journal_);
    ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  }
  void TearDown() override {
    // The core is stopped before the database closes, because it writes to the journal while it
    // runs.
    CoreOrderTest::TearDown();
    db_->Close();
  }
  // Looks for a push since the last Clear. Statuses used here are 1 resting, 2 partly filled, 3
  // filled, 5 cancelled and 6 failed. A negative quantity means that the filled amount does not
  // matter.
  bool Pushed(int order_id, int status, int trade_qty = -1) {
    for (auto& p : Pushes()) {
      if (p.order_id() == order_id && p.order_status() == status &&
          (trade_qty < 0 || p.trade_qty() == trade_qty))
        return true;
    }
    return false;
  }
  // Compares the reference alone, as a number, and returns the first match, or an empty string if
  // there is none. The references in a test must therefore not repeat across its logins.
  std::string SysIdOf(int order_ref) {
    for (const auto& o : front_->Orders("100001")) {
      if (std::atoi(o.OrderRef) == order_ref) return o.OrderSysID;
    }
    return {};
  }

  zov::testing::TempDir dir_{"ctp_recovery"};
  // The database is one shared object for the whole process, which is why TearDown closes it
  // before another test opens its own file.
  std::shared_ptr<CLocalDatabase> db_ = CtpLocalDatabase();
  std::shared_ptr<IOrderJournal> journal_;
};

// Two orders rest at the front during a restart. The new core must take both over from the
// journal, so that a cancel works on one and a fill is booked on the other.
TEST_F(CoreRecoveryTest, ARestingOrderKeptByTheBrokerIsCancelledAndFilledAfterARestart) {
  Create(9, 1, "rb2601", 'B', 'O', 3500, 1);
  Create(9, 2, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("9.2")->exchange_key.empty(); }));
  // Read before the restart, while the book that assigned them is still there; they find the
  // orders at the front later.
  const int ref1 = core_->FindOrder("9.1")->order_ref, ref2 = core_->FindOrder("9.2")->order_ref;

  zov::testing::LogCapture log;
  Restart(journal_);
  ASSERT_TRUE(TickUntil([&] { return Ready() && log.Contains("[恢复] 对账完成"); }));
  EXPECT_TRUE(log.Contains("[恢复] 柜台仍持有订单，继续跟踪: strategy_id=9 order_id=1"));
  // The summary of the pass: 2 orders followed, no fill added, none failed as unsent, none unknown
  // to the broker.
  EXPECT_TRUE(log.Contains("继续跟踪2 补记成交0 未送达失败0 柜台无单0"));
  router_->Clear();
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(9);
  cancel.set_order_id(1);
  cancel.set_symbol("rb2601");
  core_->OnCancelOrderReq({}, cancel);
  ASSERT_TRUE(TickUntil([&] { return Pushed(1, 5); }));
  ASSERT_TRUE(front_->Fill(SysIdOf(ref2), 1, 3500));
  ASSERT_TRUE(TickUntil([&] { return Pushed(2, 3, 1); }));
  // Either line would mean that the cancel or the fill did not find its order, even if the pushes
  // happened to look right.
  EXPECT_FALSE(log.Contains("该订单不存在"));
  EXPECT_FALSE(log.Contains("成交回报未匹配本地策略订单"));
  EXPECT_EQ(SysIdOf(ref1).empty(), false);
}

// The front still holds the orders but the journal is empty, so the strategy and order ids have to
// come from the tag each order carries at the front. Afterwards the orders must behave like known
// ones: no duplicates, a working cancel, fills booked once.
TEST_F(CoreRecoveryTest, AFreshJournalFindsTheFrontsOrdersByTheirTagsAndBooksTheirFills) {
  Create(5001, 21, "rb2601", 'B', 'O', 3500, 2);
  Create(5001, 22, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("5001.22")->exchange_key.empty(); }));
  const int ref21 = core_->FindOrder("5001.21")->order_ref, ref22 = core_->FindOrder("5001.22")->order_ref;
  // The steps of Restart are done by hand, because the fill and the change of database have to
  // happen between stop and start.
  core_->Stop();
  session_->Disconnect();
  ASSERT_TRUE(front_->Fill(SysIdOf(ref21), 1, 3500));  // while the gateway is down

  // The journal lost (the operator moved the damaged file aside): a new one, empty.
  db_->Close();
  ASSERT_TRUE(db_->Open(dir_.File("futuresgw-7-new.db")));
  journal_ = MakeSqliteOrderJournal(db_);
  zov::testing::LogCapture log;
  router_->Clear();
  StartCore(journal_);
  ASSERT_TRUE(TickUntil([&] { return Ready() && log.Contains("[恢复] 对账完成"); }));
  EXPECT_TRUE(log.Contains("按报单标记找回: strategy_id=5001 order_id=21"));
  const auto found = core_->FindOrder("5001.21");
  // -1 if the order was not found, so the check fails with a value and does not read through a
  // null pointer.
  EXPECT_EQ(found ? found->trade_qty : -1, 1);
  EXPECT_TRUE(Pushed(21, 2, 1));
  EXPECT_TRUE(Pushed(22, 1));

  // The centre sends again what it never heard of: the front's order stands, no second one.
  router_->Clear();
  // The order id is known again from the front's tag, so the resend is a duplicate and the front's
  // count stays at 2.
  Create(5001, 22, "rb2601", 'B', 'O', 3500, 1);
  EXPECT_EQ(Replies(), (std::vector<std::pair<int, std::string>>{{8, "订单编号出现重复"}}));
  EXPECT_EQ(front_->Orders("100001").size(), 2u);
  // Its cancel reaches the front's order, the other's last fill is booked.
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(5001);
  cancel.set_order_id(22);
  cancel.set_symbol("rb2601");
  core_->OnCancelOrderReq({}, cancel);
  EXPECT_TRUE(TickUntil([&] { return Pushed(22, 5); }, 10));
  ASSERT_TRUE(front_->Fill(SysIdOf(ref21), 1, 3500));
  // One lot was filled while the gateway was down and one now: 2 of 2, so the status is 3.
  EXPECT_TRUE(TickUntil([&] { return Pushed(21, 3, 2); }, 10));
  EXPECT_FALSE(log.Contains("该订单不存在"));
  EXPECT_FALSE(log.Contains("置为失败"));
  EXPECT_FALSE(SysIdOf(ref22).empty());
  ASSERT_NE(found, nullptr);
  // The new journal holds them now: a plain restart keeps following both.
  Restart(journal_);
  ASSERT_TRUE(TickUntil([&] { return Ready() && log.Contains("[成交通知] 重复 TradeID 忽略"); }));
  // Still 2 after the front has sent the day's trades again, which shows that the new journal
  // holds their keys.
  EXPECT_EQ(core_->FindOrder("5001.21")->trade_qty, 2);
  EXPECT_EQ(core_->FindOrder("5001.22")->order_status, 5);
}

// The order channel's login makes the trading centre send again every order it never heard
// answered; with a fresh journal only the pass over the front's orders knows which of them the
// front already holds, so the login waits for that pass even when the contracts came first.
TEST_F(CoreRecoveryTest, TheOrderChannelWaitsForThePassOverTheFrontsOrders) {
  // Each case removes one thing that might delay the login by chance: in the first the contracts
  // are there early, in the second the order query fails once and has to be asked again.
  struct Case {
    const char* name;
    int strategy;
    bool order_query_fails;
  };
  const Case cases[] = {{"contracts loaded before the front login", 5101, false},
                        {"the first order query refused", 5102, true}};
  int journal_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TickUntil([&] { return Ready(); }));
    Create(c.strategy, 7, "rb2601", 'B', 'O', 3500, 1);
    ASSERT_TRUE(
        TickUntil([&] { return !core_->FindOrder(fmt::format("{}.7", c.strategy))->exchange_key.empty(); }));
    // The number of orders at the front before the restart. It grows with each case, so the check
    // compares with it and not with a fixed number.
    const size_t held = front_->Orders("100001").size();
    core_->Stop();
    session_->Disconnect();
    db_->Close();
    // A new file for each case, so the core starts with no memory of the order just placed.
    ASSERT_TRUE(db_->Open(dir_.File(fmt::format("futuresgw-7-moved-{}.db", ++journal_number))));
    journal_ = MakeSqliteOrderJournal(db_);
    // Set before the new core starts, so that its first query for the day's orders is the one that
    // gets the error.
    if (c.order_query_fails) front_->ScriptError(quorvel::simctp_wire::Msg::kReqQryOrder, 90, "查询繁忙");

    zov::testing::LogCapture log;
    router_->Clear();
    core_ = MakeCore(ExchangeSeconds(2026, 12, 17, 10, 0, 0));
    session_ = std::make_shared<CtpTradeSpiImpl>(core_);
    session_->SetConnection("", address_);
    ASSERT_TRUE(
        session_->SetLoginInfo("9999", "100001", "secret-pw", "ctp-varnel", "app", "secret-auth", ""));
    core_->SetSharedLink(session_);
    core_->SetRouterLink(router_);
    core_->SetKeep7x24(true);
    core_->SetJournal(journal_);
    std::atomic<int> ready{0};
    std::atomic<bool> passed{false}, positions{false};
    // Runs when the core says that it can trade. It notes what was already in the log at that
    // moment, then resends the order at once, the earliest point at which a duplicate could slip
    // through.
    core_->SetReadyCallback([&, strategy = c.strategy] {
      passed = log.Contains("[恢复] 对账完成");
      positions = log.Contains("请求成功, 查询投资者持仓明细");
      ++ready;
      // As the trading centre does at the login: the order it never heard answered, again.
      investor::CreateOrderReq again;
      again.set_strategy_id(strategy);
      again.set_order_id(7);
      again.set_symbol("rb2601");
      again.set_buy_sell('B');
      again.set_open_close('O');
      again.set_price(3500);
      again.set_qty(1);
      again.set_order_type("LMT");
      core_->OnCreateOrderReq({}, again);
    });
    core_->Start({});
    // The data centre's list, there before the front answers.
    auto listed = std::make_shared<CThostFtdcInstrumentField>();
    std::snprintf(listed->InstrumentID, sizeof listed->InstrumentID, "rb2601");
    std::snprintf(listed->ExchangeID, sizeof listed->ExchangeID, "SHFE");
    listed->PriceTick = 1;
    listed->VolumeMultiple = 10;
    // Puts the contract in before the front has answered, so waiting for contracts can no longer
    // hold back the login. The lambda takes copies of both pointers and does not depend on the
    // test's locals.
    core_->Post([core = core_, listed] { core->StoreInstruments({listed}); });
    core_->Drain();
    ASSERT_TRUE(TickUntil([&] { return ready.load() > 0 && !Replies().empty(); }));
    EXPECT_TRUE(passed.load()) << "logged in to the order channel before the pass";
    EXPECT_TRUE(positions.load()) << "logged in before the front told the positions closes are sent by";
    EXPECT_EQ(Replies().at(0), std::make_pair(8, std::string("订单编号出现重复")));
    // Had the channel opened before the pass, the core would not have known the order and would
    // have placed it a second time.
    EXPECT_EQ(front_->Orders("100001").size(), held) << "the resent order went to the front twice";
    if (c.order_query_fails) {
      EXPECT_TRUE(log.Contains("[恢复] 当日委托查询失败"));
    }
    EXPECT_EQ(ready.load(), 1);
  }
}

// After the front is logged in to again (a reconnect, a front started again) the book may hold
// orders the front no longer has: an order-channel login before the pass over the new login's
// orders tells nothing, and the book is told once that pass is done.
TEST_F(CoreRecoveryTest, AfterAFrontLoginTheBookIsToldOnlyOnceThePassIsDone) {
  Create(9, 1, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("9.1")->exchange_key.empty(); }));
  router_->Clear();
  // Tells the core of a new front login without dropping the connection, which keeps the moment
  // before the pass under the test's control.
  core_->Post([core = core_] { core->OnSessionLogin(20261217); });
  investor::UserLoginRsp logged_in;
  logged_in.set_investor_id(7);
  core_->OnUserLoginRsp({}, logged_in);
  core_->Drain();
  EXPECT_TRUE(Pushes().empty()) << "the book was told before the pass over the front's orders";
  // Runs the pass with no orders and no trades. The order is then told as resting, status 1: one
  // answer that lacks it is not enough to fail it.
  core_->Post([core = core_] { core->ReconcileWithBroker({}, {}); });
  core_->Drain();
  EXPECT_TRUE(Pushed(1, 1));
}

// Covers two things a stopped gateway can leave: an order that was filled meanwhile, and one that
// was written down but never sent. The first must end as filled with 2 lots, the second as failed,
// and both must stay so after another restart.
TEST_F(CoreRecoveryTest, AFillMadeWhileDownIsBookedOnceAndAnOrderThatNeverLeftFails) {
  Create(5, 1, "rb2601", 'B', 'O', 3500, 2);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("5.1")->exchange_key.empty(); }));
  const int ref = core_->FindOrder("5.1")->order_ref;
  // Killed after writing the next order down and before sending it.
  stStrategyOrder unsent = *core_->FindOrder("5.1");
  unsent.order_id = 2;
  unsent.order_ref = ref + 1;
  unsent.ctp_key = fmt::format("{}.{}.{}", unsent.front_id, unsent.session_id, unsent.order_ref);
  unsent.exchange_key.clear();
  unsent.order_status = 0;
  // Goes straight into the journal, so neither the running core nor the front knows of this order.
  ASSERT_TRUE(journal_->SaveOrder(session_->TradingDay(), unsent));
  core_->Stop();
  session_->Disconnect();
  ASSERT_TRUE(front_->Fill(SysIdOf(ref), 2, 3500));  // while the gateway is down

  zov::testing::LogCapture log;
  router_->Clear();
  StartCore(journal_);
  ASSERT_TRUE(TickUntil([&] { return Ready() && log.Contains("[恢复] 对账完成"); }));
  EXPECT_EQ(core_->FindOrder("5.1")->trade_qty, 2);
  EXPECT_TRUE(Pushed(1, 3, 2));
  // The first pass only puts the order up for another look, since it might still be on its way. It
  // fails when the second answer lacks it as well.
  EXPECT_TRUE(log.Contains("[恢复] 柜台暂无此报单，稍后复查: strategy_id=5 order_id=2"));
  ASSERT_TRUE(TickUntil([&] { return Pushed(2, 6); }));  // the broker's second answer lacks it too
  EXPECT_EQ(core_->FindOrder("5.2")->status_msg, "报单未送达柜台（网关重启前未发出），已置为失败");
  EXPECT_TRUE(log.Contains("[恢复] 报单未送达柜台，置为失败: strategy_id=5 order_id=2"));
  EXPECT_TRUE(log.Contains("未送达失败1"));

  Restart(journal_);  // the day's fill comes again and is not booked twice; the failure stands
  ASSERT_TRUE(TickUntil([&] { return Ready() && log.Contains("[成交通知] 重复 TradeID 忽略"); }));
  EXPECT_EQ(core_->FindOrder("5.1")->trade_qty, 2);
  EXPECT_EQ(core_->FindOrder("5.2")->order_status, 6);
}

TEST_F(CoreRecoveryTest, AnOrderTheFrontTakesAfterTheLoginQueriesIsFollowedNotFailed) {
  // The next order is on the wire when the gateway dies; the front works through it only after
  // the restarted gateway's first pass, or between its order and trade answers (the order's
  // return then comes before the pass, which the order answer does not name it in).
  struct Case {
    const char* name;
    int strategy;
    bool before_pass;
  };
  const Case cases[] = {{"after the first pass", 6, false}, {"between the order and trade answers", 8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TickUntil([&] { return Ready(); }));
    const std::string first = fmt::format("{}.1", c.strategy), second = fmt::format("{}.2", c.strategy);
    const std::string named = fmt::format("strategy_id={} order_id=2", c.strategy);
    Create(c.strategy, 1, "rb2601", 'B', 'O', 3500, 1);
    ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder(first)->exchange_key.empty(); }));
    const auto inserts = [&] {
      return front_->ReceivedAs<CThostFtdcInputOrderField>(quorvel::simctp_wire::Msg::kReqOrderInsert).size();
    };
    const size_t before = inserts();
    // From here on the front receives orders but does not work on them, so an order can have left
    // the gateway and still be absent from the answers to its queries.
    front_->HoldInserts(true);
    Create(c.strategy, 2, "rb2601", 'B', 'O', 3500, 1);
    // Waits until the request has arrived. Stopping the gateway earlier could lose it, and that is
    // a different case.
    ASSERT_TRUE(TickUntil([&] { return inserts() == before + 1; }));
    const int ref2 = core_->FindOrder(second)->order_ref;

    zov::testing::LogCapture log;
    router_->Clear();
    Restart(journal_);
    if (c.before_pass) {
      ASSERT_TRUE(TickUntil([&] { return log.Contains("请求成功, 查询当日委托"); }));
      front_->HoldInserts(false);
      // No tick: the trade query waits while the order's return comes in.
      for (int i = 0; i < 200 && core_->FindOrder(second)->order_status != 1; ++i) {
        // Drains without ticking for up to 200 × 10 ms. The next query leaves on a tick, so the
        // order's return comes in between the two answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        core_->Drain();
      }
      ASSERT_EQ(core_->FindOrder(second)->order_status, 1);
      // Proves that the intended order of events took place: the return is in and the trade answer
      // is not.
      ASSERT_FALSE(log.Contains("请求成功, 查询当日成交"));
    }
    ASSERT_TRUE(TickUntil([&] { return log.Contains("[恢复] 对账完成"); }));
    EXPECT_FALSE(Pushed(2, 6)) << "failed while the broker still had it";
    // Expected in both cases. The order answer was taken before the front worked on the order, so
    // it does not name it, even if its return has come in since.
    EXPECT_TRUE(log.Contains("[恢复] 柜台暂无此报单，稍后复查: " + named));
    front_->HoldInserts(false);
    ASSERT_TRUE(TickUntil([&] { return log.Contains("[恢复] 柜台仍持有订单，继续跟踪: " + named); }));
    ASSERT_TRUE(front_->Fill(SysIdOf(ref2), 1, 3500));
    ASSERT_TRUE(TickUntil([&] { return Pushed(2, 3, 1); }));
    EXPECT_FALSE(Pushed(2, 6));
    EXPECT_FALSE(log.Contains("置为失败: " + named));
  }
}

// Two orders are held when the gateway restarts. The front takes one between the first and the
// second pass, which shows that it is still working through the old connection, so the other must
// be looked at again and not failed.
TEST_F(CoreRecoveryTest, OrdersADeadConnectionLeftAreAwaitedWhileTheFrontStillWorksThroughThem) {
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  Create(11, 1, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("11.1")->exchange_key.empty(); }));
  const auto inserts = [&] {
    return front_->ReceivedAs<CThostFtdcInputOrderField>(quorvel::simctp_wire::Msg::kReqOrderInsert).size();
  };
  const size_t before = inserts();
  front_->HoldInserts(true);
  Create(11, 2, "rb2601", 'B', 'O', 3500, 1);
  Create(11, 3, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(TickUntil([&] { return inserts() == before + 2; }));
  const int ref3 = core_->FindOrder("11.3")->order_ref;

  zov::testing::LogCapture log;
  router_->Clear();
  Restart(journal_);
  ASSERT_TRUE(TickUntil([&] { return log.Count("[恢复] 对账完成") == 1; }));
  EXPECT_TRUE(log.Contains("待复查2"));
  // Order 2 is taken and order 3 stays held. The second pass therefore finds one of the two, and
  // that is what keeps the other from being given up.
  front_->ReleaseHeldInserts(1);  // the front takes the dead connection's orders one by one
  ASSERT_TRUE(TickUntil([&] { return log.Count("[恢复] 对账完成") == 2; }));
  EXPECT_TRUE(log.Contains("[恢复] 柜台仍在处理旧连接的报单，再次复查: strategy_id=11 order_id=3"));
  EXPECT_FALSE(Pushed(3, 6)) << "failed while the front was still taking its connection's orders";
  front_->HoldInserts(false);
  ASSERT_TRUE(
      TickUntil([&] { return log.Contains("[恢复] 柜台仍持有订单，继续跟踪: strategy_id=11 order_id=3"); }));
  ASSERT_TRUE(front_->Fill(SysIdOf(ref3), 1, 3500));
  ASSERT_TRUE(TickUntil([&] { return Pushed(3, 3, 1); }));
  EXPECT_FALSE(Pushed(3, 6));
  EXPECT_FALSE(Pushed(2, 6));
}

// The centre has been told that the order failed, so it must not go on working at the broker. When
// it turns up after all, the core cancels it and its status moves from 6 to 5.
TEST_F(CoreRecoveryTest, AnOrderFailedAsUnsentThatTheFrontTakesLaterIsWithdrawn) {
  ASSERT_TRUE(TickUntil([&] { return Ready(); }));
  Create(12, 1, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("12.1")->exchange_key.empty(); }));
  const auto inserts = [&] {
    return front_->ReceivedAs<CThostFtdcInputOrderField>(quorvel::simctp_wire::Msg::kReqOrderInsert).size();
  };
  const size_t before = inserts();
  front_->HoldInserts(true);
  Create(12, 2, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(TickUntil([&] { return inserts() == before + 1; }));

  zov::testing::LogCapture log;
  router_->Clear();
  Restart(journal_);
  ASSERT_TRUE(TickUntil([&] { return Pushed(2, 6); }));  // two answers without it: failed
  front_->HoldInserts(false);                            // taken much later after all
  ASSERT_TRUE(TickUntil(
      [&] { return log.Contains("[恢复] 已置为失败的订单柜台仍收到，撤回: strategy_id=12 order_id=2"); }));
  ASSERT_TRUE(TickUntil([&] { return core_->FindOrder("12.2")->order_status == 5; }));
  const int ref2 = core_->FindOrder("12.2")->order_ref;
  for (const auto& o : front_->Orders("100001")) {
    if (std::atoi(o.OrderRef) == ref2) {
      // '5' is CTP's own status for a cancelled order. It is read at the front, because the book
      // alone would not show an order left alive there.
      EXPECT_EQ(o.OrderStatus, '5') << "left working at the broker";
    }
  }
}

// The journal of a gateway killed while it books a fill: the writes for the trade stop before
// the first of them, or right after it.
class KilledAtTradeJournal final : public IOrderJournal {
 public:
  // Wraps the real journal and passes everything on until the first trade is booked. After that
  // nothing reaches the disk, as if the process had ended there. The flag decides whether that
  // first trade write still lands.
  KilledAtTradeJournal(std::shared_ptr<IOrderJournal> inner, bool first_write_lands)
      : inner_(std::move(inner)), first_write_lands_(first_write_lands) {}
  JournalDay Load() override { return inner_->Load(); }
  bool SaveOrder(int day, const stStrategyOrder& order) override {
    // Lost writes report success, so the core carries on and its memory gets ahead of the disk,
    // which is the state the next start has to repair.
    return dead_ || inner_->SaveOrder(day, order);
  }
  void SaveStrategy(int day, const stStrategyInfo& info) override {
    if (!dead_) inner_->SaveStrategy(day, info);
  }
  void SaveTradeKey(int day, const std::string& key) override {
    if (Dies()) return;
    inner_->SaveTradeKey(day, key);
  }
  bool SaveFill(int day, const stStrategyOrder& order, const std::string& key) override {
    return Dies() || inner_->SaveFill(day, order, key);
  }
  void KeepOnly(int day) override {
    if (!dead_) inner_->KeepOnly(day);
  }
  bool dead() const { return dead_; }

 private:
  // True when this trade write is lost.
  bool Dies() {
    // exchange sets the flag and returns its former value, so only the first trade write gets past
    // this line. With first_write_lands_ true that one is kept and the second is lost; with false
    // the first is lost too.
    if (dead_.exchange(true)) return true;
    return !first_write_lands_;
  }
  std::shared_ptr<IOrderJournal> inner_;
  bool first_write_lands_;
  // Written on the core's thread, read by the test's.
  std::atomic<bool> dead_{false};
};

// A fill is cut off either before anything was written or after the first write. In both cases the
// replayed trade must leave 1 lot in the book: not 0, because its key was stored without the
// quantity, and not 2, because the quantity was stored without the key.
TEST_F(CoreRecoveryTest, AFillWhoseBookingAKillCutShortIsBookedOnceWhenReplayed) {
  struct Case {
    const char* name;
    int strategy;
    bool first_write_lands;
  };
  const Case cases[] = {{"killed before the trade's first write", 3, false},
                        {"killed right after the trade's first write", 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = fmt::format("{}.1", c.strategy);
    Create(c.strategy, 1, "rb2601", 'B', 'O', 3500, 2);
    ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder(key)->exchange_key.empty(); }));
    const int ref = core_->FindOrder(key)->order_ref;
    auto dying = std::make_shared<KilledAtTradeJournal>(journal_, c.first_write_lands);
    Restart(dying);
    ASSERT_TRUE(TickUntil([&] { return Ready(); }));
    ASSERT_TRUE(front_->Fill(SysIdOf(ref), 1, 3500));  // a partial fill: doubling it would show
    // The core in memory has booked the lot, while the disk holds at most the first write for it.
    ASSERT_TRUE(TickUntil([&] { return dying->dead() && core_->FindOrder(key)->trade_qty == 1; }));

    zov::testing::LogCapture log;
    router_->Clear();
    // Starts on the inner journal, which contains just what reached the disk.
    Restart(journal_);  // the day's returns and trades come again
    ASSERT_TRUE(TickUntil([&] { return Ready() && log.Contains("[恢复] 对账完成"); }));
    EXPECT_EQ(core_->FindOrder(key)->trade_qty, 1);
    EXPECT_EQ(core_->FindOrder(key)->order_status, 2);
    EXPECT_TRUE(Pushed(1, 2, 1));
    // Booked twice, the lot would make 2 of 2 and a status of 3.
    EXPECT_FALSE(Pushed(1, 3));
  }
}

// The front numbers its trades from 1 again on a new day, so the key must include the trading day.
// Without it the new fill would be dropped as a repeat of yesterday's.
TEST_F(CoreRecoveryTest, TheNextTradingDaysFillWithYesterdaysTradeIdIsBooked) {
  Create(7, 1, "rb2601", 'B', 'O', 3500, 1);
  Create(7, 2, "rb2601", 'B', 'O', 3500, 1);  // still resting when the day ends
  ASSERT_TRUE(TickUntil([&] { return !core_->FindOrder("7.2")->exchange_key.empty(); }));
  ASSERT_TRUE(front_->Fill(SysIdOf(core_->FindOrder("7.1")->order_ref), 1, 3500));
  ASSERT_TRUE(TickUntil([&] { return core_->FindOrder("7.1")->order_status == 3; }));

  // The gateway keeps running (7×24) into the next trading day: the front drops and logs in again.
  zov::testing::LogCapture log;
  // The day changes before the connections drop, so the login that follows already reports the new
  // one.
  market_->day = 20261218;
  front_->DropConnections();
  ASSERT_TRUE(
      TickUntil([&] { return session_->TradingDay() == 20261218 && log.Contains("[恢复] 对账完成"); }));
  // The order that was still resting belongs to a day that is over, so the new login closes it
  // with status 5 and the centre is told.
  EXPECT_TRUE(Pushed(2, 5));
  EXPECT_TRUE(log.Contains("[恢复] 交易日20261217未完成订单已失效: strategy_id=7 order_id=2"));
  router_->Clear();
  Create(7, 3, "rb2601", 'B', 'O', 3500, 1);
  ASSERT_TRUE(
      TickUntil([&] { return core_->FindOrder("7.3") && !core_->FindOrder("7.3")->exchange_key.empty(); }));
  ASSERT_TRUE(front_->Fill(SysIdOf(core_->FindOrder("7.3")->order_ref), 1, 3510));
  ASSERT_TRUE(TickUntil([&] { return Pushed(3, 3, 1); }));
  EXPECT_TRUE(log.Contains("[成交通知] 报单编号[" + std::to_string(core_->FindOrder("7.3")->order_ref)));
  EXPECT_FALSE(log.Contains("重复 TradeID 忽略"));
  // Checks the premise of the test: the new day has one trade and it has id 1, the same as the day
  // before.
  EXPECT_TRUE(front_->Trades("100001").size() == 1 && std::atoi(front_->Trades("100001")[0].TradeID) == 1)
      << "the same TradeID as the day before";
}

}  // namespace
}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {
namespace {

// A centre close ('C') on SHFE goes as close-today when today's position covers it, else as a
// plain close when yesterday's does; it is refused here when neither does alone.
TEST_F(CoreOrderTest, ACentreCloseOnShfeClosesTodayOrYesterdayAsTheyCoverIt) {
  // One close request and what should become of it: '3' is CTP's close-today, '1' its plain close,
  // and 0 means a refusal with the given text.
  struct Close {
    int qty;
    char offset;  // what CTP receives; 0: refused before sending
    const char* refusal;
  };
  // The position to build and the closes to send against it, in order. With 1 lot from yesterday
  // and 1 from today, closing 2 is refused, as neither part covers it. Closing 1 takes today's
  // lot, and the next 1 then takes yesterday's.
  struct Row {
    const char* name;
    const char* symbol;
    int yesterday, today, resting_close_today;
    std::vector<Close> closes;
  } rows[] = {
      {"today only", "rb2601", 0, 2, 0, {{2, '3', ""}}},
      {"yesterday only", "rb2601", 2, 0, 0, {{2, '1', ""}}},
      {"both, neither alone",
       "rb2601",
       1,
       1,
       0,
       {{2, 0, "平仓量超过持仓量（今仓 1 手，昨仓 1 手），未下单"}}},
      {"today's closed first, then yesterday's", "rb2601", 1, 1, 0, {{1, '3', ""}, {1, '1', ""}}},
      {"a resting close-today claims its part",
       "rb2601",
       0,
       2,
       1,
       {{2, 0, "平仓量超过持仓量（今仓 1 手，昨仓 0 手），未下单"}, {1, '3', ""}}},
      {"CFFEX keeps the plain close", "IF2601", 0, 1, 0, {{1, '1', ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new front and core, so no position is carried over. The fixture's own
    // TearDown at the end belongs to the last SetUp made here.
    TearDown();
    market_->day = 20261217;
    SetUp();
    ASSERT_TRUE(TickUntil([&] { return Ready(); }));
    const double price = std::string(row.symbol) == "rb2601" ? 3650 : 4788;
    int next = 0;
    // Places an order, waits until the exchange has it and fills it completely. It returns false
    // if the order fails or time runs out; back() is the newest order, so no other may be placed
    // in between.
    auto filled = [&](char oc, int qty) {
      const int id = ++next;
      Create(11, id, row.symbol, oc == 'O' ? 'B' : 'S', oc, price, qty);
      const std::string key = fmt::format("11.{}", id);
      if (!TickUntil([&] { return !core_->FindOrder(key)->exchange_key.empty(); }, 10)) return false;
      const auto order = core_->FindOrder(key);
      if (order->order_status == 6) return false;
      return front_->Fill(front_->Orders("100001").back().OrderSysID, qty, price) &&
             TickUntil([&] { return core_->FindOrder(key)->trade_qty == qty; }, 10);
    };
    if (row.yesterday > 0) {
      ASSERT_TRUE(filled('O', row.yesterday));
      // Lots bought before this change count as yesterday's once the new login is through.
      market_->day = 20261218;  // the gateway runs on into the next trading day
      front_->DropConnections();
      ASSERT_TRUE(TickUntil([&] { return session_->TradingDay() == 20261218 && Ready(); }));
    }
    if (row.today > 0) {
      ASSERT_TRUE(filled('O', row.today));
    }
    if (row.resting_close_today > 0) {
      // 'T' asks for close-today outright. The order is left unfilled: of 2 lots held it claims 1,
      // so a later close can use only the other one.
      Create(11, ++next, row.symbol, 'S', 'T', price, row.resting_close_today);
      ASSERT_TRUE(TickUntil([&] {
        const auto order = core_->FindOrder(fmt::format("11.{}", next));
        return order && order->order_status == 1;
      }));
    }
    for (const Close& close : row.closes) {
      auto inserts = [&] {
        return front_->ReceivedAs<CThostFtdcInputOrderField>(quorvel::simctp_wire::Msg::kReqOrderInsert);
      };
      const size_t sent = inserts().size();
      router_->Clear();
      const int id = ++next;
      const std::string key = fmt::format("11.{}", id);
      Create(11, id, row.symbol, 'S', 'C', price, close.qty);
      if (!close.offset) {
        EXPECT_EQ(Replies().at(0), std::make_pair(5, std::string(close.refusal)));
        // Ticks a few times before looking, so an order that was merely delayed would be seen at
        // the front.
        for (int i = 0; i < 3; ++i) core_->Tick();
        core_->Drain();
        EXPECT_EQ(inserts().size(), sent);
        continue;
      }
      ASSERT_EQ(Replies().at(0).first, 0);
      // Ends on a status change as well as on arrival, so a failed order shows up in the next
      // check at once and not after the full wait.
      ASSERT_TRUE(TickUntil([&] {
        const auto order = core_->FindOrder(key);
        return order->order_status != 0 || inserts().size() > sent;
      }));
      ASSERT_EQ(inserts().size(), sent + 1);
      EXPECT_EQ(inserts().back().CombOffsetFlag[0], close.offset);
      ASSERT_TRUE(TickUntil([&] {
        const auto order = core_->FindOrder(key);
        return !order->exchange_key.empty() || order->order_status == 6;
      }));
      ASSERT_NE(core_->FindOrder(key)->order_status, 6) << core_->FindOrder(key)->status_msg;
      // The close is filled before the next one is sent, because the following row entry counts on
      // the smaller position.
      ASSERT_TRUE(front_->Fill(front_->Orders("100001").back().OrderSysID, close.qty, price));
      ASSERT_TRUE(TickUntil([&] { return core_->FindOrder(key)->order_status == 3; }));
    }
  }
}

}  // namespace
}  // namespace quorvel::gateway::ctp
