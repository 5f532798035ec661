#include "agent/core/host_tool_types.h"

#include <zov/clock.h>

namespace quorvel::agent {

HostToolContext::HostToolContext(const zov::IClock* clock_in)
    : clock(clock_in ? clock_in : &zov::SystemClock::Instance()) {}

int64_t HostToolContext::NowMs() const { return clock->SteadyMs(); }

}  // namespace quorvel::agent
