// The earlier order-channel revision (SP and IB gateways) reads a frame of the
// full revision's account synchronisation as an unknown field.
#include <gtest/gtest.h>

#include <string>

#include "investor.pb.h"

TEST(EarlierInvestorRevision, SyncAccountRequestIsUnknown) {
  // PushMessage{sync_account_req{request_id = 4}} as the full revision writes it.
  const std::string frame("\x42\x02\x18\x04", 4);
  investor::PushMessage msg;
  ASSERT_TRUE(msg.ParseFromString(frame));
  EXPECT_EQ(msg.message_type_case(), investor::PushMessage::MESSAGE_TYPE_NOT_SET);
  EXPECT_EQ(investor::PushMessage::descriptor()->FindFieldByNumber(8), nullptr);
}
