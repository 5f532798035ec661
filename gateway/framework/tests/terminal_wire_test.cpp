// The terminal's build against the gateway golden bytes: the two revisions of
// StrategyStatusPush disagree on the wire.
#include <gtest/gtest.h>

#include "golden_frames.h"
#include "strategy_center.pb.h"

TEST(TerminalWire, StrategyStatusPushDiffersFromGatewayBuild) {
  strategy_center::StrategyStatusPush push;
  push.set_status(strategy_center::STOPPING);
  EXPECT_EQ(push.SerializeAsString(), quorvel::gateway::testing::golden::kTerminalStrategyStatusPush);

  strategy_center::StrategyStatusPush read;
  ASSERT_TRUE(read.ParseFromString(quorvel::gateway::testing::golden::kGatewayStrategyStatusPush));
  EXPECT_EQ(static_cast<int>(read.status()), 7);  // the gateway's strategy id
}
