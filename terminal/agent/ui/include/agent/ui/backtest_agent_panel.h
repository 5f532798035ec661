#pragma once
// The backtest page's agent panel: the handlers the main window calls for its
// clicks, the return key, timer 1 and a finished backtest, the transcript
// turned into chat messages, and the switch between the strategy log and the
// agent. UI thread only; controls are found by name, a missing one is skipped.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "agent/config/agent_config.h"
#include "agent/core/agent_process.h"
#include "agent/ui/agent_chat_view.h"

namespace zov {
class IClock;
}
namespace zov::uikit {
class CPaintManagerUI;
}

namespace quorvel::agent {

class AgentSessionManager;

// What the panel asks of the signed-in user's strategies.
class IAgentPanelHost {
 public:
  virtual ~IAgentPanelHost() = default;
  // The strategy's name when the user's strategy table holds `strategy_id`.
  virtual bool FindStrategyName(int32_t strategy_id, std::string& name) = 0;
  // The agent changed the strategy's code: fetch it from the strategy centre
  // into the user's table (and whatever editor shows it).
  virtual void ReloadStrategyCode(int32_t strategy_id) = 0;
};

// The user context and the strategy centre of the process.
IAgentPanelHost& ProgramAgentPanelHost();

inline constexpr size_t kChatShownEntries = 80;
inline constexpr size_t kChatTextCutBytes = 6000;
inline constexpr size_t kChatMarkdownMaxBytes = 2500;
inline constexpr uint32_t kBusyRefreshMs = 200;
inline constexpr const char* kTruncatedSuffix = "... (truncated)";

AgentChatMessage MakeChatMessage(int32_t role, const std::string& text, bool error);
std::string NormalizeThinkingText(std::string_view text);
std::vector<AgentChatEntry> MergeThinkingEntries(const std::vector<AgentChatEntry>& entries);
// The chat view's messages for a transcript: the last 80 entries, long texts
// cut (on a code-point boundary), blank ones left out.
std::vector<AgentChatMessage> ChatMessagesFor(const std::vector<AgentChatEntry>& transcript);
// The first `max_bytes` bytes of `text`, shortened to end on a whole code point.
std::string CutAtCodePoint(std::string_view text, size_t max_bytes);

class BacktestAgentPanel {
 public:
  // `clock` paces the busy refresh (the system's when null).
  explicit BacktestAgentPanel(IAgentPanelHost& host, const zov::IClock* clock = nullptr);

  void InitAgentSessionManager(void* main_window, AgentSessionManager& manager);
  bool HandleAgentButtonClick(std::string_view name, zov::uikit::CPaintManagerUI& pm,
                              AgentSessionManager& manager, int32_t current_id);
  bool HandleAgentInputEvent(std::string_view name, zov::uikit::CPaintManagerUI& pm,
                             AgentSessionManager& manager, int32_t current_id);
  void NotifyAgentBacktestFinished(int32_t strategy_id, AgentSessionManager& manager);
  void TickAgentUI(zov::uikit::CPaintManagerUI& pm, AgentSessionManager& manager, int32_t current_id);

  void SwitchToAgentPanel(zov::uikit::CPaintManagerUI& pm, bool show);
  void RefreshAgentChatLog(zov::uikit::CPaintManagerUI& pm, AgentSessionManager& manager,
                           int32_t strategy_id);
  void UpdateAgentStatusLabel(zov::uikit::CPaintManagerUI& pm, AgentSessionManager& manager,
                              int32_t strategy_id);
  static void FillAgentSetupControls(zov::uikit::CPaintManagerUI& pm, const AgentConfig& config);
  static AgentConfig ReadAgentSetupControls(zov::uikit::CPaintManagerUI& pm, AgentConfig config);

 private:
  bool HandleClick(std::string_view name, zov::uikit::CPaintManagerUI& pm, AgentSessionManager& manager,
                   int32_t current_id);
  bool Known(int32_t strategy_id, std::string& name) { return host_.FindStrategyName(strategy_id, name); }
  uint32_t TickMs() const;

  IAgentPanelHost& host_;
  const zov::IClock* clock_;
  std::map<int32_t, uint64_t> shown_revision_;
  std::map<int32_t, uint32_t> busy_refresh_ms_;
  std::map<int32_t, int32_t> previous_state_;
};

}  // namespace quorvel::agent
