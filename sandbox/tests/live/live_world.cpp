/*
 * Brings up a sandbox with the live services attached, on a clock that a test moves by hand, and
 * stops it again on destruction. The record helpers write straight into the world's state, while
 * the push helpers each send one frame and take the next frame on that client as its answer, so a
 * push that arrives in between would be read as the answer.
 */
#include "live_world.h"

#include <gtest/gtest.h>

namespace sandbox::testing {

LiveServicesOptions LiveWorld::Quiet() {
  LiveServicesOptions options;
  options.quote_feed.push_interval_ms = 0;
  options.trading.match_interval_ms = 0;
  options.trading.gateway_sync_timeout_ms = 2000;
  return options;
}

LiveWorld::LiveWorld(LiveServicesOptions options) {
  SandboxOptions world_options = SandboxOptions::ForTests();
  // The world reads time through this pointer; `clock` is declared before `world`, so it is
  // destroyed after it.
  world_options.clock = &clock;
  world = std::make_unique<Sandbox>(world_options);
  live = AddLiveServices(*world, options);
  auto started = world->Start();
  // A constructor cannot use the ASSERT macros, so a failed start is recorded and the test body
  // still runs.
  EXPECT_TRUE(started.ok()) << started.message();
}

LiveWorld::~LiveWorld() {
  world->Stop();
}

StrategyRecord LiveWorld::AddStrategy(int user_id, double init_cash, int investor_id) {
  StrategyRecord record;
  record.user_id = user_id;
  record.name = "test strategy";
  // An investor id of 0 means unbound: AddStrategy(1001) gives run type 2, and passing a real
  // investor id gives 3.
  record.run_type = investor_id != 0 ? 3 : 2;
  record.init_cash = init_cash;
  record.investor_id = investor_id;
  return world->state().CreateStrategy(record);
}

InvestorRecord LiveWorld::AddInvestor(int user_id, const std::string& auth_code, const std::string& account,
                                      const std::string& gateway) {
  InvestorRecord record;
  record.user_id = user_id;
  record.auth_code = auth_code;
  record.trade_account = account;
  record.gateway = gateway;
  return world->state().CreateInvestor(record);
}

message_push::UserLoginRsp LoginPush(WsTestClient& client, const std::string& user,
                                     const std::string& token) {
  message_push::PushMessage frame;
  frame.mutable_user_login_req()->set_user_id(user);
  frame.mutable_user_login_req()->set_token(token);
  client.Send(frame.SerializeAsString());
  message_push::PushMessage answer;
  if (auto bytes = client.Next()) answer.ParseFromString(*bytes);
  return answer.user_login_rsp();
}

message_push::SubscriberRsp SubscribePush(WsTestClient& client, const std::string& channel) {
  message_push::PushMessage frame;
  frame.mutable_subscriber_req()->add_channels(channel);
  client.Send(frame.SerializeAsString());
  message_push::PushMessage answer;
  // Without an answer both channel lists stay empty, so a check for one granted or one failed
  // channel does not pass by accident.
  if (auto bytes = client.Next()) answer.ParseFromString(*bytes);
  return answer.subscriber_rsp();
}

}  // namespace sandbox::testing
