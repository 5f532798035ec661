#pragma once
// Services the main window owns but other areas build: the voice announcer,
// the two agent managers, the phone bridge and the strategy workspace. Each comes from a factory the
// program installs; a missing factory leaves the member empty, and every
// step that uses it is skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CPaintManagerUI;
}
namespace message_push {
class AgentChatMsg;
class AgentPresence;
}  // namespace message_push
namespace quorvel::agent {
class GlobalAgentManager;
}
namespace quorvel::strategy {
class IStrategyWorkspace;
}

namespace quorvel::mainframe {

class IVoiceAnnouncer {
 public:
  virtual ~IVoiceAnnouncer() = default;
  virtual void Stop() = 0;
  virtual void SetSpeed(float /*speed*/) {}
  // Replaces (clear_first) or extends the queue of texts to speak.
  virtual void Enqueue(const std::vector<std::string>& /*texts*/, bool /*clear_first*/) {}
  // Plays the queue; a runner stopped on leaving its page starts again.
  virtual void Resume() {}
  virtual void Pause() {}
};

class IAgentSessionManager {
 public:
  virtual ~IAgentSessionManager() = default;
  virtual void ReloadStrategyCodeForAgent(int32_t strategy_id) = 0;
  virtual void ShutdownAllSessions() = 0;
  // A finished backtest reaches the sessions that wait for it.
  virtual void NotifyAgentBacktestFinished(int32_t /*strategy_id*/) {}
  // A click the agent panel claims (its own names only); true when handled.
  virtual bool HandleAgentPanelClick(const std::string& /*name*/, int32_t /*backtest_strategy_id*/) {
    return false;
  }
  // Enter in an edit of the agent panel ("ai_agent.input" sends its text).
  virtual bool HandleAgentInputEvent(const std::string& /*name*/, int32_t /*backtest_strategy_id*/) {
    return false;
  }
};

class IGlobalAgentManager {
 public:
  virtual ~IGlobalAgentManager() = default;
  virtual void PollAgents() = 0;
  virtual void ShutdownAllAgents() = 0;
  virtual void OnBacktestFinished(int32_t /*strategy_id*/) {}
  // Every agent event; empty removes the observer.
  virtual void SetEventObserver(std::function<void(const nlohmann::json& event)> /*observer*/) {}
  // Decides each host tool call (0 run, 1 refuse, other: wait); empty removes the gate.
  virtual void SetToolGate(
      std::function<int32_t(const std::string& agent_id, const std::string& tool_name,
                            const nlohmann::json& input, std::string& reason)> /*gate*/) {}
  // The dock: 0 hidden, 1 docked, 2 expanded; the width is clamped to 280..900.
  virtual int GetDockMode() const { return 0; }
  virtual int DockWidth() const { return 0; }
  virtual void SetDockMode(int /*mode*/) {}
  virtual void SetDockWidth(int /*width*/) {}
  // One command text of the agent page ("agent_host").
  virtual void HandleJsCommand(const std::string& /*command*/) {}
  // Sends the agent page its state once it has loaded.
  virtual void BuildUiSnapshot() {}
  virtual void ToggleDock() {}
  // Sizes the dock, its splitter and its pane from the dock mode (also after a skin change).
  virtual void LayoutDock() {}
  // The manager itself, for the phone bridge; null when the adapter has none.
  virtual agent::GlobalAgentManager* Manager() { return nullptr; }
};

class IMobileAgentBridge {
 public:
  virtual ~IMobileAgentBridge() = default;
  virtual void CheckCapabilityExpiry() = 0;
  virtual void Stop() = 0;
  // One chat message from the phone; the caller frees it.
  virtual void HandleInboundChat(const message_push::AgentChatMsg& /*message*/) {}
  // A presence on the user's channel: the user's other terminals.
  virtual void HandleInboundPresence(const message_push::AgentPresence& /*presence*/) {}
  virtual void ForwardAgentEvent(const nlohmann::json& /*event*/) {}
  virtual int32_t DecideToolGate(const std::string& /*agent_id*/, const std::string& /*tool_name*/,
                                 const nlohmann::json& /*input*/, std::string& /*reason*/) {
    return 0;
  }
  virtual std::pair<bool, std::string> OnCapabilityRequest(const nlohmann::json& /*request*/) {
    return {false, "手机远程会话未启用，无法申请权限。"};
  }
  // The same with the caller's owner id ("global:{agent id}"): only the
  // phone's own agent may raise the phone session's level.
  virtual std::pair<bool, std::string> OnCapabilityRequestFrom(const nlohmann::json& request,
                                                               const std::string& /*caller*/) {
    return OnCapabilityRequest(request);
  }
  // The status bar's phone pill: its text, its level (0 disabled, 1 not
  // ready or busy, 2 ready) and the recent log lines.
  virtual std::string GetStatusText() const { return {}; }
  virtual int GetPanelState() const { return 0; }
  virtual std::vector<std::string> GetRecentLog() const { return {}; }
};

struct MainFrameServices {
  std::function<std::unique_ptr<IVoiceAnnouncer>(zov::uikit::HWND)> make_voice_announcer;
  std::function<std::unique_ptr<IAgentSessionManager>(zov::uikit::HWND)> make_agent_session_manager;
  std::function<std::unique_ptr<IGlobalAgentManager>(zov::uikit::HWND, zov::uikit::CPaintManagerUI&)>
      make_global_agent_manager;
  std::function<std::unique_ptr<IMobileAgentBridge>(IGlobalAgentManager&)> make_mobile_agent_bridge;
  // The one strategy workspace of the pages and the posted export; without
  // it the window keeps the files alone (`strategy::MakeFolderStrategyWorkspace`).
  std::function<std::unique_ptr<strategy::IStrategyWorkspace>()> make_strategy_workspace;
};

// The services the program's main window is made with: the program fills
// them at start-up, before the window is made.
MainFrameServices& ProgramMainFrameServices();

}  // namespace quorvel::mainframe
