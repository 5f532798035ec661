#pragma once
// The tick server, `ticks.Ticks`: a day's ticks and K-lines of any period,
// generated from a fixed seed per symbol and day (see TickGenerator), up to
// the world clock's now: today's later hours have not happened yet.

#include "sandbox/core/grpc_sandbox_service.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"
#include "zov/clock.h"
#include "zov/time_text.h"

namespace sandbox {

class TicksService final : public GrpcSandboxService {
 public:
  TicksService(const DemoData* demo, const TickGenerator* generator,
               const zov::IClock* clock = &zov::SystemClock::Instance());
  ~TicksService() override;

 private:
  const DemoData* demo_;
  const TickGenerator* generator_;
  const zov::IClock* clock_;
  // The exchange's wall time now, milliseconds (ticks and bars are stamped so).
  int64_t NowOnExchangeMs() const { return clock_->WallMs() + zov::kExchangeUtcOffsetSeconds * 1000; }
};

}  // namespace sandbox
