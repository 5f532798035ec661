#pragma once
// Clocks behind an interface so that time-outs, watchdogs and timers can be
// driven by tests. Steady time is for measuring intervals, wall time for
// stamping records.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zov {

class IClock {
 public:
  virtual ~IClock() = default;
  // Monotonic milliseconds from an arbitrary origin.
  virtual int64_t SteadyMs() const = 0;
  // Milliseconds since the Unix epoch.
  virtual int64_t WallMs() const = 0;
};

class SystemClock final : public IClock {
 public:
  int64_t SteadyMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  int64_t WallMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  // Process-wide instance for code that is not handed a clock.
  static SystemClock& Instance() {
    static SystemClock clock;
    return clock;
  }
};

// The system clock moved to start at another moment and running at its pace:
// a sandbox or a bench pinned inside trading hours whatever the hour it runs.
class ShiftedClock final : public IClock {
 public:
  explicit ShiftedClock(int64_t start_wall_ms)
      : shift_ms_(start_wall_ms - SystemClock::Instance().WallMs()) {}
  int64_t SteadyMs() const override { return SystemClock::Instance().SteadyMs(); }
  int64_t WallMs() const override { return SystemClock::Instance().WallMs() + shift_ms_; }

 private:
  int64_t shift_ms_;
};

// A clock that moves only when told; safe to read from other threads.
class ManualClock final : public IClock {
 public:
  explicit ManualClock(int64_t wall_ms = 1'700'000'000'000, int64_t steady_ms = 1'000'000)
      : steady_ms_(steady_ms), wall_ms_(wall_ms) {}
  int64_t SteadyMs() const override { return steady_ms_.load(); }
  int64_t WallMs() const override { return wall_ms_.load(); }
  void Advance(int64_t ms) {
    steady_ms_ += ms;
    wall_ms_ += ms;
  }
  void SetWallMs(int64_t wall_ms) { wall_ms_ = wall_ms; }

 private:
  std::atomic<int64_t> steady_ms_;
  std::atomic<int64_t> wall_ms_;
};

}  // namespace zov
