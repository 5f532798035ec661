// The QMT stand-in as a QMT side: which limit orders rest, and how resting
// orders are listed, cancelled and filled.
#include "sandbox/qmt/qmt_stand_in.h"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace sandbox::qmt {
namespace {

using nlohmann::json;

// StartStandIn gives this code a market of 10.0 unless a test passes its own market function.
constexpr const char* kCode = "600000.SH";
// Must equal the key prefix and account id defaults of StandInOptions joined by a colon, or Listed
// finds no orders.
constexpr const char* kKey = "qmt:live:snapshot:310000001";

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(redis_.Start(0).ok());
    reports_ = redisConnect("127.0.0.1", redis_.port());
    ASSERT_TRUE(reports_ && !reports_->err);
    auto* reply = static_cast<redisReply*>(redisCommand(reports_, "SUBSCRIBE order_status"));
    ASSERT_NE(reply, nullptr);
    freeReplyObject(reply);
  }
  void TearDown() override {
    // Stopped while the server still runs, since redis_ is destroyed after TearDown.
    if (stand_in_) stand_in_->Stop();
    if (reports_) redisFree(reports_);
  }
  void StartStandIn(double cash = 1000000.0, std::function<double(const std::string&)> market = {}) {
    StandInOptions options;
    options.port = redis_.port();
    options.initial_cash = cash;
    if (market) {
      // No fixed price is set in this case, so prices come from the function alone until a test
      // calls SetLastPrice.
      options.market = std::move(market);
    } else {
      options.last_prices[kCode] = 10.0;
    }
    stand_in_ = std::make_unique<QmtStandIn>(options);
    ASSERT_TRUE(stand_in_->Start().ok());
  }
  void Send(const json& message) {
    // A connection of its own, because reports_ is subscribed and cannot publish.
    redisContext* peer = redisConnect("127.0.0.1", redis_.port());
    const std::string text = message.dump();
    auto* reply =
        static_cast<redisReply*>(redisCommand(peer, "PUBLISH strategy_order %b", text.data(), text.size()));
    if (reply) freeReplyObject(reply);
    redisFree(peer);
  }
  void Order(int64_t id, const std::string& action, const std::string& type, double price, int64_t qty,
             const std::string& symbol = kCode) {
    Send({{"action", action},
          {"symbol", symbol},
          {"quantity", qty},
          {"price", price},
          {"order_type", type},
          {"external_id", id},
          {"open_close", "O"},
          {"remark", "strategy_id=3, order_id=" + std::to_string(id)}});
  }
  void Cancel(int64_t id) { Send({{"action", "cancel"}, {"external_id", id}}); }
  // The status messages of one order until `last` (or 3 s).
  std::vector<std::string> States(int64_t id, const std::string& last) {
    std::vector<std::string> states;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
      // Reports of other orders are read and dropped. Waiting for order 2 therefore also consumes
      // an earlier "Submitted" of order 1, and a later wait on order 1 sees just what followed;
      // the exact lists tests compare against depend on this.
      for (const json& report : Drain()) {
        if (report.value("external_id", int64_t{0}) == id) states.push_back(report.value("status", ""));
      }
      if (!states.empty() && states.back() == last) break;
    }
    return states;
  }
  // The reports that came within 50 ms.
  std::vector<json> Drain() {
    std::vector<json> out;
    pollfd descriptor{reports_->fd, POLLIN, 0};
    // A timeout does not return early: replies already buffered are still parsed below.
    if (poll(&descriptor, 1, 50) > 0 && redisBufferRead(reports_) != REDIS_OK) return out;
    void* raw = nullptr;
    while (redisReaderGetReply(reports_->reader, &raw) == REDIS_OK && raw) {
      auto* reply = static_cast<redisReply*>(raw);
      if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 3) {
        const json report =
            json::parse(std::string(reply->element[2]->str, reply->element[2]->len), nullptr, false);
        // Skips payloads that are not JSON objects or carry no status.
        if (report.is_object() && report.contains("status")) out.push_back(report);
      }
      freeReplyObject(reply);
      raw = nullptr;
    }
    return out;
  }
  // The key's listed order, once it shows `status`.
  json Listed(int64_t id, const std::string& status) {
    json found;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
      redisContext* peer = redisConnect("127.0.0.1", redis_.port());
      auto* reply = static_cast<redisReply*>(redisCommand(peer, "GET %s", kKey));
      const json snapshot =
          reply && reply->str ? json::parse(std::string(reply->str, reply->len), nullptr, false) : json();
      if (reply) freeReplyObject(reply);
      redisFree(peer);
      if (snapshot.is_object() && snapshot.contains("orders")) {
        for (const auto& order : snapshot["orders"]) {
          if (order.value("external_id", int64_t{0}) == id) found = order;
        }
      }
      if (found.is_object() && found.value("status", "") == status) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return found;
  }
  // Reads the last published snapshot. It is published after the status message of the same order,
  // so right after States it can still show the previous account.
  json Account() {
    const json snapshot = json::parse(stand_in_->SnapshotJson(), nullptr, false);
    return snapshot.is_object() ? snapshot["account"][0] : json();
  }

  // Declared before stand_in_, so it is destroyed after it and the server outlives its client.
  RedisServerChild redis_;
  redisContext* reports_ = nullptr;
  std::unique_ptr<QmtStandIn> stand_in_;
};

// Outside the drill the stand-in had no market: a buy limit of 5.0 on a stock at 10 filled at
// 5.0. With the sandbox's market it rests, a marketable one fills at the market, and the
// resting one fills once the market comes down to it.
TEST_F(StandInTest, WithALiveMarketALimitBelowItRestsAndFillsWhenTheMarketReachesIt) {
  std::atomic<double> last{10.0};
  StartStandIn(1000000.0, [&last](const std::string& code) { return code == kCode ? last.load() : 0.0; });
  Order(1, "buy", "limit", 5.0, 100);
  EXPECT_EQ(States(1, "Submitted"), (std::vector<std::string>{"Submitted"}));
  // The limit of 12 lies above the market of 10, so the order trades at once, at 10; the open
  // price checked below shows that.
  Order(2, "buy", "limit", 12.0, 100);
  EXPECT_EQ(States(2, "Filled"), (std::vector<std::string>{"Submitted", "Filled"}));
  EXPECT_EQ(stand_in_->Resting(), (std::vector<int64_t>{1}));
  for (const auto& order : stand_in_->Orders()) {
    EXPECT_EQ(order.working, order.external_id == 1) << order.external_id;
    EXPECT_EQ(order.filled, order.external_id == 2 ? 100 : 0) << order.external_id;
  }
  const json position = json::parse(stand_in_->SnapshotJson())["positions"][0];
  EXPECT_DOUBLE_EQ(position.value("m_dOpenPrice", 0.0), 10.0) << position.dump();
  // Nothing else has to be called: Reprice asks the market again every 500 ms, well within the 3 s
  // States waits.
  last = 4.9;
  EXPECT_EQ(States(1, "Filled"), (std::vector<std::string>{"Filled"}));
  EXPECT_TRUE(stand_in_->Resting().empty());
}

// Runs each kind of order against a market of 10.0 and checks the reports, the key and the resting
// list for each.
TEST_F(StandInTest, ALimitOrderOnTheFarSideOfTheMarketRestsTheOthersTrade) {
  struct Case {
    const char* what;
    const char* action;
    const char* type;
    double price;
    const char* symbol;
    bool rests;
  };
  const Case cases[] = {
      {"buy below the market", "buy", "limit", 9.5, kCode, true},
      {"buy at the market", "buy", "limit", 10.0, kCode, false},
      {"buy above the market", "buy", "limit", 10.5, kCode, false},
      {"market buy", "buy", "market", 0.0, kCode, false},
      {"sell above the market", "sell", "limit", 10.5, kCode, true},
      {"sell at the market", "sell", "limit", 10.0, kCode, false},
      {"sell below the market", "sell", "limit", 9.5, kCode, false},
      {"buy of a code without a market", "buy", "limit", 1.0, "000001.SZ", false},
  };
  StartStandIn();
  // 1000 shares cover the three sells of 100, including the one that rests and keeps its shares
  // frozen.
  Order(100, "buy", "market", 0.0, 1000);  // shares for the sells
  ASSERT_EQ(States(100, "Filled").back(), "Filled");
  int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ids count from 1 in table order, so the resting ids 1 and 5 below are "buy below the market"
    // and "sell above the market".
    Order(++id, c.action, c.type, c.price, 100, c.symbol);
    const std::string last = c.rests ? "Submitted" : "Filled";
    EXPECT_EQ(States(id, last), (c.rests ? std::vector<std::string>{"Submitted"}
                                         : std::vector<std::string>{"Submitted", "Filled"}));
    EXPECT_EQ(Listed(id, last).value("status", ""), last);
  }
  EXPECT_EQ(stand_in_->Resting(), (std::vector<int64_t>{1, 5}));
  // Trades cross at the market: 1000 + 100 × 3 bought at 10, 200 sold at 10, 100 of 000001 at 1.
  EXPECT_DOUBLE_EQ(Account()["m_dFetchBalance"].get<double>(), 1000000.0 - 13000.0 + 2000.0 - 100.0);
}

// A fill's report says what it traded at ("traded_price"), beside the order's own limit that
// "price" echoes: a buy limit at 20.0 on a stock at 10.0 trades at 10.0.
TEST_F(StandInTest, AFillReportCarriesThePriceItTradedAt) {
  StartStandIn();
  // Like States but returns the whole report, so its prices can be checked. After 3 s it gives a
  // null value, which is not an object.
  auto filled_report = [&](int64_t id) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
      for (const json& report : Drain()) {
        if (report.value("external_id", int64_t{0}) == id && report.value("status", "") == "Filled")
          return report;
      }
    }
    return json();
  };
  struct Case {
    const char* what;
    const char* type;
    double price;
    double traded;
  };
  const Case cases[] = {{"limit above the market", "limit", 20.0, 10.0}, {"market", "market", 0.0, 10.0}};
  int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Order(++id, "buy", c.type, c.price, 100);
    const json report = filled_report(id);
    ASSERT_TRUE(report.is_object());
    EXPECT_DOUBLE_EQ(report.value("traded_price", 0.0), c.traded);
    // The default of -1.0 tells a missing price from the 0.0 a market order echoes.
    EXPECT_DOUBLE_EQ(report.value("price", -1.0), c.price);
  }
  // A resting limit the market reaches trades at its limit; its cancel afterwards tells the same.
  Order(++id, "buy", "limit", 9.5, 100);
  ASSERT_EQ(States(id, "Submitted").back(), "Submitted");
  // 9.4 is below the limit of 9.5, so the order fills, at its own limit and not at the new market.
  stand_in_->SetLastPrice(kCode, 9.4);
  EXPECT_DOUBLE_EQ(filled_report(id).value("traded_price", 0.0), 9.5);
  // The order has left the resting list, so the cancel is answered from the recorded fill:
  // "Filled" again, with the same price.
  Cancel(id);
  EXPECT_DOUBLE_EQ(filled_report(id).value("traded_price", 0.0), 9.5);
}

// With 2000 in cash, a resting buy of 100 at 9.5 freezes 950 and leaves 1050. A second buy of 200
// at 9.5 needs 1900: less than the cash, more than what is free, so it is refused.
TEST_F(StandInTest, ARestingOrderHoldsItsCashOrSharesUntilCancelled) {
  StartStandIn(2000.0);
  Order(1, "buy", "limit", 9.5, 100);
  ASSERT_EQ(States(1, "Submitted").back(), "Submitted");
  const json listed = Listed(1, "Submitted");
  // 555 is the default first_qmt_order_id, given to the first accepted order; order_id comes from
  // the remark.
  EXPECT_EQ(listed.value("qmt_order_id", ""), "555");
  EXPECT_EQ(listed.value("order_id", 0), 1);
  // The snapshot follows the status message, so the frozen amount is awaited for up to a second
  // instead of read once.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 100 && Account().value("m_dFrozenCash", 0.0) != 950.0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Account().value("m_dFrozenCash", 0.0) == 950.0;
  }());
  EXPECT_DOUBLE_EQ(Account()["m_dAvailable"].get<double>(), 1050.0);
  // The frozen cash is not there for the next order.
  Order(2, "buy", "limit", 9.5, 200);
  EXPECT_EQ(States(2, "Rejected").back(), "Rejected");

  Cancel(1);
  EXPECT_EQ(States(1, "Canceled"), std::vector<std::string>{"Canceled"});
  // The key is written after the cancel has been handled and its snapshot published, so once it
  // shows "Canceled" the account checks below need no waiting.
  EXPECT_EQ(Listed(1, "Canceled").value("status", ""), "Canceled");
  EXPECT_TRUE(stand_in_->Resting().empty());
  EXPECT_DOUBLE_EQ(Account()["m_dFrozenCash"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(Account()["m_dAvailable"].get<double>(), 2000.0);
  // Over is over: a second cancel gets the same answer, a refused order's cancel its refusal.
  Cancel(1);
  EXPECT_EQ(States(1, "Canceled"), std::vector<std::string>{"Canceled"});
  // Order 2 was refused and never rested; its kept status decides the answer to the cancel.
  Cancel(2);
  EXPECT_EQ(States(2, "Rejected"), std::vector<std::string>{"Rejected"});
}

// Two buys rest at 9.5 and 9.0. A market of 9.4 reaches the first and not the second, so one fills
// and one stays.
TEST_F(StandInTest, TheMarketReachingARestingOrderFillsItAtItsPrice) {
  StartStandIn();
  Order(1, "buy", "limit", 9.5, 100);
  Order(2, "buy", "limit", 9.0, 100);
  // Messages are handled in the order they were sent, so order 2's answer means order 1 has been
  // taken in as well.
  ASSERT_EQ(States(2, "Submitted").back(), "Submitted");
  stand_in_->SetLastPrice(kCode, 9.4);
  EXPECT_EQ(States(1, "Filled"), std::vector<std::string>{"Filled"});
  EXPECT_EQ(Listed(1, "Filled").value("filled_qty", 0), 100);
  EXPECT_EQ(stand_in_->Resting(), std::vector<int64_t>{2});
  // 100 shares at the limit of 9.5 cost 950, not the 940 that the market price would give.
  // SetLastPrice books the fill before it returns, so the account is read directly.
  EXPECT_DOUBLE_EQ(Account()["m_dFetchBalance"].get<double>(), 1000000.0 - 950.0);
  // Too late to cancel: the fill is the answer.
  Cancel(1);
  EXPECT_EQ(States(1, "Filled"), std::vector<std::string>{"Filled"});
}

// What no QMT side takes is refused, and the stand-in (and the sandbox with it) goes on.
TEST_F(StandInTest, AFieldOfTheWrongKindIsRefusedAndTheStandInGoesOn) {
  StartStandIn();
  Send({{"action", "buy"},
        {"symbol", kCode},
        {"quantity", 100},
        {"price", nullptr},  // what +inf becomes in JSON
        {"order_type", "limit"},
        {"external_id", 1},
        {"remark", "strategy_id=3, order_id=1"}});
  // Reading the null as a number throws inside HandleLocked before the order is accepted, so the
  // single report is the refusal Handle sends, with no "Submitted" before it.
  EXPECT_EQ(States(1, "Rejected"), std::vector<std::string>{"Rejected"});
  // A normal order afterwards shows that the reading thread survived the exception.
  Order(2, "buy", "market", 0, 100);
  EXPECT_EQ(States(2, "Filled").back(), "Filled");
}

}  // namespace
}  // namespace sandbox::qmt
