#pragma once
// What the global agent manager remembers of each agent's run between
// polls: the state and chat revision the page was last given, when a start
// began, and the message that launched the agent, held until it is ready.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quorvel::agent {

class AgentRunBook {
 public:
  // An agent closed or started again: nothing of its run is left.
  void Forget(const std::string& id);

  void MarkPushed(const std::string& id, int32_t state) { pushed_states_[id] = state; }
  bool StateChanged(const std::string& id, int32_t state) const;
  void MarkSynced(const std::string& id, uint64_t revision) { synced_revisions_[id] = revision; }
  bool ChatChanged(const std::string& id, uint64_t revision) const;

  void MarkStarting(const std::string& id, int64_t now_ms) { started_at_[id] = now_ms; }
  // Ends the start; true when one was under way.
  bool EndStart(const std::string& id) { return started_at_.erase(id) != 0; }
  // A start under way for `timeout_ms` or longer.
  bool StartOverdue(const std::string& id, int64_t now_ms, int64_t timeout_ms) const;

  void Hold(const std::string& id, const std::string& text) { held_messages_[id] = text; }
  std::optional<std::string> TakeHeld(const std::string& id);
  void DropHeld(const std::string& id) { held_messages_.erase(id); }

 private:
  std::map<std::string, int32_t> pushed_states_;
  std::map<std::string, uint64_t> synced_revisions_;
  std::map<std::string, int64_t> started_at_;         // steady ms of the launch, while starting
  std::map<std::string, std::string> held_messages_;  // the message that launched the agent
};

}  // namespace quorvel::agent
