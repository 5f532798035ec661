#pragma once
// SpSession: the process-wide SP connection state shared by the library's
// callbacks, the login step, the order flow and the runner, under one mutex.

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace quorvel::gateway::sp {

struct SpSessionValues {
  std::string configuredUserId;
  std::string confirmedUserId;
  std::string accountLoginNo;
  std::string currentAccNo;  // at most 15 characters
  int loginCount = 0;        // successful user-level logins; never decreased
  bool loggedIn = false;     // a current user-level login (cleared by a refusal or logout)
  bool quotePortReady = false;
  std::map<std::string, std::string> symbolMap;

  const std::string& EffectiveUserId() const {
    return confirmedUserId.empty() ? configuredUserId : confirmedUserId;
  }
};

class SpSession {
 public:
  static SpSession& Get();

  SpSessionValues Snapshot() const;
  template <typename Fn>
  void Update(Fn&& fn) {
    std::lock_guard<std::mutex> lock(mu_);
    fn(values_);
  }
  std::string EffectiveUserId() const;
  bool CanOrder() const;
  // Back to the state of a fresh process (tests).
  void Reset();

 private:
  SpSession();
  mutable std::mutex mu_;
  SpSessionValues values_;
};

}  // namespace quorvel::gateway::sp
