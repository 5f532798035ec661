/*
 * Checks how BuildPushRecord turns a protobuf push into a window message number and a typed
 * record. Each case fills one PushMessage, builds it, and reads the record back as the expected
 * type; std::get throws if the record holds another one. Messages with no record to post must give
 * an empty result.
 */
#include "quorvel/net/push_record_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvel::net;

// The codes are character codes: 79 is 'O' and 66 is 'B', giving "O" and 0, while 67 'C' and 83
// 'S' give "C" and 1. Codes of 0 end up like a closing sell.
TEST(PushRecordBuilder, OrderCodesBecomeTexts) {
  struct Row {
    const char* name;
    int32_t openclose, buysell;
    std::string want_openclose;
    int32_t want_buysell;
  };
  const Row rows[] = {
      {"open buy", 79, 66, "O", 0},
      {"close sell", 67, 83, "C", 1},
      {"unknown codes", 0, 0, "C", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    message_push::PushMessage m;
    auto* o = m.mutable_strategy_order_push();
    o->set_strategy_id(7);
    o->set_order_id(11);
    o->set_openclose(row.openclose);
    o->set_buysell(row.buysell);
    o->set_volume(3);
    o->set_submit_time(1'700'000'000);  // 2023-11-15 06:13:20 Shanghai
    auto built = BuildPushRecord(m);
    // Stops the test here on an empty result, because the lines below dereference it.
    ASSERT_TRUE(built);
    EXPECT_EQ(built->message, kMsgStrategyOrder);
    const auto& order = std::get<Py_StrategyOrder>(*built->record);
    EXPECT_EQ(order.openclose, row.want_openclose);
    EXPECT_EQ(order.buysell, row.want_buysell);
    EXPECT_EQ(order.strategy_id, 7);
    EXPECT_EQ(order.orderid, 11);
    EXPECT_EQ(order.qty, 3);
    // The text is Shanghai time, eight hours ahead of UTC: 1,700,000,000 is 22:13:20 UTC on 14
    // November, so the date moves on a day.
    EXPECT_EQ(order.datetime, "2023-11-15 06:13:20");
  }
}

TEST(PushRecordBuilder, MessageNumbersAndFields) {
  message_push::PushMessage log;
  auto* l = log.mutable_investor_log_push();
  l->set_investor_id(12);
  auto* line = l->add_logs();
  line->set_level(2);
  line->set_log("gateway up");
  line->set_timestamp(99);
  auto built = BuildPushRecord(log);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->message, kMsgInvestorLog);
  const auto& rec = std::get<T_UpdateStrategyLog>(*built->record);
  EXPECT_EQ(rec.id, 12);
  ASSERT_EQ(rec.logs.size(), 1u);
  EXPECT_EQ(rec.logs[0].text, "gateway up");
  EXPECT_EQ(rec.logs[0].timestamp, 99);

  message_push::PushMessage status;
  status.mutable_investor_status_push()->set_investor_id(12);
  status.mutable_investor_status_push()->set_status(message_push::INVESTOR_STARTED);
  built = BuildPushRecord(status);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->message, kMsgInvestorStatus);
  EXPECT_EQ(std::get<StatusUpdate>(*built->record).status, 1);

  message_push::PushMessage pos;
  pos.mutable_strategy_position_push()->set_strategy_id(4);
  pos.mutable_strategy_position_push()->add_strategy_position()->set_symbol("rb2405");
  built = BuildPushRecord(pos);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->message, kMsgStrategyPosition);
  // Positions are held through pointers, and at(0) throws if the list came out empty.
  EXPECT_EQ(std::get<PositionUpdate>(*built->record).positions.at(0)->symbol, "rb2405");

  // A heartbeat reply and a message with nothing set both build no record.
  message_push::PushMessage other;
  other.mutable_heartbeat_rsp();
  EXPECT_FALSE(BuildPushRecord(other));
  EXPECT_FALSE(BuildPushRecord(message_push::PushMessage{}));
}

}  // namespace
