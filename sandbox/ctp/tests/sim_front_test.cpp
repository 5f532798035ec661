// The simulated API against the simulated front on loopback.
#include "ctp_front/sim_front.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ctp_api/trader_api.h"
#include "zov/text_encoding.h"

namespace sandbox::ctp {
namespace {

using quorvel::simctp_wire::CopyField;
using quorvel::simctp_wire::Msg;

// A market the test can change while the front is running: the mutex guards the rb2601 price and
// the atomic holds the trading day.
class FixedMarket final : public ICtpMarket {
 public:
  std::vector<CtpInstrument> Instruments() const override {
    return {{"rb2601", "SHFE", "rb", "螺纹钢2601", 10, 1, 0.1, 0.1, "20260115"},
            {"IF2601", "CFFEX", "IF", "沪深300", 300, 0.2, 0.12, 0.12, "20260116"}};
  }
  std::optional<CtpQuote> Quote(const std::string& id) const override {
    std::lock_guard lock(mutex_);
    CtpQuote q;
    // Any id but rb2601 is quoted at 4000, so this market never answers "no quote".
    q.last = id == "rb2601" ? rb_last : 4000;
    q.pre_settlement = id == "rb2601" ? 3600 : 4000;
    return q;
  }
  CtpRates RatesOf(const std::string&) const override { return {0.0001, 0, 0.0001, 0, 0.0002, 0}; }
  int TradingDay() const override { return day.load(); }
  std::atomic<int> day{20261217};
  std::string TimeNow() const override { return "10:00:00"; }
  void SetLast(double v) {
    std::lock_guard lock(mutex_);
    rb_last = v;
  }

 private:
  mutable std::mutex mutex_;
  double rb_last = 3650;
};

// Knows a single login. Its password, app id, auth code and bank details are the ones Login and
// the transfer test send, so the two sides must change together.
class OneAccount final : public ICtpAccounts {
 public:
  std::optional<CtpAccountSpec> Find(const std::string& broker, const std::string& user) const override {
    if (broker != "9999" || user != "100001") return std::nullopt;
    CtpAccountSpec spec{"9999", "100001", "pw", "app", "code", "张三"};
    spec.banks.push_back({"1", "0000", "6222", "bankpw", "张三"});
    return spec;
  }
};

// Records every callback as one line; waits for lines.
class Recorder final : public CThostFtdcTraderSpi {
 public:
  void OnFrontConnected() override { Add("connected"); }
  void OnFrontDisconnected(int reason) override { Add("disconnected " + std::to_string(reason)); }
  void OnRspAuthenticate(CThostFtdcRspAuthenticateField*, CThostFtdcRspInfoField* info, int, bool) override {
    Add("auth " + Err(info));
  }
  void OnRspUserLogin(CThostFtdcRspUserLoginField* login, CThostFtdcRspInfoField* info, int, bool) override {
    // The login's values are stored before its line is added, so a test woken by "login ok" finds
    // them set. The lock ends with this block because Add takes the same mutex, which is not
    // recursive.
    if (login && (!info || info->ErrorID == 0)) {
      std::lock_guard lock(mutex_);
      session_id = login->SessionID;
      max_order_ref = login->MaxOrderRef;
    }
    Add("login " + Err(info));
  }
  void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*, CThostFtdcRspInfoField* info, int,
                                  bool) override {
    Add("confirm " + Err(info));
  }
  void OnRspOrderInsert(CThostFtdcInputOrderField*, CThostFtdcRspInfoField* info, int, bool) override {
    Add("insert " + Err(info));
  }
  void OnRtnOrder(CThostFtdcOrderField* o) override {
    {
      // Copied before the line is added, and the lock released first, for the same reasons as in
      // OnRspUserLogin.
      std::lock_guard lock(mutex_);
      last_order = *o;
    }
    Add(std::string("order ") + o->OrderRef + " " + o->OrderStatus);
  }
  void OnRtnTrade(CThostFtdcTradeField* t) override {
    // Gives lines such as "trade 1 2@3650": reference, volume and the price cut to a whole number.
    Add(std::string("trade ") + t->OrderRef + " " + std::to_string(t->Volume) + "@" +
        std::to_string(int(t->Price)));
  }
  void OnRspQryInvestorPositionDetail(CThostFtdcInvestorPositionDetailField* d, CThostFtdcRspInfoField*, int,
                                      bool last) override {
    // The end marker depends only on `last`, so a query that matches nothing and answers with a
    // null record still gives "details end". The order and trade queries work the same way.
    if (d)
      Add(std::string("detail [") + d->TradeID + "] " + std::to_string(d->Volume) + " closed " +
          std::to_string(d->CloseVolume));
    if (last) Add("details end");
  }
  void OnRspQryOrder(CThostFtdcOrderField* o, CThostFtdcRspInfoField*, int, bool last) override {
    if (o) Add(std::string("queried order ") + o->OrderRef + " " + o->OrderStatus);
    if (last) Add("orders end");
  }
  void OnRspQryTrade(CThostFtdcTradeField* t, CThostFtdcRspInfoField*, int, bool last) override {
    if (t) Add(std::string("queried trade ") + t->OrderRef + " [" + t->TradeID + "] " + t->TradingDay);
    if (last) Add("trades end");
  }
  void OnRspQryTradingAccount(CThostFtdcTradingAccountField* a, CThostFtdcRspInfoField*, int, bool) override {
    if (a) Add("account " + std::to_string(static_cast<int>(a->Deposit)));
  }
  void OnRtnFromBankToFutureByFuture(CThostFtdcRspTransferField* t) override {
    Add("transfer " + std::to_string(t->ErrorID));
  }
  void OnRtnFromFutureToBankByFuture(CThostFtdcRspTransferField* t) override {
    Add("withdraw " + std::to_string(t->ErrorID));
  }

  // Looks through every line recorded so far, not just new ones, and wants an exact match. A line
  // that came before the call therefore succeeds at once, and a repeated one such as a second
  // "auth ok" is already satisfied by the first. Returns false when the time runs out.
  bool WaitFor(const std::string& line, int ms = 3000) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (auto& l : lines_) {
        if (l == line) return true;
      }
      return false;
    });
  }
  std::deque<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Read directly by the tests, but only after WaitFor has seen the line that was added after the
  // value was stored.
  int session_id = 0;
  std::string max_order_ref;
  CThostFtdcOrderField last_order{};

 private:
  // A null info counts as success, as does ErrorID 0. Error texts arrive in GBK and are converted,
  // so expected lines can be written as UTF-8 literals.
  static std::string Err(CThostFtdcRspInfoField* info) {
    if (!info || info->ErrorID == 0) return "ok";
    return std::to_string(info->ErrorID) + " " + zov::GbkToUtf8(info->ErrorMsg);
  }
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
};

// Each test gets a new fixture, and with it a new market, front and port, so orders and ids do not
// carry over between tests.
class SimFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimFrontOptions options;
    options.match_interval_ms = 0;
    options.limits = {1, 1, 0};
    options.first_ids_after = 0;
    front_ = std::make_unique<SimFront>(market_, std::make_shared<OneAccount>(), options);
    // Port 0 lets the system pick a free port; the address is built from the port that Start
    // returns.
    auto port = front_->Start("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    address_ = "tcp://127.0.0.1:" + std::to_string(*port);
  }
  void TearDown() override {
    // Clients are released before the front stops, so they do not see the shutdown as a lost
    // connection and try to reconnect.
    for (auto* api : apis_) api->Release();
    front_->Stop();
  }

  // The spi is registered before Init, since callbacks may begin as soon as Init runs. The restart
  // topic asks for the day's private returns from the beginning, which the replay test relies on.
  // The API is remembered for TearDown to release.
  CThostFtdcTraderApi* Open(Recorder* spi) {
    auto* api = CThostFtdcTraderApi::CreateFtdcTraderApi("");
    api->RegisterSpi(spi);
    api->RegisterFront(address_.data());
    api->SubscribePrivateTopic(THOST_TERT_RESTART);
    api->Init();
    apis_.push_back(api);
    return api;
  }

  // Walks the steps in order, waiting for each answer before sending the next request: connect,
  // authenticate, log in, confirm the settlement. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void Login(CThostFtdcTraderApi* api, Recorder* spi, const char* password = "pw", bool confirm = true) {
    ASSERT_TRUE(spi->WaitFor("connected"));
    CThostFtdcReqAuthenticateField auth{};
    CopyField(auth.BrokerID, "9999");
    CopyField(auth.UserID, "100001");
    CopyField(auth.AppID, "app");
    CopyField(auth.AuthCode, "code");
    ASSERT_EQ(api->ReqAuthenticate(&auth, ++request_), 0);
    ASSERT_TRUE(spi->WaitFor("auth ok"));
    CThostFtdcReqUserLoginField login{};
    CopyField(login.BrokerID, "9999");
    CopyField(login.UserID, "100001");
    CopyField(login.Password, password);
    ASSERT_EQ(api->ReqUserLogin(&login, ++request_), 0);
    // Without confirmation the login's answer is not awaited either; the caller checks it, since
    // it may be a refusal.
    if (!confirm) return;
    ASSERT_TRUE(spi->WaitFor("login ok"));
    CThostFtdcSettlementInfoConfirmField settle{};
    CopyField(settle.BrokerID, "9999");
    CopyField(settle.InvestorID, "100001");
    ASSERT_EQ(api->ReqSettlementInfoConfirm(&settle, ++request_), 0);
    ASSERT_TRUE(spi->WaitFor("confirm ok"));
  }

  // Codes are CTP's: direction '0' buys and '1' sells; offset '0' opens, '3' closes today's
  // position and '4' yesterday's. The result only says whether the request was sent, so a refused
  // order still returns 0 and the refusal comes through OnRspOrderInsert.
  int Insert(CThostFtdcTraderApi* api, int ref, char direction, char offset, double price, int volume,
             const char* instrument = "rb2601") {
    CThostFtdcInputOrderField o{};
    CopyField(o.BrokerID, "9999");
    CopyField(o.InvestorID, "100001");
    CopyField(o.UserID, "100001");
    CopyField(o.OrderRef, std::to_string(ref));
    CopyField(o.InstrumentID, instrument);
    CopyField(o.ExchangeID, "SHFE");
    o.Direction = direction;
    o.CombOffsetFlag[0] = offset;
    o.CombHedgeFlag[0] = '1';
    o.OrderPriceType = '2';
    o.LimitPrice = price;
    o.VolumeTotalOriginal = volume;
    return api->ReqOrderInsert(&o, ++request_);
  }

  // Shared with the front, so a change of day made here reaches it.
  std::shared_ptr<FixedMarket> market_ = std::make_shared<FixedMarket>();
  std::unique_ptr<SimFront> front_;
  std::string address_;
  // Owned here, not by the test body: a recorder outlives the API calling it,
  // which TearDown releases.
  std::deque<Recorder> recorders_;
  std::vector<CThostFtdcTraderApi*> apis_;
  int request_ = 0;
};

TEST_F(SimFrontTest, RefusesBadCredentialsAndOrdersBeforeConfirmationWithGbkTexts) {
  Recorder& spi = recorders_.emplace_back();
  auto* api = Open(&spi);
  Login(api, &spi, "wrong", false);
  EXPECT_TRUE(spi.WaitFor("login 3 CTP:不合法的登录"));
  // Same connection, second attempt: the waits for "connected" and "auth ok" are met by the
  // earlier lines, so what is really tested is that a login can succeed after a refused one.
  Login(api, &spi, "pw", false);
  ASSERT_TRUE(spi.WaitFor("login ok"));
  ASSERT_EQ(Insert(api, 1, '0', '0', 3700, 1), 0);
  EXPECT_TRUE(spi.WaitFor("insert 42 CTP:结算结果未确认"));
}

// Follows one position through the day: two lots bought, a close refused, one lot closed by hand,
// then the same day seen from a query and from a second session.
TEST_F(SimFrontTest, FillsOpensAndClosesWithPaddedTradeIdsAndReplaysTheDayAfterLogin) {
  Recorder& spi = recorders_.emplace_back();
  auto* api = Open(&spi);
  Login(api, &spi);
  EXPECT_EQ(spi.max_order_ref, "1");
  ASSERT_EQ(Insert(api, 1, '0', '0', 3700, 2), 0);  // marketable: fills at the last price
  ASSERT_TRUE(spi.WaitFor("trade 1 2@3650"));
  ASSERT_EQ(Insert(api, 2, '1', '4', 3600, 1), 0);  // SHFE: nothing from yesterday to close
  ASSERT_TRUE(spi.WaitFor("insert 30 CTP:平仓量超过持仓量"));
  // A sell at 3600 is below the last price of 3650 and would fill at once. With matching off it
  // rests with status '3', so the test can choose the fill price of 3660 itself.
  front_->SetAutoMatch(false);
  ASSERT_EQ(Insert(api, 3, '1', '3', 3600, 1), 0);
  ASSERT_TRUE(spi.WaitFor("order 3 3"));
  ASSERT_TRUE(front_->Fill(spi.last_order.OrderSysID, 1, 3660));
  ASSERT_TRUE(spi.WaitFor("trade 3 1@3660"));
  ASSERT_EQ(Insert(api, 3, '0', '0', 3700, 1), 0);  // a reference not above the session's last
  ASSERT_TRUE(spi.WaitFor("insert 22 CTP:报单重复"));

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  CThostFtdcQryInvestorPositionDetailField q{};
  ASSERT_EQ(api->ReqQryInvestorPositionDetail(&q, ++request_), 0);
  // Two lots were opened and one closed, so the opening trade shows 1 left and 1 closed. Its id is
  // right-aligned with leading spaces, and comparing ids has to allow for them.
  ASSERT_TRUE(spi.WaitFor("detail [                   1] 1 closed 1"));
  ASSERT_TRUE(spi.WaitFor("details end"));

  // A second session of the day: MaxOrderRef past every used reference, the day's returns replayed.
  Recorder& again = recorders_.emplace_back();
  auto* api2 = Open(&again);
  Login(api2, &again);
  // References 1 to 3 were used in the first session, so the next free one is 4.
  EXPECT_EQ(again.max_order_ref, "4");
  EXPECT_NE(again.session_id, spi.session_id);
  EXPECT_TRUE(again.WaitFor("trade 1 2@3650"));
  EXPECT_TRUE(again.WaitFor("trade 3 1@3660"));
}

TEST_F(SimFrontTest, TheDaysOrdersAndTradesAreQueriedAndIdsStartAgainNextDay) {
  Recorder& spi = recorders_.emplace_back();
  auto* api = Open(&spi);
  Login(api, &spi);
  ASSERT_EQ(Insert(api, 1, '0', '0', 3700, 1), 0);  // fills
  ASSERT_TRUE(spi.WaitFor("trade 1 1@3650"));
  front_->SetAutoMatch(false);
  // The limit of 3500 lies below the last price of 3650, so this buy could not fill in any case.
  ASSERT_EQ(Insert(api, 2, '0', '0', 3500, 1), 0);  // rests
  ASSERT_TRUE(spi.WaitFor("order 2 3"));
  CThostFtdcQryOrderField orders{};
  ASSERT_EQ(api->ReqQryOrder(&orders, ++request_), 0);
  ASSERT_TRUE(spi.WaitFor("orders end"));
  // Status '0' is fully traded and '3' is still queued with nothing traded.
  EXPECT_TRUE(spi.WaitFor("queried order 1 0"));
  EXPECT_TRUE(spi.WaitFor("queried order 2 3"));
  // The order query has just used up the allowance; a second one within the same second would be
  // refused by its return value, as the flow control test shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  CThostFtdcQryTradeField trades{};
  ASSERT_EQ(api->ReqQryTrade(&trades, ++request_), 0);
  ASSERT_TRUE(spi.WaitFor("trades end"));
  EXPECT_TRUE(spi.WaitFor("queried trade 1 [                   1] 20261217"));

  // The next trading day numbers trades from 1 again, as exchanges do.
  market_->day = 20261218;
  Recorder& next = recorders_.emplace_back();
  auto* api2 = Open(&next);
  Login(api2, &next);
  front_->SetAutoMatch(true);
  // The reference offered at login is used rather than a fixed number, so the test does not depend
  // on where the new day starts counting.
  ASSERT_EQ(Insert(api2, std::stoi(next.max_order_ref), '0', '0', 3700, 1), 0);
  ASSERT_TRUE(next.WaitFor("trade " + next.max_order_ref + " 1@3650"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(api2->ReqQryTrade(&trades, ++request_), 0);
  ASSERT_TRUE(next.WaitFor("trades end"));
  // The id is the same as the day before and only the trading day differs, so a trade is
  // identified by both together.
  EXPECT_TRUE(next.WaitFor("queried trade " + next.max_order_ref + " [                   1] 20261218"));
}

TEST_F(SimFrontTest, FlowControlIsAnsweredByTheCallItself) {
  Recorder& spi = recorders_.emplace_back();
  auto* api = Open(&spi);
  Login(api, &spi);
  CThostFtdcQryTradingAccountField q{};
  EXPECT_EQ(api->ReqQryTradingAccount(&q, ++request_), 0);
  const int second = api->ReqQryTradingAccount(&q, ++request_);
  // Which code comes back depends on whether the first answer has arrived by then, so either is
  // accepted.
  EXPECT_TRUE(second == kCtpTooManyPerSecond || second == kCtpTooManyUnanswered) << second;
  // Waiting for the answer clears the unanswered query, and the pause after it clears the
  // per-second limit. Both are needed before the last query can be accepted.
  ASSERT_TRUE(spi.WaitFor("account 0"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  EXPECT_EQ(api->ReqQryTradingAccount(&q, ++request_), 0);
}

TEST_F(SimFrontTest, DroppedConnectionIsReportedAndReconnects) {
  Recorder& spi = recorders_.emplace_back();
  auto* api = Open(&spi);
  Login(api, &spi);
  front_->DropConnections();
  // 4097 is 0x1001, CTP's reason for a failed network read.
  EXPECT_TRUE(spi.WaitFor("disconnected 4097"));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  int connects = 0;
  for (auto& l : spi.Lines()) connects += l == "connected";
  // Counted, because WaitFor("connected") would be satisfied by the first connection. Two means
  // the original and exactly one reconnect within the pause above.
  EXPECT_EQ(connects, 2);
}

TEST_F(SimFrontTest, BankTransfersCheckTheTradeCodeAndPasswords) {
  Recorder& spi = recorders_.emplace_back();
  auto* api = Open(&spi);
  Login(api, &spi);
  CThostFtdcReqTransferField t{};
  CopyField(t.TradeCode, "202001");
  CopyField(t.BankID, "1");
  CopyField(t.BankAccount, "6222");
  CopyField(t.BankPassWord, "bankpw");
  CopyField(t.Password, "pw");
  t.TradeAmount = 500;
  ASSERT_EQ(api->ReqFromBankToFutureByFuture(&t, ++request_), 0);
  // The deposit has to be through before the withdrawals below, which take the same 500 out again.
  ASSERT_TRUE(spi.WaitFor("transfer 0"));
  ASSERT_EQ(api->ReqFromFutureToBankByFuture(&t, ++request_), 0);  // still "202001": refused
  ASSERT_TRUE(spi.WaitFor("withdraw 129"));
  // Only the trade code changes between the refused withdrawal and the accepted one, so the code
  // alone explains the difference.
  CopyField(t.TradeCode, "202002");
  ASSERT_EQ(api->ReqFromFutureToBankByFuture(&t, ++request_), 0);
  ASSERT_TRUE(spi.WaitFor("withdraw 0"));
}

TEST_F(SimFrontTest, ReleaseBlocksAndNoCallbackFollows) {
  Recorder& spi = recorders_.emplace_back();
  auto* api = Open(&spi);
  ASSERT_TRUE(spi.WaitFor("connected"));
  // Released by the test itself, so it must leave the list or TearDown would release it a second
  // time.
  apis_.clear();
  api->Release();
  // Counted only after Release has returned. Dropping the connections would add a "disconnected"
  // line if the client were still alive.
  const auto before = spi.Lines().size();
  front_->DropConnections();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(spi.Lines().size(), before);
}

// The front stamps orders and trades on the exchange's clock in any zone.
TEST(ExchangeClockTextTest, IsUtcPlusEightWhateverTheMachineZone) {
  const char* saved = std::getenv("TZ");
  // Copied, since setenv may invalidate the text getenv points to. The null check on `saved` later
  // tells an unset TZ from an empty one.
  const std::string old = saved != nullptr ? saved : "";
  for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    EXPECT_EQ(ExchangeClockText(1798524022000), "14:00:22") << zone;  // 2026-12-29 06:00:22 UTC
    // 15:59:59.999 UTC, the last millisecond of the exchange's day: the fraction is cut off, as
    // rounding would give 00:00:00.
    EXPECT_EQ(ExchangeClockText(1798559999999), "23:59:59") << zone;
  }
  if (saved != nullptr) {
    ::setenv("TZ", old.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace sandbox::ctp
