#include "remote/remote_services.h"

#include <memory>

#include "agent/core/agent_hooks.h"
#include "agent/global/global_agent_manager.h"
#include "quorvel/net/message_push_client.h"
#include "remote/bridge/mobile_agent_bridge.h"
#include "remote/voice/voice_announcer.h"
#include "remote/workspace/strategy_workspace_service.h"
#include "strategy/strategy_workspace.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::remote {
namespace {

class VoiceAnnouncerService final : public mainframe::IVoiceAnnouncer {
 public:
  explicit VoiceAnnouncerService(zov::uikit::HWND window)
      : announcer_(std::make_unique<TtsTaskRunner>(), kVoiceModelPath, VoiceOutputDir()) {
    // The worker only posts: the main window refreshes the page on its own thread.
    announcer_.runner().SetStateCallback([window](TtsTaskRunner::PlaybackState state) {
      zov::uikit::PostMessage(window, kMsgVoiceState, static_cast<zov::uikit::WPARAM>(state), 0);
    });
    announcer_.Start();
  }
  ~VoiceAnnouncerService() override { announcer_.Stop(); }
  void Stop() override { announcer_.Stop(); }
  void SetSpeed(float speed) override { announcer_.SetSpeed(speed); }
  void Enqueue(const std::vector<std::string>& texts, bool clear_first) override {
    announcer_.Enqueue(texts, clear_first);
  }
  void Resume() override { announcer_.Resume(); }
  void Pause() override { announcer_.Pause(); }

 private:
  VoiceAnnouncer announcer_;
};

class GlobalAgentService final : public mainframe::IGlobalAgentManager {
 public:
  explicit GlobalAgentService(zov::uikit::HWND window) {
    manager_.SetMainWindow(window);
    manager_.ReloadConfig();
  }
  void PollAgents() override { manager_.PollAgents(); }
  void ShutdownAllAgents() override { manager_.ShutdownAllAgents(); }
  agent::GlobalAgentManager* Manager() override { return &manager_; }

 private:
  agent::GlobalAgentManager manager_;
};

MobileAgentBridgeOptions BridgeOptions(const std::string& app_version) {
  MobileAgentBridgeOptions options;
  if (!app_version.empty()) options.app_version = app_version;
  return options;
}

class MobileBridgeService final : public mainframe::IMobileAgentBridge {
 public:
  MobileBridgeService(agent::GlobalAgentManager& manager, const std::string& app_version)
      : host_(manager), bridge_(BridgeOptions(app_version)) {
    manager.SetEventObserver([this](const nlohmann::json& event) { bridge_.ForwardAgentEvent(event); });
    manager.SetToolGate([this](const std::string& id, const agent::PendingHostToolCall& call,
                               std::string& reason) { return bridge_.DecideToolGate(id, call, reason); });
    auto push = CMessagePushClient::Instance();
    bridge_.Start(&host_, push ? push->GetUserId() : std::string());
    agent_hooks::SetAgentCapabilityRequestHandler(
        [this](const nlohmann::json& input, const std::string& caller) {
          return bridge_.HandleCapabilityRequest(input, caller);
        });
    manager_ = &manager;
  }
  ~MobileBridgeService() override {
    bridge_.Stop();
    agent_hooks::SetAgentCapabilityRequestHandler({});
    manager_->SetEventObserver({});
    manager_->SetToolGate({});
  }
  void CheckCapabilityExpiry() override { bridge_.Tick(); }
  void Stop() override { bridge_.Stop(); }
  void HandleInboundChat(const message_push::AgentChatMsg& message) override {
    bridge_.OnAgentChatMessage(message);
  }
  void HandleInboundPresence(const message_push::AgentPresence& presence) override {
    bridge_.OnAgentPresence(presence);
  }
  // The manager's observer and gate are bound to the bridge directly (the
  // gate needs the whole call to hold it), so the window's bindings stay unused.
  std::pair<bool, std::string> OnCapabilityRequest(const nlohmann::json& request) override {
    return bridge_.HandleCapabilityRequest(request, {});
  }
  std::pair<bool, std::string> OnCapabilityRequestFrom(const nlohmann::json& request,
                                                       const std::string& caller) override {
    return bridge_.HandleCapabilityRequest(request, caller);
  }
  std::string GetStatusText() const override { return bridge_.GetStatusText(); }
  int GetPanelState() const override { return bridge_.GetPanelState(); }
  std::vector<std::string> GetRecentLog() const override { return bridge_.GetRecentLog(); }

 private:
  GlobalAgentRemoteHost host_;
  MobileAgentBridge bridge_;
  agent::GlobalAgentManager* manager_ = nullptr;
};

}  // namespace

void InstallRemoteServices(mainframe::MainFrameServices& services, const std::string& app_version,
                           GlobalAgentManagerResolver manager_of) {
  if (!services.make_voice_announcer) {
    services.make_voice_announcer =
        [](zov::uikit::HWND window) -> std::unique_ptr<mainframe::IVoiceAnnouncer> {
      return std::make_unique<VoiceAnnouncerService>(window);
    };
  }
  if (!services.make_global_agent_manager) {
    services.make_global_agent_manager =
        [](zov::uikit::HWND window,
           zov::uikit::CPaintManagerUI&) -> std::unique_ptr<mainframe::IGlobalAgentManager> {
      return std::make_unique<GlobalAgentService>(window);
    };
  }
  if (!services.make_mobile_agent_bridge) {
    services.make_mobile_agent_bridge =
        [app_version, manager_of = std::move(manager_of)](
            mainframe::IGlobalAgentManager& global) -> std::unique_ptr<mainframe::IMobileAgentBridge> {
      agent::GlobalAgentManager* manager = manager_of ? manager_of(global) : global.Manager();
      if (!manager) return nullptr;
      return std::make_unique<MobileBridgeService>(*manager, app_version);
    };
  }
  if (!services.make_strategy_workspace) services.make_strategy_workspace = MakeProgramStrategyWorkspace;
}

}  // namespace quorvel::remote
