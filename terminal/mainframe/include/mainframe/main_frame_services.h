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
};

class IGlobalAgentManager {
 public:
  virtual ~IGlobalAgentManager() = default;
  virtual void PollAgents() = 0;
  virtual void ShutdownAllAgents() = 0;
  // The dock: 0 hidden, 1 docked, 2 expanded; the width is clamped to 280..900.
  virtual int GetDockMode() const { return 0; }
  virtual int DockWidth() const { return 0; }
  virtual void SetDockMode(int /*mode*/) {}
  virtual void SetDockWidth(int /*width*/) {}
  // One command text of the agent page ("agent_host").
  virtual void HandleJsCommand(const std::string& /*command*/) {}
  // Sends the agent page its state once it has loaded.
  virtual void BuildUiSnapshot() {}
  // Sizes the dock, its splitter and its pane from the dock mode.
  virtual void LayoutDock() {}
};

class IMobileAgentBridge {
 public:
  virtual ~IMobileAgentBridge() = default;
  virtual void CheckCapabilityExpiry() = 0;
  virtual void Stop() = 0;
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
};

}  // namespace quorvel::mainframe
