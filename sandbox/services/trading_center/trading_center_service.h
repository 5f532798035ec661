#pragma once
// The trading centre, `strategy.StrategyService`: strategy orders, quick
// orders, open holds, account synchronisation and authorisation, answered by
// the trading engine. Every call proves its sender itself (a session token
// or the strategy's api key); `PushStream` carries the order, position and
// balance pushes of the strategies its opening call proved.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sandbox/core/grpc_sandbox_service.h"
#include "sandbox/core/sandbox_log.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/services/trading_center/trading_engine.h"

namespace sandbox {

class TradingCenterService final : public GrpcSandboxService {
 public:
  TradingCenterService(std::shared_ptr<TradingEngine> engine, SandboxState* state, SandboxLog* log);
  ~TradingCenterService() override;

  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override;

  TradingEngine& engine() { return *engine_; }

 private:
  void OnEnginePush(int strategy_id, const std::string& frame);

  std::shared_ptr<TradingEngine> engine_;
  SandboxState* state_;
  SandboxLog* log_;
  int64_t sink_token_ = 0;

  std::mutex mu_;
  std::vector<std::weak_ptr<StreamPeer>> streams_;
};

}  // namespace sandbox
