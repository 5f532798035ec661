#pragma once
// The data centre, `datacenter.DataCenter`: reference data from the demo
// files (products, stocks, instruments, market symbols, plates, pools, news,
// fundamentals, ex-rights), K-lines from the tick generator, and the records
// stored per strategy (universe, logs, balances, orders, positions, holds,
// daily P/L, backtest results), read back as written.

#include <mutex>

#include "sandbox/core/channel_bus.h"
#include "sandbox/core/grpc_sandbox_service.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"

namespace sandbox {

class DataCenterService final : public GrpcSandboxService {
 public:
  // `bus` (may be null) carries the status a changed stock pool announces.
  DataCenterService(SandboxState* state, const DemoData* demo, const TickGenerator* generator,
                    ChannelBus* bus = nullptr);
  ~DataCenterService() override;

 private:
  void RegisterReferenceRpcs();
  void RegisterInstrumentRpcs();
  void RegisterSymbolDataRpcs();
  void RegisterMarketWatchRpcs();
  void RegisterRecordRpcs();
  void RegisterBacktestRpcs();

  SandboxState* state_;
  const TickGenerator* generator_;
  ChannelBus* bus_;
  // The data centre's own copy: the Update rpcs write into it.
  mutable std::mutex mu_;
  DemoData data_;
};

}  // namespace sandbox
