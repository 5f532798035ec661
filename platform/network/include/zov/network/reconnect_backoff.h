#pragma once
// Delay before the next reconnection attempt: starts small, doubles per
// failed attempt up to a ceiling, and starts small again after a good login,
// so a dead server is not hammered in a tight loop.

#include <algorithm>
#include <cstdint>

namespace zov::network {

class ReconnectBackoff {
 public:
  ReconnectBackoff(int64_t initial_ms = 500, int64_t max_ms = 30'000)
      : initial_ms_(std::max<int64_t>(1, initial_ms)),
        max_ms_(std::max(initial_ms_, max_ms)),
        next_ms_(initial_ms_) {}

  // The delay to wait now; the one after it doubles.
  int64_t Next() {
    const int64_t delay_ms = next_ms_;
    next_ms_ = std::min(max_ms_, next_ms_ * 2);
    return delay_ms;
  }
  void Reset() { next_ms_ = initial_ms_; }
  int64_t Peek() const { return next_ms_; }
  // No delay handed out since the start or the last Reset.
  bool AtStart() const { return next_ms_ == initial_ms_; }

 private:
  int64_t initial_ms_;
  int64_t max_ms_;
  int64_t next_ms_;
};

}  // namespace zov::network
