// The gateway build of the schemas: the wire points where it differs from the
// terminal's build, and the legacy order envelope.
#include <gtest/gtest.h>

#include <string>

#include "common.pb.h"
#include "datacenter.grpc.pb.h"
#include "datafeed.pb.h"
#include "golden_frames.h"
#include "investor.pb.h"
#include "investor_api.pb.h"
#include "message_push.pb.h"
#include "strategy_center.grpc.pb.h"

namespace {

// Field 1 is the strategy id and field 2 the status here, each a varint: tag 1<<3 gives 0x08, tag
// 2<<3 gives 0x10, so the push is 08 07 10 03. Swapping the two numbers in the schema still
// compiles and fails only here.
TEST(GatewaySchema, StrategyStatusPushPutsStrategyFirst) {
  strategy_center::StrategyStatusPush push;
  push.set_strategy_id(7);
  push.set_status(strategy_center::STOPPING);
  EXPECT_EQ(push.SerializeAsString(), quorvel::gateway::testing::golden::kGatewayStrategyStatusPush);

  // The envelope adds tag 2<<3|2 = 0x12 and the length 4 in front of the same four bytes.
  strategy_center::PushMessage frame;
  *frame.mutable_strategy_status() = push;
  EXPECT_EQ(frame.SerializeAsString(), quorvel::gateway::testing::golden::kGatewayStrategyStatusPushFrame);
}

// Both builds have a varint in field 1, so 08 03 parses without an error: the 3 that meant
// STOPPING becomes strategy id 3, and the absent status reads as its default. The result of the
// parse cannot reveal that the builds were mixed.
TEST(GatewaySchema, TerminalStrategyStatusPushReadsStatusAsStrategyId) {
  strategy_center::StrategyStatusPush push;
  ASSERT_TRUE(push.ParseFromString(quorvel::gateway::testing::golden::kTerminalStrategyStatusPush));
  EXPECT_EQ(push.strategy_id(), 3);
  EXPECT_EQ(push.status(), strategy_center::STARTING);
}

TEST(GatewaySchema, ActionStatusDefaultsAndStrategyCentreShape) {
  strategy_center::PushMessage msg;
  // The length 2 has to be passed, because the bytes contain a NUL at which a plain literal would
  // end. 0x1a is 3<<3|2, an empty member 3, and that is enough to set the oneof case.
  ASSERT_TRUE(msg.ParseFromString(std::string("\x1a\x00", 2)));  // action_status, no fields
  ASSERT_EQ(msg.message_type_case(), strategy_center::PushMessage::kActionStatus);
  EXPECT_EQ(msg.action_status().status(), strategy_center::STARTING);

  const auto* service =
      strategy_center::PushMessage::descriptor()->file()->FindServiceByName("StrategyCenterService");
  // Methods are indexed from 0 in declaration order, so 12 and 23 are the 13th and the last of 24.
  // Inserting a method earlier in the service moves both.
  ASSERT_EQ(service->method_count(), 24);
  const auto* push_stream = service->FindMethodByName("PushStream");
  ASSERT_NE(push_stream, nullptr);
  EXPECT_TRUE(push_stream->client_streaming() && push_stream->server_streaming());
  EXPECT_EQ(service->method(12)->name(), "ReportInvestorProcessExited");
  EXPECT_EQ(service->method(23)->name(), "QueryTradeInvestor");
  EXPECT_EQ(service->FindMethodByName("UpdateTradeInvestor"), nullptr);
  // gRPC uses this string as the request path, so renaming the package or service cuts off callers
  // even when the messages still match.
  EXPECT_EQ(std::string("/") + service->full_name() + "/ReportInvestorProcessExited",
            "/strategy_center.StrategyCenterService/ReportInvestorProcessExited");
}

TEST(GatewaySchema, LegacyEnvelopeOverlapsPushMessage) {
  struct Row {
    const char* name;
    common::ApiType type;
    investor::PushMessage::MessageTypeCase read_as;
  };
  const Row rows[] = {
      // Fields 2 and 3 match PushMessage members 2 and 3; field 1 lands in the unknown set.
      {"login reply", common::USER_LOGIN, investor::PushMessage::kUserLoginRsp},
      {"create order", common::CREATE_ORDER, investor::PushMessage::kCreateOrderReq},
      // Field 4 is member 4 (create_order_rsp), which a gateway ignores.
      {"cancel order", common::CANCEL_ORDER, investor::PushMessage::kCreateOrderRsp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    investor_api::ApiRequest legacy;
    legacy.set_type(row.type);
    // One member is filled per row, so that member alone decides which oneof case the reader sees.
    if (row.type == common::USER_LOGIN) legacy.mutable_user_login()->set_investor_id(12);
    if (row.type == common::CREATE_ORDER) legacy.mutable_create_order()->set_order_id(5);
    if (row.type == common::CANCEL_ORDER) {
      legacy.mutable_cancel_order()->set_order_id(5);
      legacy.mutable_cancel_order()->set_symbol("rb2501");
    }
    investor::PushMessage msg;
    ASSERT_TRUE(msg.ParseFromString(legacy.SerializeAsString()));
    EXPECT_EQ(msg.message_type_case(), row.read_as);
    EXPECT_FALSE(msg.GetReflection()->GetUnknownFields(msg).empty());
  }
}

TEST(GatewaySchema, InvestorFramesDropInvalidUtf8AndKeepDefaults) {
  investor::PushMessage bad;
  bad.mutable_order_push()->set_status_msg("ok");
  std::string bytes = bad.SerializeAsString();
  // 0xff occurs in no valid UTF-8 text. The length stays 2, so the frame's structure is intact and
  // the text check alone makes the parse fail.
  bytes[bytes.size() - 1] = '\xff';  // last byte of the status_msg text
  investor::PushMessage parsed;
  EXPECT_FALSE(parsed.ParseFromString(bytes));

  investor::PushMessage login;
  login.mutable_user_login_rsp();  // accepted: code 0 travels implicitly
  // ParseFromString clears the message first, so nothing of the failed parse above carries over
  // into this one.
  ASSERT_TRUE(parsed.ParseFromString(login.SerializeAsString()));
  EXPECT_EQ(parsed.user_login_rsp().code(), 0);
  EXPECT_TRUE(parsed.user_login_rsp().message().empty());

  investor::PushMessage sync;
  sync.mutable_sync_account_req()->set_request_id(4);
  ASSERT_TRUE(parsed.ParseFromString(sync.SerializeAsString()));
  EXPECT_EQ(parsed.sync_account_req().request_id(), 4);
}

TEST(GatewaySchema, MessagePushIgnoresTerminalOnlyMembers) {
  // Member 20 (agent chat) of the terminal's revision, empty.
  message_push::PushMessage msg;
  // a2 01 is one two-byte tag: 0x22 + (1<<7) = 162 = 20<<3|2, followed by length 0.
  ASSERT_TRUE(msg.ParseFromString(std::string("\xa2\x01\x00", 3)));
  EXPECT_EQ(msg.message_type_case(), message_push::PushMessage::MESSAGE_TYPE_NOT_SET);

  message_push::PushMessage status;
  status.mutable_investor_status_push()->set_investor_id(12);
  ASSERT_TRUE(msg.ParseFromString(status.SerializeAsString()));
  EXPECT_EQ(msg.investor_status_push().status(), message_push::INVESTOR_STARTING);
}

TEST(GatewaySchema, DatafeedAndDatacenterRevisions) {
  // A terminal KLine with buy_volume (7) and sell_volume (8).
  datafeed::KLine bar;
  // Tags 0x30, 0x38 and 0x40 are fields 6, 7 and 8 with the values 5, 2 and 3. Field 6 is the
  // volume; the other two are kept as unknown fields.
  ASSERT_TRUE(bar.ParseFromString(std::string("\x30\x05\x38\x02\x40\x03", 6)));
  EXPECT_EQ(bar.volume(), 5);
  EXPECT_FALSE(bar.GetReflection()->GetUnknownFields(bar).empty());

  datafeed::DF_ApiReply reply;
  ASSERT_TRUE(reply.ParseFromString(""));
  // An empty reply already names USER_LOGIN as its api, so a reader must ask has_user_login()
  // before it takes the reply for a login answer.
  EXPECT_EQ(reply.api(), datafeed::USER_LOGIN);
  EXPECT_FALSE(reply.has_user_login());

  const auto* service = datacenter::Instrument::descriptor()->file()->FindServiceByName("DataCenter");
  EXPECT_EQ(service->method_count(), 53);
  EXPECT_EQ(service->method(33)->name(), "AddUserStock");
  EXPECT_EQ(service->method(34)->name(), "RemoveUserStock");
  EXPECT_EQ(service->FindMethodByName("DeleteInvestorLogs"), nullptr);
  EXPECT_NE(datacenter::Instrument::descriptor()->FindFieldByNumber(16), nullptr);
  EXPECT_NE(datacenter::StrategyLog::descriptor()->FindFieldByName("seq"), nullptr);
}

}  // namespace
