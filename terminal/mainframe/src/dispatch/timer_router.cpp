/*
 * Runs the callback stored for a timer id, at index id minus one; known ids without a callback
 * still return true.
 */
#include "mainframe/dispatch/timer_router.h"

namespace quorvel::mainframe {

void TimerRouter::Set(zov::uikit::UINT id, Tick tick) {
  if (id >= kTimerUiTick && id <= kTimerWatchdogs) ticks_[id - 1] = std::move(tick);
}

bool TimerRouter::Dispatch(zov::uikit::UINT id) {
  if (id < kTimerUiTick || id > kTimerWatchdogs) return false;
  if (const Tick& tick = ticks_[id - 1]) tick();
  return true;
}

}  // namespace quorvel::mainframe
