#pragma once
// One deadline for a run's start-up calls, whatever each call's own: a peer
// that accepts calls and never answers costs the budget once, not each call
// its own time-out in turn. The first call that finds its peer silent or
// unreachable marks the budget failed; the calls after it fail at once with
// the same text, which names the peer.

#include <chrono>
#include <mutex>
#include <string>

#include "zov/clock.h"
#include "zov/result.h"

namespace quorvel::net {

class CallBudget {
 public:
  // Installs itself for the calls this thread makes until it goes.
  explicit CallBudget(std::chrono::milliseconds total,
                      const zov::IClock& clock = zov::SystemClock::Instance());
  ~CallBudget();
  CallBudget(const CallBudget&) = delete;
  CallBudget& operator=(const CallBudget&) = delete;

  // The budget installed on this thread; null outside one.
  static CallBudget* Current();

  // Installs `budget` (null for none) on this thread until it goes: the calls
  // a helper thread makes for its caller count against the caller's budget.
  class Lent {
   public:
    explicit Lent(CallBudget* budget);
    ~Lent();
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

   private:
    CallBudget* outer_;
  };

  // Ok until a call found its peer silent or unreachable.
  zov::Status Failure() const;
  // That call's own words ("服务器 ADDR 在 N 秒内没有应答"); "" while Failure() is ok.
  std::string FailedCallText() const;
  // What a call may still wait: its own deadline, cut to what the budget has left.
  std::chrono::milliseconds Clip(std::chrono::milliseconds wanted) const;
  // A call ended with a gRPC status `code`; a deadline or an unreachable peer fails the budget.
  // `said` is how the call itself told its failure.
  void NoteCallFailed(int code, const std::string& peer, const std::string& message,
                      const std::string& said = {});

 private:
  const zov::IClock& clock_;
  const int64_t end_ms_;
  const std::chrono::milliseconds total_;
  CallBudget* outer_;
  mutable std::mutex mutex_;
  zov::Status failure_;
  std::string failed_call_text_;
};

}  // namespace quorvel::net
