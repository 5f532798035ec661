#pragma once
// The tick server, `ticks.Ticks`: a day's ticks and K-lines of any period,
// generated from a fixed seed per symbol and day (see TickGenerator).

#include "sandbox/core/grpc_sandbox_service.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"

namespace sandbox {

class TicksService final : public GrpcSandboxService {
 public:
  TicksService(const DemoData* demo, const TickGenerator* generator);
  ~TicksService() override;

 private:
  const DemoData* demo_;
  const TickGenerator* generator_;
};

}  // namespace sandbox
