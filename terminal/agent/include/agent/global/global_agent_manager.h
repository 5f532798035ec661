#pragma once
// The docked global agents: up to eight conversational agents, each a record
// plus, while it runs, one agent process; their files, their conversation
// with the agent page, the dock's width and the host-tool calls they make.
// Everything runs on the main window's UI thread.

#include <zov/clock.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/config/agent_config.h"
#include "agent/core/agent_process.h"
#include "agent/core/host_tool_types.h"
#include "agent/global/agent_dock.h"
#include "agent/global/agent_environment_jobs.h"
#include "agent/global/agent_run_book.h"
#include "agent/global/host_texts.h"
#include "agent/pyenv/agent_python.h"

namespace quorvel::agent {

// One record type serves the global agents and the per-strategy sessions.
using AgentApiSettings = AgentConfig;

struct GlobalAgentEntry {
  std::string id;
  std::string name;
  std::string preset = "general";
  std::string panel;
  int32_t strategy_id = 0;
  std::string trading_style;
  bool auto_trade = false;
};

struct CreateAgentRequest {
  std::string name;
  std::string preset = "general";
  std::string panel;
  int32_t strategy_id = 0;
  std::string trading_style;
  bool auto_trade = false;
  // The user confirmed the grant's sentence (TraderGrantText); a live grant needs it.
  bool grant_confirmed = false;
};

// The agent page: receives each event as compact ASCII JSON.
class IAgentPage {
 public:
  virtual ~IAgentPage() = default;
  virtual void PushEvent(const std::string& json_text) = 0;
};

std::string AgentStateName(int32_t state);
std::string PanelLabel(const std::string& panel);
// The global agent page's label of a style (the tools use TradingStyleLabel).
std::string AgentStyleLabel(const std::string& style);
nlohmann::json AgentEntryToJson(const GlobalAgentEntry& entry);
// Compact, ASCII only (\u escapes), invalid UTF-8 as U+FFFD.
std::string PageEventText(const nlohmann::json& event);

// What the manager asks of the signed-in user's strategy table.
struct StrategyRef {
  std::string name;
  int32_t run_type = 0;  // 1 backtest, 2 paper trading, 3 live trading
  std::string investor;  // a live strategy's investor as the user knows it ("5 模拟期货 880001"); "" for none
};

// What the auto-trade authorisation of a trader bound to that strategy grants,
// in the words the option, its confirmation and the page's header show.
std::string TraderGrantText(const std::string& panel, int32_t strategy_id, const StrategyRef& strategy);
using StrategyLookup = std::function<bool(int32_t strategy_id, StrategyRef& out)>;
using DefaultStrategyFn = std::function<int32_t()>;
// Runs a batch of host-tool calls (the dispatcher) and answers them.
using HostToolRunner = std::function<std::vector<HostToolResult>(
    const std::vector<PendingHostToolCall>& calls, int32_t strategy_id, const std::string& strategy_name,
    const TraderBinding& binding, const std::string& owner_id)>;

// The environment check's result as the page shows it.
struct AgentPythonStatus {
  static nlohmann::json ToJson(const AgentEnvProbe& probe);
};

// Asks the user for an interpreter file; nullopt when cancelled.
using PythonFilePicker = std::function<std::optional<std::string>()>;

struct GlobalAgentOptions {
  AgentProcessFactory factory;               // the process-wide one when empty
  const zov::IClock* clock = nullptr;        // the system's when null
  std::string config_dir;                    // folder of "global_agents.json"; AgentConfigPath()'s when empty
  std::string workspace_root;                // "agent_workspaces" in the user's data folder when empty
  StrategyLookup strategies;                 // the user context when empty
  DefaultStrategyFn default_strategy;        // the user context's current ids when empty
  HostToolRunner host_tools;                 // the host-tool dispatcher when empty
  EnvironmentProbeFn probe_environment;      // ProbeAgentEnvironment when empty
  DependencyInstallFn install_dependencies;  // InstallAgentDependencies when empty
};

class GlobalAgentManager {
 public:
  static constexpr size_t kMaxAgents = 8;
  static constexpr int64_t kStartTimeoutMs = 60000;
  static constexpr uint32_t kBusyTimeoutMs = 180000;

  explicit GlobalAgentManager(GlobalAgentOptions options = {});
  ~GlobalAgentManager();
  GlobalAgentManager(const GlobalAgentManager&) = delete;
  GlobalAgentManager& operator=(const GlobalAgentManager&) = delete;

  void SetPage(IAgentPage* page) { page_ = page; }
  // The page shows the host's texts as `translate` gives them (see host_texts.h).
  void SetTranslator(TextTranslator translate) { translate_ = std::move(translate); }
  void SetDockLayout(IAgentDockLayout* layout) { dock_.SetLayout(layout); }
  void SetMainWindow(void* window) { main_window_ = window; }
  void SetEventObserver(std::function<void(const nlohmann::json&)> observer) {
    observer_ = std::move(observer);
  }
  void SetToolGate(
      std::function<ToolGateDecision(const std::string&, const PendingHostToolCall&, std::string&)> gate) {
    gate_ = std::move(gate);
  }
  void SetApiSettings(const AgentApiSettings& settings) { api_settings_ = settings; }
  const AgentApiSettings& ApiSettings() const { return api_settings_; }
  void SetSkin(int skin) { skin_ = skin; }

  // Settings (ai_agent.yml), the interpreter setting, then the agents file.
  bool ReloadConfig();
  bool LoadAgentsMeta();
  bool SaveAgentsMeta();
  std::string AgentsFilePath() const;

  bool CreateAgent(const CreateAgentRequest& request);
  void CloseAgent(const std::string& id, bool synchronous);
  std::string EnsureRemoteAgent(const std::string& name);
  bool SendAgentMessage(const std::string& id, const std::string& text);
  // An agent whose process is in the error state gets a new process (the
  // old one is shut down in the background). False, with an error event,
  // when there is none to restart or the new one cannot be launched.
  bool RestartFailedAgent(const std::string& id);
  bool ExecuteApprovedToolCall(const std::string& id, const PendingHostToolCall& call);
  // A call the phone approved: runs on `strategy_id` (settled when it was
  // asked), authorised for this one call and counted as the user's consent.
  bool ExecuteApprovedToolCall(const std::string& id, const PendingHostToolCall& call, int32_t strategy_id);
  void RejectHostToolCall(const std::string& id, const std::string& call_id, const std::string& reason);
  void InterruptAgent(const std::string& id);
  bool IsAgentBusy(const std::string& id) const;
  void OnBacktestFinished(int32_t strategy_id);
  void PollAgents();
  void ShutdownAllAgents();
  void BuildUiSnapshot();
  void SelectAgent(const std::string& id);

  // Page commands (one JSON object each) and their results as page events.
  void HandleJsCommand(const std::string& text);
  // The settings the page shows and edits; the key only as "********".
  nlohmann::json BuildConfigJson() const;
  bool SaveConfig();
  void ApplyPythonExeSetting(const std::string& python_exe);
  void ListTraderStrategies(const std::string& panel);
  // A live grant needs `confirmed`: the user was asked with TraderGrantText.
  void SetTraderAutoTrade(const std::string& id, bool on, bool confirmed);
  void SetTraderStyle(const std::string& id, const std::string& style);
  void SetPythonFilePicker(PythonFilePicker picker) { python_picker_ = std::move(picker); }

  // Environment check and package installation on worker threads; their
  // results become page events on the next poll.
  void InstallAgentDeps();
  void StartPythonProbe();
  void DrainEnvEvents();
  bool IsInstallRunning() const { return env_jobs_.IsInstallRunning(); }
  bool IsProbeRunning() const { return env_jobs_.IsProbeRunning(); }

  void LayoutDock();
  void SetDockMode(DockMode mode);
  void SetDockWidth(int width);
  void ToggleDock();
  DockMode GetDockMode() const { return dock_.Mode(); }
  int DockWidth() const { return dock_.Width(); }

  const GlobalAgentEntry* FindEntry(const std::string& id) const;
  IAgentProcess* FindProcess(const std::string& id) const;
  const std::vector<GlobalAgentEntry>& Agents() const { return agents_; }
  const std::string& ActiveAgentId() const { return active_agent_id_; }
  std::string BuildAgentSystemPrompt(const GlobalAgentEntry& entry) const;
  std::string GetAgentWorkspaceDir(const std::string& id) const;
  int32_t DefaultStrategyId() const;
  bool LookupStrategy(int32_t id, StrategyRef& out) const;
  int32_t AgentStrategyId(const GlobalAgentEntry& entry) const;
  // The binding of a trader entry; a binding that fails its check is never authorised.
  TraderBinding TraderContext(const GlobalAgentEntry& entry) const;
  // Why a trader entry may not run ("" when its binding holds): it must name
  // an existing strategy of the user whose run type matches its panel.
  std::string TraderEntryProblem(const GlobalAgentEntry& entry) const;
  HostToolContext& HostTools() { return host_tools_; }

 private:
  void PushToPage(const nlohmann::json& event);
  // Events for the observer alone: the page follows "chat_sync".
  void PushToObserver(const nlohmann::json& event);
  // The reply text, tool starts and tool results the agent produced since the last call.
  void ForwardOwnerEvents(const std::string& id, IAgentProcess& process);
  void PushToolResults(const std::string& id, const std::vector<HostToolResult>& results);
  void PushAgentsList();
  void PushStatus(const std::string& id);
  void SyncChat(const std::string& id);
  void PushSystem(const std::string& id, const std::string& text);
  void PushError(const std::string& id, const std::string& message);
  std::unique_ptr<IAgentProcess> LaunchFor(const GlobalAgentEntry& entry);
  void RunCalls(const std::string& id, IAgentProcess& process, const std::vector<PendingHostToolCall>& calls);
  // The gate's decision on each call: allowed ones are kept, denied ones answered, held ones
  // wait for their approval.
  std::vector<PendingHostToolCall> GateCalls(const std::string& id, IAgentProcess& process,
                                             std::vector<PendingHostToolCall> calls);
  void SaveConfigFromPage(const nlohmann::json& cmd, const std::string& selected);
  static std::string OwnerIdOf(const std::string& id) { return "global:" + id; }

  GlobalAgentOptions options_;
  const zov::IClock* clock_;
  void* main_window_ = nullptr;
  IAgentPage* page_ = nullptr;
  TextTranslator translate_;
  AgentApiSettings api_settings_;
  AgentDock dock_;
  int skin_ = 0;
  std::string active_agent_id_;
  std::vector<GlobalAgentEntry> agents_;
  std::map<std::string, std::unique_ptr<IAgentProcess>> processes_;
  AgentRunBook runs_;
  bool agents_file_bad_ = false;
  HostToolContext host_tools_;
  std::function<void(const nlohmann::json&)> observer_;
  std::function<ToolGateDecision(const std::string&, const PendingHostToolCall&, std::string&)> gate_;
  PythonFilePicker python_picker_;

  AgentEnvironmentJobs env_jobs_;
};

}  // namespace quorvel::agent
