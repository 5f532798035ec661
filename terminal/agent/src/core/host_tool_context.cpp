/*
 * Falls back to the system clock when none is given, so NowMs can read steady milliseconds without
 * a null check.
 */
#include <zov/clock.h>

#include "agent/core/host_tool_types.h"

namespace quorvel::agent {

HostToolContext::HostToolContext(const zov::IClock* clock_in)
    : clock(clock_in ? clock_in : &zov::SystemClock::Instance()) {}

int64_t HostToolContext::NowMs() const {
  return clock->SteadyMs();
}

}  // namespace quorvel::agent
