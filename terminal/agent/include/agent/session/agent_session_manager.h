#pragma once
// The backtest page's agent sessions: at most one agent process per
// strategy, their host-tool calls, the deferred backtest answer, the idle
// time-out and the code-modified list the page reloads editors from. Runs on
// the UI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "agent/config/agent_config.h"
#include "agent/core/agent_process.h"
#include "agent/core/host_tool_types.h"

namespace zov {
class IClock;
}

namespace quorvel::agent {

inline constexpr uint32_t kBusyIdleTimeoutMs = 180000;

class AgentSessionManager {
 public:
  // `clock` drives the idle time-out and the backtest deadline (the system's
  // when null); without a factory the process-wide one makes the processes.
  explicit AgentSessionManager(AgentProcessFactory factory = {}, const zov::IClock* clock = nullptr);
  ~AgentSessionManager();
  AgentSessionManager(const AgentSessionManager&) = delete;
  AgentSessionManager& operator=(const AgentSessionManager&) = delete;

  void SetOwnerWindow(void* window) { owner_window_ = window; }
  bool LoadConfig();
  bool SaveConfig();
  void SetConfig(const AgentConfig& config) { config_ = config; }
  const AgentConfig& Config() const { return config_; }

  IAgentProcess* FindSession(int32_t strategy_id) const;
  int32_t GetSessionState(int32_t strategy_id) const;
  uint64_t GetSessionRevision(int32_t strategy_id) const;
  std::vector<AgentChatEntry> GetSessionTranscript(int32_t strategy_id) const;
  void GetTokenUsage(int32_t strategy_id, int64_t& input, int64_t& output) const;

  bool StartAgent(int32_t strategy_id, const std::string& name);
  bool SendUserText(int32_t strategy_id, const std::string& text);
  bool RunQuickAction(int32_t strategy_id, const std::string& action);
  void DestroySessionSync(int32_t strategy_id, bool wait);
  void ShutdownAllSessions();
  void PollSessions();
  std::vector<int32_t> TakeCodeModifiedStrategies();
  void SendBacktestResult(int32_t strategy_id);

  HostToolContext& ToolContext() { return context_; }
  // The session's working folder, created when missing.
  static std::string GetSessionWorkspaceDir(int32_t strategy_id, const std::string& name);
  // The owner id a session's calls carry.
  static std::string OwnerIdOf(int32_t strategy_id) { return "strategy:" + std::to_string(strategy_id); }

 private:
  uint32_t TickMs() const;
  std::unique_ptr<IAgentProcess> NewProcess();
  // The session that waits for the pending backtest (its owner), else the
  // session of `strategy_id`.
  IAgentProcess* WaiterOf(const std::string& owner_id, int32_t strategy_id) const;

  AgentProcessFactory factory_;
  const zov::IClock* clock_;
  void* owner_window_ = nullptr;
  AgentConfig config_;
  std::unordered_map<int32_t, std::unique_ptr<IAgentProcess>> sessions_;
  HostToolContext context_;
  std::vector<int32_t> code_modified_;
  // Quick-action prompts chosen while their session was starting; sent when it is ready.
  std::map<int32_t, std::string> queued_prompts_;
  // Sessions shutting down in the background; joined by ShutdownAllSessions so
  // none outlives the manager (or the process's exit).
  std::vector<std::thread> background_shutdowns_;
};

}  // namespace quorvel::agent
