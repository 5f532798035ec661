#pragma once
// The main window's side of the agent's host tools: create or delete a
// strategy through the same dialogs a user would use, show a strategy's
// page, read cached quotes, fill the order panel, refresh a stock pool or an
// editor. Installed once by InitWindow into the agent's process-wide hooks,
// emptied when the window goes. UI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "agent/core/host_tool_types.h"

namespace quorvel::mainframe {

class CMainFrame;

class AgentUiCallbacks {
 public:
  explicit AgentUiCallbacks(CMainFrame& frame);
  ~AgentUiCallbacks();

  // Installs every hook in order; the observer and the tool gate only when
  // the window has a global agent manager. Installing again replaces them.
  void Install();
  // Empties every hook and the manager's observer and gate.
  void Uninstall();

  // Runs a creation dialog modally: its result (1 created). Tests script it.
  void SetCreateDialogRunner(std::function<int(int run_type, const std::string& title)> runner) {
    run_create_dialog_ = std::move(runner);
  }
  // Closes a strategy at the strategy centre; null: not connected.
  void SetStrategyCloser(std::function<bool(int32_t strategy_id, std::string& error)> closer) {
    close_strategy_ = std::move(closer);
  }

  agent::SymbolQuote GetCachedSymbolQuote(const std::string& symbol) const;
  bool CreateStrategyViaUi(int32_t run_type, std::string& message);
  bool DeleteStrategyViaUi(int32_t strategy_id, std::string& message);
  void ShowStrategyPageForRunType(int32_t run_type);
  void OnAgentUniverseChanged(int32_t strategy_id);
  void ShowAgentCodeInEditor(int32_t strategy_id, const std::string& code);

 private:
  void PostListRefresh();

  CMainFrame& frame_;
  std::function<int(int, const std::string&)> run_create_dialog_;
  std::function<bool(int32_t, std::string&)> close_strategy_;
  bool installed_ = false;
  bool gate_bound_ = false;  // the observer and gate are ours, not a phone bridge's
};

}  // namespace quorvel::mainframe
