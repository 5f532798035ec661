#pragma once
// The strategy centre, `strategy_center.StrategyCenterService`: accounts with
// verification codes and digest logins, the users' strategies and trade
// investors, and the push stream the gateways hold. Serves the terminal's and
// the gateways' schema revisions on one port. With a runner program set,
// starting a backtest, paper or live strategy runs its code in a child process
// of the terminal's own engine (strategy_runners.h); without one (tests' default)
// a backtest is the buy-and-hold stand-in of service_backtest.h and the other
// modes only change state.
//
// A login returns a session token; every later call that acts as the user
// carries it (the requests have no field for it, so it travels as metadata),
// and a strategy or investor answers only to its owner. A gateway or runner
// proves its investor or strategy by that object's api key on each call, or
// once on its push stream for that stream's frames. Nothing is bound to a
// connection or a port.

#include <functional>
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
#include "sandbox/services/strategy_center/strategy_runners.h"

namespace sandbox_gw::strategy_center {
class InvestorLogPush;
}  // namespace sandbox_gw::strategy_center

namespace sandbox {

struct StrategyCenterOptions {
  int code_valid_ms = 5 * 60 * 1000;  // lifetime of a verification code
  int code_max_attempts = 5;          // wrong guesses before a code is void
  // Api key of an investor saved without an auth code: the gateway
  // configuration writer puts this placeholder in their files.
  std::string default_investor_apikey = "your_apikey";
  // The strategy runner program (quorvel-strategy-runner); empty: the stand-ins.
  std::string runner_program;
  std::string runner_python_home;  // empty: the runner probes for it
};

class StrategyCenterService final : public GrpcSandboxService {
 public:
  StrategyCenterService(SandboxState* state, const DemoData* demo, const TickGenerator* generator,
                        ChannelBus* bus, SandboxLog* log, StrategyCenterOptions options = {});
  ~StrategyCenterService() override;

  // Gateway streams open for an investor (for tests).
  int OpenInvestorStreams(int investor_id) const;
  // Where the runners find the other services, by service name ("ticks_server",
  // "data_center", "quote_feed", "trading_center"); the sandbox sets it.
  void SetServiceAddresses(std::function<std::string(const std::string& name)> address_of);
  // Process ids of the running strategy runners (tests).
  std::vector<int> RunnerPids() const;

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
  void RegisterStrategyRpcs();  // the strategies' records
  void RegisterStrategyRunRpcs();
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
  void PublishInvestorStatus(int investor_id, int status, const std::string& message = {});
  void SendActionStatus(int investor_id, int status);
  // A gateway's log lines: stored, published, and a failed login acted on.
  void OnInvestorLog(const ::sandbox_gw::strategy_center::InvestorLogPush& logs);
  // A gateway's log line saying it cannot log in stops its investor; true when it did.
  bool StopIfLoginFailed(int investor_id, const std::string& text);
  // StartupStrategy of an owned strategy: the refusal text, empty when started.
  std::string StartStrategy(const StrategyRecord& record);
  // Starts the strategy's runner; the refusal text, empty when it runs.
  std::string StartRunner(const StrategyRecord& record);
  // A runner ended by itself (not by StopStrategy): the report stored, or its error told.
  void OnRunnerEnded(const RunnerEnd& end);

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
  // Investors whose gateway failed its login since their last start request: the
  // terminal asks the centre to start only after launching the gateway, so the
  // failure may come first and must not be undone by that request.
  std::set<int> failed_before_start_;
  std::function<std::string(const std::string& name)> address_of_;  // under mu_
  // Last: its watchers call back into the members above until it is gone.
  std::unique_ptr<StrategyRunners> runners_;
};

}  // namespace sandbox
