#pragma once
// The remote area's factories for the main window's services: the voice
// announcer (WM_USER+126 carries each playback state), the phone bridge,
// bound to the global agent manager as the main window builds it, and the
// strategy workspace (`MakeProgramStrategyWorkspace`); a least global agent
// manager when no other area installs one.

#include <functional>
#include <string>

#include "mainframe/main_frame_services.h"

namespace quorvel::remote {

inline constexpr unsigned kMsgVoiceState = 0x0400 + 126;

// The global agent manager behind what the global-agent factory made; null when none.
using GlobalAgentManagerResolver = std::function<agent::GlobalAgentManager*(mainframe::IGlobalAgentManager&)>;

// Sets the factories that are still empty; the bridge's presence carries
// `app_version`. Without a resolver the made manager's Manager() is asked.
void InstallRemoteServices(mainframe::MainFrameServices& services, const std::string& app_version,
                           GlobalAgentManagerResolver manager_of = {});

}  // namespace quorvel::remote
