/*
 * Pins down exact texts that the router sends or stores: order and cancel signals, status codes,
 * creation times, and the order-track document with its key. Most checks compare whole strings, so
 * a change in key order, number format or an omitted field fails here even when the JSON means the
 * same. The order-track tests set two ways of adding an entry against each other, with the full
 * merge as the reference for the quicker append.
 */
#include "quorvel/gateway/router_core/trade_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "zov/testing/zone_pin.h"

namespace quorvel::gateway::router_core {
namespace {

// Leaves status and qmt_order_id alone; tests that depend on them set them on the returned order.
stQmtOrder Order(int32_t buy_sell, const std::string& type, int32_t open_close) {
  stQmtOrder order;
  order.strategy_id = 12;
  order.order_id = 345;
  order.external_id = 7;
  order.symbol = "sh600000";
  order.buy_sell = buy_sell;
  order.open_close = open_close;
  order.order_type = type;
  order.price = 10.5;
  order.qty = 100;
  return order;
}

TEST(TradeSignal, OrderSignalTexts) {
  // Between them the rows fix the fallbacks: open_close 0 comes out as "O", and the type "mkt"
  // yields "limit", since here only the full word "market" gives a market order. The price is
  // written for a market order too, and sh600000 turns into 600000.SH.
  struct Row {
    const char* name;
    stQmtOrder order;
    const char* expected;
  } rows[] = {
      {"limit buy", Order('B', "LMT", 0),
       R"({"action":"buy","external_id":7,"open_close":"O","order_type":"limit","price":10.5,"quantity":100,"remark":"strategy_id=12, order_id=345","symbol":"600000.SH"})"},
      {"lower-case side b buys", Order('b', "mkt", 'C'),
       R"({"action":"buy","external_id":7,"open_close":"C","order_type":"limit","price":10.5,"quantity":100,"remark":"strategy_id=12, order_id=345","symbol":"600000.SH"})"},
      {"market sell", Order('S', "market", 0),
       R"({"action":"sell","external_id":7,"open_close":"O","order_type":"market","price":10.5,"quantity":100,"remark":"strategy_id=12, order_id=345","symbol":"600000.SH"})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BuildOrderSignal(row.order), row.expected);
  }
}

TEST(TradeSignal, CancelSignalsAndStatusCodes) {
  EXPECT_EQ(BuildCancelSignal(7, "889"), R"({"action":"cancel","external_id":7,"qmt_order_id":"889"})");
  // With an empty order id the qmt_order_id key is left out altogether, not sent as an empty
  // string.
  EXPECT_EQ(BuildCancelSignal(7, ""), R"({"action":"cancel","external_id":7})");
  // Matching is case-sensitive, so "filled" gives 0 while "Filled" gives 3. CancelFailed shares 0
  // with unknown and empty texts.
  const std::pair<const char*, int> codes[] = {
      {"Pending", 1},  {"Submitted", 1}, {"Queued", 1}, {"Partial", 2},      {"Filled", 3}, {"Canceling", 4},
      {"Canceled", 5}, {"Rejected", 6},  {"Failed", 6}, {"CancelFailed", 0}, {"", 0},       {"filled", 0}};
  for (const auto& [status, code] : codes) {
    SCOPED_TRACE(status);
    EXPECT_EQ(OrderStatusCode(status), code);
  }
}

// The creation time is the exchange's (UTC+8), shown as such in the order lists, on a
// machine in any zone.
TEST(TradeSignal, CreateTimeText) {
  struct Row {
    const char* name;
    int64_t unix_seconds;
    int64_t micros;
    // The fraction appears only when the microseconds are not zero, and is then padded to six
    // digits: 1 becomes .000001.
    const char* text;
  } rows[] = {
      {"morning, the evening before in UTC", 1797384665, 0, "2026-Dec-16 09:31:05"},  // 01:31:05 UTC
      {"with microseconds", 1797384665, 123456, "2026-Dec-16 09:31:05.123456"},
      {"just before the exchange's midnight", 1797436799, 0, "2026-Dec-16 23:59:59"},  // 15:59:59 UTC
      {"just after it", 1797436800, 1, "2026-Dec-17 00:00:00.000001"},
  };
  for (const char* zone : zov::testing::kZonesToCheck) {
    // The pin lasts for one pass of the loop, so all rows run under each zone and must give the
    // same text.
    zov::testing::ZonePin pin(zone);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(zone) + ": " + row.name);
      const auto when =
          std::chrono::system_clock::from_time_t(row.unix_seconds) + std::chrono::microseconds(row.micros);
      EXPECT_EQ(FormatCreateTime(when), row.text);
    }
  }
}

TEST(OrderTrack, KeysAndMerging) {
  // The part after the final colon becomes the suffix; with no colon, or nothing behind it, the
  // bare key remains.
  EXPECT_EQ(MakeOrderTrackKey("qmt:report:8881"), "ruze:order_track:8881");
  EXPECT_EQ(MakeOrderTrackKey("report"), "ruze:order_track");
  EXPECT_EQ(MakeOrderTrackKey("report:"), "ruze:order_track");

  stQmtOrder order = Order('b', "LMT", 0);
  order.status = "Pending";
  // An empty document counts as a fresh start for the merge, whereas the append below declines it.
  auto first = MergeOrderTrackEntry("", order);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(
      *first,
      R"({"7":{"direction":"买入","last_published_status":"Pending","order_id":345,"price":10.5,"quantity":100,"strategy_id":12,"symbol":"sh600000"}})");
  order.external_id = 10;
  order.buy_sell = 'S';
  order.qmt_order_id = "889";
  // Entries of other orders must survive the merge untouched, even with fields this code does not
  // write.
  auto second = MergeOrderTrackEntry(R"({"9":{"keep":1}})", order);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->find(R"("10":{)"), 1u) << *second;  // names compare as text: 10 before 9
  EXPECT_NE(second->find(R"("wtbh":"889")"), std::string::npos);
  EXPECT_NE(second->find(R"("9":{"keep":1})"), std::string::npos);
  // Text that does not parse and JSON that is not an object both come back as errors.
  EXPECT_FALSE(MergeOrderTrackEntry("not json", order).ok());
  EXPECT_FALSE(MergeOrderTrackEntry("[1,2]", order).ok());
}

// The gateway's own document takes a new order at its end; what it cannot vouch
// for is left to the whole merge.
TEST(OrderTrack, ANewOrderIsAddedAtTheEndOfTheGatewaysOwnDocument) {
  struct Case {
    const char* document;
    int32_t external_id;
    bool appended;
  };
  // An external_id already present is declined wherever it stands, first or last, because
  // appending would leave the same name twice.
  const Case cases[] = {
      {"{}", 7, true},
      {R"({"9":{"keep":1}})", 10, true},
      {R"({"9":{"symbol":"\"7\":"}})", 7, true},  // a name's text inside a value is no name
      {R"({"7":{"keep":1}})", 7, false},
      {R"({"9":{"keep":1},"7":{"keep":1}})", 7, false},
      {"", 7, false},
      {"not json", 7, false},
      {"[1]", 7, false},
  };
  for (const auto& c : cases) {
    stQmtOrder order = Order('b', "LMT", 0);
    order.external_id = c.external_id;
    order.status = "Pending";
    const auto appended = AppendOrderTrackEntry(c.document, order);
    ASSERT_EQ(appended.has_value(), c.appended) << c.document;
    // A declined append holds no value to dereference, so the comparison is skipped.
    if (!appended) continue;
    const auto merged = MergeOrderTrackEntry(c.document, order);
    ASSERT_TRUE(merged.ok());
    // Parsed values are compared because the texts may differ in order: adding 10 to a document
    // holding 9 appends it last, while the merge writes 10 first.
    EXPECT_EQ(nlohmann::json::parse(*appended), nlohmann::json::parse(*merged)) << *appended;
  }
}

}  // namespace
}  // namespace quorvel::gateway::router_core
