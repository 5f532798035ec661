#pragma once
// MobileAgentBridge: carries an AI-agent conversation between the user's
// phone and one docked global agent (the remote agent) over two relay
// channels of the message centre, and gates the remote agent's host tools by
// the phone session's capability level, holding calls for the phone's
// confirmation. Everything runs on the main window's UI thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/core/host_tool_types.h"
#include "remote/bridge/capability.h"
#include "remote/bridge/phone_chat_transport.h"
#include "remote/bridge/phone_media_inbox.h"
#include "remote/bridge/remote_agent_host.h"
#include "remote/bridge/terminal_roster.h"
#include "zov/clock.h"

namespace message_push {
class AgentChatMsg;
class AgentPresence;
}  // namespace message_push

namespace quorvel::remote {

// The one call waiting for the phone.
struct PendingConfirmation {
  std::string agent_id;
  agent::PendingHostToolCall call;
  std::string confirmation_id;
  std::string confirmation_text;
  int64_t deadline_ms = 0;  // steady clock
  int32_t strategy_id = 0;  // the strategy the call was settled on when asked
  std::string full_diff;    // a code change's whole diff, shown on request; else ""
};

struct MobileAgentBridgeOptions {
  std::string config_path;  // "mobile_agent.yml"; beside "wt.dat" when empty
  std::string log_path;     // "mobile_agent.log"; in $XDG_STATE_HOME/quorvel/logs when empty
  uint64_t log_limit_bytes = 2 * 1024 * 1024;  // then the log moves to "mobile_agent.log.1"
  const zov::IClock* clock = nullptr;          // the system's when null
  IAgentRelay* relay = nullptr;                // the process-wide message-centre client when null
  // The api gateway of service discovery (media downloads without media_base_url).
  std::function<std::string()> api_gateway;
  std::function<std::string()> host_name;  // the computer's name when empty
  std::string app_version = "0.59.0";
};

// A text as one log line shows it: line breaks, control characters, stray
// bytes and line-ending or reordering marks written as escapes, cut after
// `max_bytes` bytes with "…".
std::string EscapeLogText(std::string_view text, size_t max_bytes);

class MobileAgentBridge {
 public:
  static constexpr int kMaxConfirmTimeoutSec = 150;  // under the agent's 180 s silence limit
  static constexpr size_t kMaxQueuedTexts = 5;
  static constexpr size_t kMaxRecentLines = 10;
  static constexpr size_t kToolOutputShownBytes = 300;

  explicit MobileAgentBridge(MobileAgentBridgeOptions options = {});
  ~MobileAgentBridge();
  MobileAgentBridge(const MobileAgentBridge&) = delete;
  MobileAgentBridge& operator=(const MobileAgentBridge&) = delete;

  static std::string ConfigFilePath();
  static std::string LogFilePath();

  // Lifecycle.
  bool Start(IRemoteAgentHost* host, const std::string& user_id);
  void Stop();
  bool LoadConfig();
  bool SaveConfig();
  void Tick();

  // Status.
  std::string GetStatusText() const;
  int GetPanelState() const;
  std::vector<std::string> GetRecentLog() const { return {recent_.begin(), recent_.end()}; }
  void AddRecentLine(const std::string& text);
  // One line, 0600, its text escaped and cut (`EscapeLogText`).
  void AppendLog(const std::string& text);
  std::string LastPhoneMessageTime() const;

  // Chat.
  void PublishChat(int32_t kind, const std::string& text, const std::string& reply_to, bool finished,
                   const std::string& tool_name = {}, const std::string& detail_json = {},
                   const std::string& message_id = {});
  void PublishPresence(bool online);
  // Every agent chat on the user's channel: the phone's, and the other terminals' to it.
  void OnAgentChatMessage(const message_push::AgentChatMsg& message);
  // A presence on "agentpresence.{user}": the user's other terminals.
  void OnAgentPresence(const message_push::AgentPresence& presence);
  void ForwardAgentEvent(const nlohmann::json& event);
  void SendTextToAgent(const std::string& text, const std::string& reply_to);
  std::string ResolveRemoteAgent();
  bool HandleInboundImage(const message_push::AgentChatMsg& message, std::string& prompt, std::string& error);

  // Gate.
  agent::ToolGateDecision DecideToolGate(const std::string& agent_id, const agent::PendingHostToolCall& call,
                                         std::string& reason);
  std::pair<bool, std::string> HandleCapabilityRequest(const nlohmann::json& input,
                                                       const std::string& caller_owner_id);
  agent::ToolGateDecision RequestConfirmation(const agent::PendingHostToolCall& call, std::string& reason);
  void OnConfirmationReply(const message_push::AgentChatMsg& message);
  void CancelPendingConfirmation(const std::string& reason);
  void RestoreConfiguredCapability(const std::string& text);
  CapabilityLevel EffectiveCapability() const;
  std::string FormatConfirmationText(const agent::PendingHostToolCall& call) const;

  // Read by tests and the status bar.
  bool enabled() const { return enabled_; }
  const std::string& terminal_id() const { return terminal_id_; }
  const std::string& terminal_name() const { return terminal_name_; }
  const std::string& media_base_url() const { return media_.BaseUrl(); }
  CapabilityLevel configured_capability() const { return configured_; }
  int confirm_timeout_sec() const { return confirm_timeout_sec_; }
  int grant_ttl_sec() const { return grant_ttl_sec_; }
  const std::string& remote_agent_id() const { return remote_agent_id_; }
  const std::optional<PendingConfirmation>& pending() const { return pending_; }
  size_t queued_text_count() const { return queued_.size(); }
  // Another terminal of the user whose presence is current.
  bool KnowsTerminal(const std::string& terminal_id) const {
    return terminal_id != terminal_id_ && roster_.IsPresent(terminal_id, NowMs());
  }

 private:
  void HandlePhoneMessage(const message_push::AgentChatMsg& message);
  void OnControlMessage(const message_push::AgentChatMsg& message);
  // "show_full_diff" or "show_summary" naming the pending confirmation.
  void ShowConfirmationView(const message_push::AgentChatMsg& message, bool full_diff);
  void OnChatSync(const nlohmann::json& event);
  bool IsRemoteAgentEvent(const nlohmann::json& event);
  void StatusLine(const std::string& text);
  void DeliverQueuedText();
  void Enqueue(const std::string& text);

  int64_t NowMs() const { return clock_->SteadyMs(); }

  MobileAgentBridgeOptions options_;
  const zov::IClock* clock_;
  IAgentRelay* relay_;

  bool enabled_ = false;
  IRemoteAgentHost* host_ = nullptr;
  std::string user_id_;
  std::string terminal_id_;
  std::string terminal_name_;
  CapabilityLevel configured_ = CapabilityLevel::Develop;
  CapabilityLevel granted_ = CapabilityLevel::Develop;
  int64_t grant_expiry_ms_ = 0;
  bool grant_active_ = false;
  int confirm_timeout_sec_ = 120;
  int grant_ttl_sec_ = 1800;
  std::string remote_agent_id_;
  std::string phone_session_id_;
  std::string reply_to_id_;
  std::deque<std::string> queued_;  // phone texts the agent did not take yet, oldest first
  uint64_t answered_turns_ = 0;     // turns ended by the agent's final answer or its error
  std::optional<PendingConfirmation> pending_;
  std::deque<std::string> recent_;
  std::optional<int64_t> last_presence_ms_;
  int64_t last_phone_message_wall_ms_ = 0;
  bool phone_seen_ = false;
  TerminalRoster roster_;  // which terminal acts on a phone message
  int64_t last_sync_revision_ = 0;
  // The agent whose phone-approved call runs now (its request needs no caller id).
  std::string executing_approved_for_;
  PhoneChatTransport transport_;
  PhoneMediaInbox media_;
};

}  // namespace quorvel::remote
