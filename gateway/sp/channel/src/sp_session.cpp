/*
 * Holds the process's one login state and hands out copies or single answers taken under its
 * mutex, so a caller's snapshot stays whole while another thread writes.
 */
#include "quorvel/gateway/sp/sp_session.h"

#include "quorvel/gateway/sp/sp_config.h"

namespace quorvel::gateway::sp {

SpSession& SpSession::Get() {
  static SpSession session;
  return session;
}

SpSession::SpSession() {
  values_.configuredUserId = SpDeploymentSettings::Get().demo_user_id;
}

SpSessionValues SpSession::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return values_;
}

std::string SpSession::EffectiveUserId() const {
  std::lock_guard<std::mutex> lock(mu_);
  return values_.EffectiveUserId();
}

bool SpSession::CanOrder() const {
  std::lock_guard<std::mutex> lock(mu_);
  return values_.loginCount > 0 && values_.loggedIn;
}

void SpSession::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  values_ = SpSessionValues{};
  // The fresh value has lost the configured user id, so it is filled in again as in the
  // constructor.
  values_.configuredUserId = SpDeploymentSettings::Get().demo_user_id;
}

}  // namespace quorvel::gateway::sp
