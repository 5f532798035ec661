#pragma once
// The strategy centre, `strategy_center.StrategyCenterService`: accounts with
// verification codes and digest logins, the users' strategies and trade
// investors, and the push stream the gateways hold. Serves the terminal's and
// the gateways' schema revisions on one port. Starting a backtest strategy runs
// a buy-and-hold backtest on the spot (see service_backtest.h).
//
// A login returns a session token; every later call that acts as the user
// carries it (the requests have no field for it, so it travels as metadata),
// and a strategy or investor answers only to its owner. A gateway or runner
// proves its investor or strategy by that object's api key on each call, or
// once on its push stream for that stream's frames. Nothing is bound to a
// connection or a port.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sandbox/core/channel_bus.h"
#include "sandbox/core/grpc_sandbox_service.h"
#include "sandbox/core/sandbox_log.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"

namespace sandbox {

struct StrategyCenterOptions {
  int code_valid_ms = 5 * 60 * 1000;  // lifetime of a verification code
  int code_max_attempts = 5;          // wrong guesses before a code is void
  // Api key of an investor saved without an auth code: the gateway
  // configuration writer puts this placeholder in their files.
  std::string default_investor_apikey = "your_apikey";
};

class StrategyCenterService final : public GrpcSandboxService {
 public:
  StrategyCenterService(SandboxState* state, const DemoData* demo, const TickGenerator* generator,
                        ChannelBus* bus, SandboxLog* log, StrategyCenterOptions options = {});
  ~StrategyCenterService() override;

  // Gateway streams open for an investor (for tests).
  int OpenInvestorStreams(int investor_id) const;

 private:
  struct PendingCode {
    std::string code;
    int purpose = 0;  // operate_type: 1 register, 2 reset password
    int64_t expires_ms = 0;
    int attempts = 0;
  };
  // What one push stream proved with its auth frames; gone with the stream.
  struct StreamAuth {
    std::set<int> investors;
    std::set<int> strategies;
  };

  void RegisterAccountRpcs();
  void RegisterStrategyRpcs();
  void RegisterInvestorRpcs();
  void RegisterGatewayRpcs();

  bool StreamHolds(const StreamPeer* stream, int investor_id, int strategy_id) const;
  // The strategy when the caller's session owns it.
  std::optional<StrategyRecord> OwnedStrategy(const CallInfo& call, int strategy_id) const;
  std::optional<InvestorRecord> OwnedInvestor(const CallInfo& call, int investor_id) const;
  // True when the call carries the investor's api key (its gateway's).
  bool CarriesInvestorKey(const CallInfo& call, int investor_id) const;
  std::string InvestorApiKey(const InvestorRecord& investor) const;
  // Checks and consumes a code; empty text on success, else the refusal.
  std::string CheckCode(const std::string& mobile, const std::string& code, int purpose);

  void PublishStrategyStatus(int strategy_id, int status);
  // Stores a log line and pushes it on the strategy's or investor's log channel.
  void LogStrategy(int strategy_id, int level, const std::string& text);
  void LogInvestor(int investor_id, int level, const std::string& text);
  // A started investor or an open gateway stream.
  bool GatewayConnected(int investor_id) const;
  void PublishInvestorStatus(int investor_id, int status);
  void SendActionStatus(int investor_id, int status);

  SandboxState* state_;
  const DemoData* demo_;
  const TickGenerator* generator_;
  ChannelBus* bus_;
  SandboxLog* log_;
  StrategyCenterOptions options_;

  mutable std::mutex mu_;
  std::map<std::string, PendingCode> codes_;  // by mobile
  std::map<const StreamPeer*, StreamAuth> stream_auth_;
  std::map<int, std::vector<std::weak_ptr<StreamPeer>>> investor_streams_;
};

}  // namespace sandbox
