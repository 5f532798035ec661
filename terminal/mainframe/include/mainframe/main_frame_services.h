#pragma once
// Services the main window owns but other areas build: the voice announcer,
// the two agent managers and the phone bridge. Each comes from a factory the
// program installs; a missing factory leaves the member empty, and every
// step that uses it is skipped.

#include <cstdint>
#include <functional>
#include <memory>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CPaintManagerUI;
}

namespace quorvel::mainframe {

class IVoiceAnnouncer {
 public:
  virtual ~IVoiceAnnouncer() = default;
  virtual void Stop() = 0;
};

class IAgentSessionManager {
 public:
  virtual ~IAgentSessionManager() = default;
  virtual void ReloadStrategyCodeForAgent(int32_t strategy_id) = 0;
  virtual void ShutdownAllSessions() = 0;
  // A backtest of the strategy has finished (strategy status, kind 5).
  virtual void NotifyAgentBacktestFinished(int32_t /*strategy_id*/) {}
};

class IGlobalAgentManager {
 public:
  virtual ~IGlobalAgentManager() = default;
  virtual void PollAgents() = 0;
  virtual void ShutdownAllAgents() = 0;
  virtual void OnBacktestFinished(int32_t /*strategy_id*/) {}
  virtual void ToggleDock() {}
  // After a skin change.
  virtual void LayoutDock() {}
};

class IMobileAgentBridge {
 public:
  virtual ~IMobileAgentBridge() = default;
  virtual void CheckCapabilityExpiry() = 0;
  virtual void Stop() = 0;
};

struct MainFrameServices {
  std::function<std::unique_ptr<IVoiceAnnouncer>(zov::uikit::HWND)> make_voice_announcer;
  std::function<std::unique_ptr<IAgentSessionManager>(zov::uikit::HWND)> make_agent_session_manager;
  std::function<std::unique_ptr<IGlobalAgentManager>(zov::uikit::HWND, zov::uikit::CPaintManagerUI&)>
      make_global_agent_manager;
  std::function<std::unique_ptr<IMobileAgentBridge>(IGlobalAgentManager&)> make_mobile_agent_bridge;
};

// The services the program's main window is made with: the program fills
// them at start-up, before the window is made.
MainFrameServices& ProgramMainFrameServices();

}  // namespace quorvel::mainframe
