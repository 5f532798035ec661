/*
 * Answers per-id questions from four maps: whether a state or chat revision differs from the
 * recorded one, whether a start has timed out, and which message is held.
 */
#include "agent/global/agent_run_book.h"

namespace quorvel::agent {

void AgentRunBook::Forget(const std::string& id) {
  pushed_states_.erase(id);
  synced_revisions_.erase(id);
  started_at_.erase(id);
  held_messages_.erase(id);
}

// An id with no record counts as changed.
bool AgentRunBook::StateChanged(const std::string& id, int32_t state) const {
  auto pushed = pushed_states_.find(id);
  return pushed == pushed_states_.end() || pushed->second != state;
}

bool AgentRunBook::ChatChanged(const std::string& id, uint64_t revision) const {
  auto synced = synced_revisions_.find(id);
  return synced == synced_revisions_.end() || synced->second != revision;
}

// An id without a start time is never overdue; reaching timeout_ms exactly already counts.
bool AgentRunBook::StartOverdue(const std::string& id, int64_t now_ms, int64_t timeout_ms) const {
  auto started = started_at_.find(id);
  return started != started_at_.end() && now_ms - started->second >= timeout_ms;
}

std::optional<std::string> AgentRunBook::TakeHeld(const std::string& id) {
  auto held = held_messages_.find(id);
  if (held == held_messages_.end()) return std::nullopt;
  std::string text = std::move(held->second);
  held_messages_.erase(held);
  return text;
}

}  // namespace quorvel::agent
