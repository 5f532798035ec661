#pragma once
// The host-tool dispatcher, the deferred "run_backtest" answer and every
// tool handler. All run on the owner's UI thread and make blocking service
// calls through the process-wide facades (net/) and the order client the
// strategy engine publishes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/core/host_tool_types.h"

struct stKLineData;

namespace quorvel::agent {

// Answers every call in order into `results` (emptied first). A started
// "run_backtest" gets no answer now: it keeps `owner_id`, so its later answer
// and its time-out reach the caller that waits. `user_approved` marks a batch
// the phone approved call by call: it counts as the user's consent.
void DispatchHostToolCall(HostToolContext& context, std::vector<HostToolResult>& results,
                          const std::vector<PendingHostToolCall>& calls, int32_t default_strategy_id,
                          const std::string& default_strategy_name, const TraderBinding& binding,
                          const std::string& owner_id = {}, bool user_approved = false);

// The strategy a call works on: a bound trader's own, else the input's
// "strategy_id" when it is 1 or more, else the caller's default.
int32_t SettleStrategyId(const TraderBinding& binding, const nlohmann::json& input, int32_t default_id);

// The time-out answer once the pending backtest's deadline is reached; never blocks.
std::optional<HostToolResult> WaitBacktestResult(HostToolContext& context);
// Clears the pending backtest without answering it.
void ResetPendingBacktest(HostToolContext& context);
// Clears it only when `owner_id` waits for it (a destroyed session's own).
void ResetPendingBacktestOf(HostToolContext& context, const std::string& owner_id);
// The owner id of the pending backtest; empty when none is pending.
std::string PendingBacktestOwner(HostToolContext& context);
void StoreAgentStrategyCode(int32_t strategy_id, const std::string& code);
std::optional<HostToolResult> TakeFinishedBacktest(HostToolContext& context, int32_t strategy_id);
bool IsBacktestPending(HostToolContext& context, int32_t strategy_id);

// ---- strategy overview
std::string StrategyMarketLabel(int32_t strategy_id, int32_t market_type, const std::string& code);
HostToolResult HandleToolListStrategies(HostToolContext& context, const PendingHostToolCall& call);
HostToolResult HandleToolGetTerminalContext(HostToolContext& context, const PendingHostToolCall& call);
HostToolResult HandleToolGetTraderBinding(HostToolContext& context, const PendingHostToolCall& call);
HostToolResult HandleToolGetWorkspaceInfo(HostToolContext& context, const PendingHostToolCall& call,
                                          int32_t strategy_id, const std::string& strategy_name);
HostToolResult HandleToolGetStrategyCode(HostToolContext& context, const PendingHostToolCall& call,
                                         int32_t strategy_id);

// ---- account
HostToolResult HandleToolGetStrategyPositions(HostToolContext& context, const PendingHostToolCall& call,
                                              int32_t strategy_id);
HostToolResult HandleToolGetStrategyOrders(HostToolContext& context, const PendingHostToolCall& call,
                                           int32_t strategy_id);
HostToolResult HandleToolGetStrategyClosedPnl(HostToolContext& context, const PendingHostToolCall& call,
                                              int32_t strategy_id);
HostToolResult HandleToolGetStrategyPnlOverview(HostToolContext& context, const PendingHostToolCall& call,
                                                int32_t strategy_id);
HostToolResult HandleToolGetStrategyUniverse(HostToolContext& context, const PendingHostToolCall& call,
                                             int32_t strategy_id);
HostToolResult HandleToolGetUniverseQuotes(HostToolContext& context, const PendingHostToolCall& call,
                                           int32_t strategy_id);
HostToolResult HandleToolUpdateStrategyUniverse(HostToolContext& context, const PendingHostToolCall& call,
                                                int32_t strategy_id);

// ---- logs
HostToolResult HandleToolGetStrategyLogs(HostToolContext& context, const PendingHostToolCall& call,
                                         int32_t strategy_id);
HostToolResult HandleToolGetStrategyNotices(HostToolContext& context, const PendingHostToolCall& call,
                                            int32_t strategy_id);

// ---- market K-lines
// At most `count` (brought into 20..240) recent bars, oldest first: the tick
// server (one channel per call, 8 s), else the strategy engine's cache.
int32_t FetchSymbolKlines(const std::string& symbol, const std::string& period, int32_t count,
                          std::vector<stKLineData>& bars);
// Local "%Y-%m-%d %H:%M"; empty for 0 or less.
std::string FormatMinuteTime(int64_t seconds);
HostToolResult HandleToolGetSymbolKlines(HostToolContext& context, const PendingHostToolCall& call);
HostToolResult HandleToolAnalyzeIndicators(HostToolContext& context, const PendingHostToolCall& call);

// ---- backtest results
std::string HandleToolGetBacktestResults(int32_t strategy_id);
HostToolResult HandleToolGetTradeDetails(HostToolContext& context, const PendingHostToolCall& call,
                                         int32_t strategy_id);

// ---- lifecycle
int32_t ReadRunTypeInput(const nlohmann::json& input);
std::string RunTypeLabel(int32_t run_type);
bool RefreshStrategyList(std::string& error);
HostToolResult HandleToolCreateStrategy(HostToolContext& context, const PendingHostToolCall& call);
HostToolResult HandleToolDeleteStrategy(HostToolContext& context, const PendingHostToolCall& call);
HostToolResult HandleToolStartStrategy(HostToolContext& context, const PendingHostToolCall& call,
                                       int32_t strategy_id);
HostToolResult HandleToolStopStrategy(HostToolContext& context, const PendingHostToolCall& call,
                                      int32_t strategy_id);

// ---- code and versions
HostToolResult HandleToolModifyStrategyCode(HostToolContext& context, const PendingHostToolCall& call,
                                            int32_t strategy_id);
HostToolResult HandleToolSaveStrategyVersion(std::map<int32_t, std::map<std::string, std::string>>& versions,
                                             const PendingHostToolCall& call, int32_t strategy_id);
HostToolResult HandleToolRestoreStrategyVersion(HostToolContext& context, const PendingHostToolCall& call,
                                                int32_t strategy_id);

// ---- orders
HostToolResult HandleToolPlaceStrategyOrder(HostToolContext& context, const PendingHostToolCall& call,
                                            int32_t strategy_id);
HostToolResult HandleToolCancelStrategyOrder(HostToolContext& context, const PendingHostToolCall& call,
                                             int32_t strategy_id);
HostToolResult HandleToolSetOrderWindow(HostToolContext& context, const PendingHostToolCall& call);

// ---- backtest
enum class BacktestStart { kStarted, kAlreadyPending, kNotStarted };
struct BacktestStartOutcome {
  BacktestStart outcome = BacktestStart::kNotStarted;
  std::string error;  // why it did not start
};
BacktestStartOutcome HandleToolRunBacktest(HostToolContext& context, const PendingHostToolCall& call,
                                           int32_t strategy_id, const std::string& owner_id);

// Fixed texts the callers compare against.
inline constexpr const char* kNoUserConsent = "用户未确认该操作";
inline constexpr const char* kBacktestOnlyForBacktestStrategies = "只能对回测策略运行 run_backtest";

}  // namespace quorvel::agent
