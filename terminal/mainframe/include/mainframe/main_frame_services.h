#pragma once
// Services the main window owns but other areas build: the voice announcer,
// the two agent managers and the phone bridge. Each comes from a factory the
// program installs; a missing factory leaves the member empty, and every
// step that uses it is skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CPaintManagerUI;
}
namespace message_push {
class AgentChatMsg;
}
namespace quorvel::agent {
class GlobalAgentManager;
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
};

class IGlobalAgentManager {
 public:
  virtual ~IGlobalAgentManager() = default;
  virtual void PollAgents() = 0;
  virtual void ShutdownAllAgents() = 0;
  // The manager itself, for the phone bridge; null when the adapter has none.
  virtual agent::GlobalAgentManager* Manager() { return nullptr; }
};

class IMobileAgentBridge {
 public:
  virtual ~IMobileAgentBridge() = default;
  virtual void CheckCapabilityExpiry() = 0;
  virtual void Stop() = 0;
  // A phone message the message centre relayed (WM_USER+140).
  virtual void OnAgentChatMessage(const message_push::AgentChatMsg& /*message*/) {}
  // The status-bar pill and its popup.
  virtual std::string GetStatusText() const { return "关闭"; }
  virtual int GetPanelState() const { return 0; }
  virtual std::vector<std::string> GetRecentLog() const { return {}; }
};

struct MainFrameServices {
  std::function<std::unique_ptr<IVoiceAnnouncer>(zov::uikit::HWND)> make_voice_announcer;
  std::function<std::unique_ptr<IAgentSessionManager>(zov::uikit::HWND)> make_agent_session_manager;
  std::function<std::unique_ptr<IGlobalAgentManager>(zov::uikit::HWND, zov::uikit::CPaintManagerUI&)>
      make_global_agent_manager;
  std::function<std::unique_ptr<IMobileAgentBridge>(IGlobalAgentManager&)> make_mobile_agent_bridge;
};

}  // namespace quorvel::mainframe
