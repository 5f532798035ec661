#pragma once
// A sandbox world with the live services on free loopback ports, a pinned
// clock (a Wednesday morning in the A-share session) and no timers: tests
// drive the quote pushes and the order matching themselves.

#include <memory>
#include <string>

#include "message_push.pb.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "ws_test_client.h"
#include "zov/clock.h"

namespace sandbox::testing {

// 2024-01-03 10:00:00 in Shanghai.
constexpr int64_t kMorningMs = 1704247200000;

struct LiveWorld {
  explicit LiveWorld(LiveServicesOptions options = Quiet());
  ~LiveWorld();

  static LiveServicesOptions Quiet();

  // A strategy of `user_id`; `investor_id` binds it to a trade investor.
  StrategyRecord AddStrategy(int user_id, double init_cash = 1000000, int investor_id = 0);
  InvestorRecord AddInvestor(int user_id, const std::string& auth_code, const std::string& account = "",
                             const std::string& gateway = "ctp");

  zov::ManualClock clock{kMorningMs};
  std::unique_ptr<Sandbox> world;
  LiveServices live;
};

// Logs a client in at the message centre; returns the answer (code 0 = in).
message_push::UserLoginRsp LoginPush(WsTestClient& client, const std::string& user, const std::string& token);
// Subscribes one channel; returns the answer.
message_push::SubscriberRsp SubscribePush(WsTestClient& client, const std::string& channel);

}  // namespace sandbox::testing
