// Every member of the message-centre envelope, pinned by frames written by hand
// from the wire format: a swapped case number or field number fails here even
// when the generated code on both sides agrees with itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hex_bytes.h"
#include "message_push.pb.h"

namespace {

using message_push::PushMessage;

using quorvel::proto::testing::FromHex;
using quorvel::proto::testing::Hex;

// Doubles little-endian: 1.0, 2.0, 0.5.
constexpr const char* kOne = "00 00 00 00 00 00 F0 3F";
constexpr const char* kTwo = "00 00 00 00 00 00 00 40";
constexpr const char* kHalf = "00 00 00 00 00 00 E0 3F";

struct Row {
  const char* name;
  PushMessage::MessageTypeCase expected_case;
  std::string hex;  // the whole frame: case tag, length, then the member's fields
  std::function<PushMessage()> build;
};

// Login and subscription requests and the strategy pushes.
std::vector<Row> LoginAndStrategyRows() {
  const std::string one = kOne, two = kTwo, half = kHalf;
  return {
      {"user_login_req", PushMessage::kUserLoginReq, "0A 06 0A 01 61 12 01 62",
       [] {
         PushMessage m;
         m.mutable_user_login_req()->set_user_id("a");
         m.mutable_user_login_req()->set_token("b");
         return m;
       }},
      {"user_login_rsp", PushMessage::kUserLoginRsp, "12 0F 08 01 12 01 6D 1A 01 75 22 01 74 28 05 30 1E",
       [] {
         PushMessage m;
         auto* r = m.mutable_user_login_rsp();
         r->set_code(1);
         r->set_message("m");
         r->set_user_id("u");
         r->set_login_time("t");
         r->set_server_timestamp(5);
         r->set_heartbeat_interval(30);
         return m;
       }},
      {"subscriber_req", PushMessage::kSubscriberReq, "1A 06 0A 01 63 0A 01 64",
       [] {
         PushMessage m;
         m.mutable_subscriber_req()->add_channels("c");
         m.mutable_subscriber_req()->add_channels("d");
         return m;
       }},
      {"unsubscriber_req", PushMessage::kUnsubscriberReq, "22 03 0A 01 63",
       [] {
         PushMessage m;
         m.mutable_unsubscriber_req()->add_channels("c");
         return m;
       }},
      {"strategy_log_push", PushMessage::kStrategyLogPush, "2A 0D 08 07 12 09 08 02 12 01 78 18 03 20 04",
       [] {
         PushMessage m;
         auto* p = m.mutable_strategy_log_push();
         p->set_strategy_id(7);
         auto* log = p->add_logs();
         log->set_level(2);
         log->set_log("x");
         log->set_timestamp(3);
         log->set_seq(4);
         return m;
       }},
      {"strategy_order_push", PushMessage::kStrategyOrderPush,
       "32 41 08 07 10 09 1A 02 72 62 20 0A 28 4F 30 42 3A 01 4C 41 " + one + " 48 02 51 " + half +
           " 58 0B 60 03 69 " + two + " 70 02 78 0F 80 01 10 8A 01 01 73 92 01 01 6B",
       [] {
         PushMessage m;
         auto* o = m.mutable_strategy_order_push();
         o->set_strategy_id(7);
         o->set_order_id(9);
         o->set_symbol("rb");
         o->set_multiplier(10);
         o->set_openclose(79);
         o->set_buysell(66);
         o->set_order_type("L");
         o->set_price(1.0);
         o->set_volume(2);
         o->set_margin(0.5);
         o->set_submit_time(11);
         o->set_status(3);
         o->set_trade_price(2.0);
         o->set_trade_volume(2);
         o->set_trade_time(15);
         o->set_cancel_time(16);
         o->set_status_msg("s");
         o->set_remark("k");
         return m;
       }},
      {"strategy_status_push", PushMessage::kStrategyStatusPush, "3A 04 08 07 10 03",
       [] {
         PushMessage m;
         m.mutable_strategy_status_push()->set_strategy_id(7);
         m.mutable_strategy_status_push()->set_status(message_push::STOPPING);
         return m;
       }},
  };
}

// Investor logs, heartbeats, errors, subscription replies, investor status, positions, the account.
std::vector<Row> InvestorAndReplyRows() {
  const std::string one = kOne, two = kTwo, half = kHalf;
  return {
      {"investor_log_push", PushMessage::kInvestorLogPush, "42 0B 08 0C 12 07 08 01 12 01 79 18 05",
       [] {
         PushMessage m;
         auto* p = m.mutable_investor_log_push();
         p->set_investor_id(12);
         auto* log = p->add_logs();
         log->set_level(1);
         log->set_log("y");
         log->set_timestamp(5);
         return m;
       }},
      {"heartbeat_req", PushMessage::kHeartbeatReq, "4A 02 08 2A",
       [] {
         PushMessage m;
         m.mutable_heartbeat_req()->set_client_timestamp(42);
         return m;
       }},
      {"heartbeat_rsp", PushMessage::kHeartbeatRsp, "52 04 08 01 10 02",
       [] {
         PushMessage m;
         m.mutable_heartbeat_rsp()->set_server_timestamp(1);
         m.mutable_heartbeat_rsp()->set_client_timestamp(2);
         return m;
       }},
      {"error_rsp", PushMessage::kErrorRsp, "5A 08 08 01 12 01 65 1A 01 74",
       [] {
         PushMessage m;
         m.mutable_error_rsp()->set_code(1);
         m.mutable_error_rsp()->set_message("e");
         m.mutable_error_rsp()->set_error_type("t");
         return m;
       }},
      {"subscriber_rsp", PushMessage::kSubscriberRsp, "62 0B 08 01 12 01 6D 1A 01 61 22 01 62",
       [] {
         PushMessage m;
         auto* r = m.mutable_subscriber_rsp();
         r->set_code(1);
         r->set_message("m");
         r->add_success_channels("a");
         r->add_failed_channels("b");
         return m;
       }},
      {"unsubscriber_rsp", PushMessage::kUnsubscriberRsp, "6A 08 08 01 12 01 6D 1A 01 63",
       [] {
         PushMessage m;
         auto* r = m.mutable_unsubscriber_rsp();
         r->set_code(1);
         r->set_message("m");
         r->add_channels("c");
         return m;
       }},
      {"investor_status_push", PushMessage::kInvestorStatusPush, "72 04 08 0C 10 04",
       [] {
         PushMessage m;
         m.mutable_investor_status_push()->set_investor_id(12);
         m.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPED);
         return m;
       }},
      {"strategy_position_push", PushMessage::kStrategyPositionPush,
       "7A 5A 08 07 12 20 08 01 12 02 72 62 18 42 20 0A 28 03 31 " + one + " 39 " + two + " 40 01 19 " + one +
           " 21 " + two + " 29 " + half + " 31 " + one + " 39 " + two + " 41 " + half,
       [] {
         PushMessage m;
         auto* p = m.mutable_strategy_position_push();
         p->set_strategy_id(7);
         auto* pos = p->add_strategy_position();
         pos->set_position_id(1);
         pos->set_symbol("rb");
         pos->set_buysell(66);
         pos->set_multiplier(10);
         pos->set_volume(3);
         pos->set_avg_price(1.0);
         pos->set_used_margin(2.0);
         pos->set_freeze_volume(1);
         p->set_balance(1.0);
         p->set_margin(2.0);
         p->set_frozen(0.5);
         p->set_commission(1.0);
         p->set_close_pl(2.0);
         p->set_equity(0.5);
         return m;
       }},
      {"live_account_snapshot_push", PushMessage::kLiveAccountSnapshotPush, "82 01 07 0A 01 61 12 02 7B 7D",
       [] {
         PushMessage m;
         m.mutable_live_account_snapshot_push()->set_account_id("a");
         m.mutable_live_account_snapshot_push()->set_snapshot_json("{}");
         return m;
       }},
  };
}

// Balances, relays and the agent's members.
std::vector<Row> BalanceRelayAndAgentRows() {
  const std::string one = kOne, two = kTwo, half = kHalf;
  return {
      {"strategy_balance_push", PushMessage::kStrategyBalancePush,
       "8A 01 2F 08 07 11 " + one + " 19 " + two + " 21 " + half + " 29 " + one + " 31 " + two,
       [] {
         PushMessage m;
         auto* b = m.mutable_strategy_balance_push();
         b->set_strategy_id(7);
         b->set_init_cash(1.0);
         b->set_balance(2.0);
         b->set_margin(0.5);
         b->set_frozen(1.0);
         b->set_profit(2.0);
         return m;
       }},
      {"relay_req", PushMessage::kRelayReq, "92 01 0B 0A 01 63 12 01 70 1A 01 72 20 3C",
       [] {
         PushMessage m;
         auto* r = m.mutable_relay_req();
         r->set_channel("c");
         r->set_payload("p");
         r->set_request_id("r");
         r->set_retain_ttl(60);
         return m;
       }},
      {"relay_rsp", PushMessage::kRelayRsp, "9A 01 08 08 01 12 01 6D 1A 01 72",
       [] {
         PushMessage m;
         auto* r = m.mutable_relay_rsp();
         r->set_code(1);
         r->set_message("m");
         r->set_request_id("r");
         return m;
       }},
      {"agent_chat", PushMessage::kAgentChat,
       "A2 01 2B 0A 01 69 12 01 73 1A 01 75 20 01 2A 01 74 30 05 3A 01 78 42 03 0A 01 6D 48 09 52 01 72 5A "
       "01 63 60 01 "
       "6A 01 6E 72 01 6F 7A 01 64",
       [] {
         PushMessage m;
         auto* c = m.mutable_agent_chat();
         c->set_message_id("i");
         c->set_session_id("s");
         c->set_user_id("u");
         c->set_sender(message_push::AGENT_PEER_MOBILE);
         c->set_terminal_id("t");
         c->set_kind(message_push::AGENT_CHAT_AGENT_DELTA);
         c->set_text("x");
         c->add_media()->set_media_id("m");
         c->set_timestamp_ms(9);
         c->set_reply_to("r");
         c->set_control("c");
         c->set_finished(true);
         c->set_tool_name("n");
         c->set_tool_status("o");
         c->set_detail_json("d");
         return m;
       }},
      {"agent_presence", PushMessage::kAgentPresence,
       "AA 01 1E 0A 01 75 12 01 74 1A 01 6E 20 01 28 01 32 01 6D 3A 01 61 3A 01 62 42 01 73 48 09 52 01 76",
       [] {
         PushMessage m;
         auto* p = m.mutable_agent_presence();
         p->set_user_id("u");
         p->set_terminal_id("t");
         p->set_terminal_name("n");
         p->set_online(true);
         p->set_agent_ready(true);
         p->set_model("m");
         p->add_capabilities("a");
         p->add_capabilities("b");
         p->set_busy_session("s");
         p->set_timestamp_ms(9);
         p->set_app_version("v");
         return m;
       }},
  };
}

TEST(MessagePushGolden, EveryEnvelopeMemberAndItsFields) {
  std::vector<Row> rows = LoginAndStrategyRows();
  for (Row& row : InvestorAndReplyRows()) rows.push_back(std::move(row));
  for (Row& row : BalanceRelayAndAgentRows()) rows.push_back(std::move(row));
  int cases_seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string frame = FromHex(row.hex);
    EXPECT_EQ(Hex(row.build().SerializeAsString()), Hex(frame));
    PushMessage parsed;
    ASSERT_TRUE(parsed.ParseFromString(frame));
    EXPECT_EQ(parsed.message_type_case(), row.expected_case);
    EXPECT_EQ(Hex(parsed.SerializeAsString()), Hex(frame));
    ++cases_seen;
  }
  // A member added to the envelope needs its row here.
  EXPECT_EQ(cases_seen, PushMessage::descriptor()->oneof_decl(0)->field_count());
}

}  // namespace
