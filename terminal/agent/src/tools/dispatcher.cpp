// The tool table, the deferred "run_backtest" answer and its time-out.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "agent/core/agent_hooks.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/strategy_center_client.h"
#include "tool_support.h"

namespace quorvel::agent {

using quorvel::net::kRunBacktest;
using quorvel::net::StrategyInfoPtr;

namespace {

using detail::Answer;

constexpr const char* kBacktestPendingText = "已有回测正在进行中，请等当前回测结束再发起。";
constexpr const char* kBacktestTimeoutText =
    "回测超时（10 分钟无进展），已放弃。请缩小回测区间或检查策略代码。";
constexpr const char* kNoCapabilityLimit = "PC 本机会话不受手机能力级别限制，无需申请权限。";

void ClearPending(PendingBacktest& pending) {
  if (pending.pending) detail::ReleaseBacktestStatusChannel(pending.strategy_id);
  pending = PendingBacktest{};
}

}  // namespace

int32_t SettleStrategyId(const TraderBinding& binding, const nlohmann::json& input, int32_t default_id) {
  if (binding.bound && binding.strategy_id >= 1) return binding.strategy_id;
  const int32_t from_input = ReadToolStrategyId(input, default_id);
  return from_input >= 1 ? from_input : default_id;
}

namespace {

std::string SettleStrategyName(int32_t strategy_id, int32_t default_id, const std::string& default_name) {
  if (strategy_id == default_id) return default_name;
  const StrategyInfoPtr info = detail::FindStrategy(strategy_id);
  return info ? info->name : default_name;
}

// One call through the table; nullopt for a started "run_backtest".
std::optional<HostToolResult> DispatchOne(HostToolContext& ctx, const PendingHostToolCall& call, int32_t sid,
                                          const std::string& name, const std::string& owner_id) {
  const std::string& tool = call.name;
  if (tool == "list_strategies") return HandleToolListStrategies(ctx, call);
  if (tool == "get_terminal_context") return HandleToolGetTerminalContext(ctx, call);
  if (tool == "get_trader_binding") return HandleToolGetTraderBinding(ctx, call);
  if (tool == "get_strategy_notices") return HandleToolGetStrategyNotices(ctx, call, sid);
  if (tool == "get_strategy_positions") return HandleToolGetStrategyPositions(ctx, call, sid);
  if (tool == "get_strategy_orders") return HandleToolGetStrategyOrders(ctx, call, sid);
  if (tool == "get_strategy_closed_pnl") return HandleToolGetStrategyClosedPnl(ctx, call, sid);
  if (tool == "get_strategy_pnl_overview") return HandleToolGetStrategyPnlOverview(ctx, call, sid);
  if (tool == "get_strategy_universe") return HandleToolGetStrategyUniverse(ctx, call, sid);
  if (tool == "update_strategy_universe") return HandleToolUpdateStrategyUniverse(ctx, call, sid);
  if (tool == "get_universe_quotes") return HandleToolGetUniverseQuotes(ctx, call, sid);
  if (tool == "get_symbol_klines") return HandleToolGetSymbolKlines(ctx, call);
  if (tool == "analyze_indicators") return HandleToolAnalyzeIndicators(ctx, call);
  if (tool == "set_order_window") return HandleToolSetOrderWindow(ctx, call);
  if (tool == "place_strategy_order") return HandleToolPlaceStrategyOrder(ctx, call, sid);
  if (tool == "cancel_strategy_order") return HandleToolCancelStrategyOrder(ctx, call, sid);
  if (tool == "start_strategy") return HandleToolStartStrategy(ctx, call, sid);
  if (tool == "stop_strategy") return HandleToolStopStrategy(ctx, call, sid);
  if (tool == "create_strategy") return HandleToolCreateStrategy(ctx, call);
  if (tool == "delete_strategy") return HandleToolDeleteStrategy(ctx, call);
  if (tool == "request_capability") {
    auto handler = agent_hooks::CapabilityRequest();
    if (!handler) return Answer(call, true, kNoCapabilityLimit);
    auto [ok, text] = handler(call.input, ctx.caller_owner_id);
    return Answer(call, ok, std::move(text));
  }
  if (tool == "run_backtest") {
    const BacktestStartOutcome started = HandleToolRunBacktest(ctx, call, sid, owner_id);
    switch (started.outcome) {
      case BacktestStart::kStarted:
        return std::nullopt;
      case BacktestStart::kAlreadyPending:
        return Answer(call, false, kBacktestPendingText);
      case BacktestStart::kNotStarted:
        return Answer(call, false, started.error.empty() ? "回测未能启动" : "回测未能启动：" + started.error);
    }
  }
  if (tool == "get_strategy_code") return HandleToolGetStrategyCode(ctx, call, sid);
  if (tool == "modify_strategy_code") return HandleToolModifyStrategyCode(ctx, call, sid);
  if (tool == "get_backtest_results") {
    std::string text = HandleToolGetBacktestResults(sid);
    if (text.empty()) return Answer(call, false, "未找到回测结果或查询失败");
    return Answer(call, true, std::move(text));
  }
  if (tool == "get_trade_details") return HandleToolGetTradeDetails(ctx, call, sid);
  if (tool == "get_strategy_logs") return HandleToolGetStrategyLogs(ctx, call, sid);
  if (tool == "get_workspace_info") return HandleToolGetWorkspaceInfo(ctx, call, sid, name);
  if (tool == "save_strategy_version") return HandleToolSaveStrategyVersion(ctx.versions, call, sid);
  if (tool == "restore_strategy_version") return HandleToolRestoreStrategyVersion(ctx, call, sid);
  return Answer(call, false, fmt::format("未知宿主工具: {}", tool));
}

}  // namespace

void DispatchHostToolCall(HostToolContext& context, std::vector<HostToolResult>& results,
                          const std::vector<PendingHostToolCall>& calls, int32_t default_strategy_id,
                          const std::string& default_strategy_name, const TraderBinding& binding,
                          const std::string& owner_id, bool user_approved) {
  results.clear();
  context.binding = binding;
  context.caller_owner_id = owner_id;
  context.user_approved_batch = user_approved;
  for (const PendingHostToolCall& call : calls) {
    const int32_t sid = SettleStrategyId(binding, call.input, default_strategy_id);
    const std::string name = SettleStrategyName(sid, default_strategy_id, default_strategy_name);
    std::optional<HostToolResult> result;
    try {
      result = DispatchOne(context, call, sid, name, owner_id);
    } catch (const std::exception& e) {
      // A handler's failure never stops the batch.
      spdlog::error("[AI Agent] host tool {} failed: {}", call.name, e.what());
      result = Answer(call, false, fmt::format("宿主工具 {} 执行失败", call.name));
    }
    if (result) results.push_back(std::move(*result));
  }
  context.user_approved_batch = false;
}

std::optional<HostToolResult> WaitBacktestResult(HostToolContext& context) {
  std::lock_guard lock(context.mutex);
  if (!context.pending.pending) return std::nullopt;
  if (context.NowMs() < context.pending.deadline_ms) return std::nullopt;
  HostToolResult result{context.pending.call_id, false, kBacktestTimeoutText, context.pending.strategy_id};
  ClearPending(context.pending);
  return result;
}

void ResetPendingBacktest(HostToolContext& context) {
  std::lock_guard lock(context.mutex);
  ClearPending(context.pending);
}

void ResetPendingBacktestOf(HostToolContext& context, const std::string& owner_id) {
  std::lock_guard lock(context.mutex);
  if (context.pending.pending && context.pending.owner_id == owner_id) ClearPending(context.pending);
}

std::string PendingBacktestOwner(HostToolContext& context) {
  std::lock_guard lock(context.mutex);
  return context.pending.pending ? context.pending.owner_id : std::string();
}

void StoreAgentStrategyCode(int32_t strategy_id, const std::string& code) {
  if (StrategyInfoPtr info = detail::FindStrategy(strategy_id)) info->python_code = code;
  if (auto changed = agent_hooks::CodeChanged()) changed(strategy_id, code);
}

std::optional<HostToolResult> TakeFinishedBacktest(HostToolContext& context, int32_t strategy_id) {
  std::lock_guard lock(context.mutex);
  if (!context.pending.pending || context.pending.strategy_id != strategy_id) return std::nullopt;
  std::string text = HandleToolGetBacktestResults(strategy_id);
  HostToolResult result{context.pending.call_id, !text.empty(),
                        text.empty() ? "回测完成但查询结果失败" : text, strategy_id};
  ClearPending(context.pending);
  return result;
}

bool IsBacktestPending(HostToolContext& context, int32_t strategy_id) {
  std::lock_guard lock(context.mutex);
  return context.pending.pending && context.pending.strategy_id == strategy_id;
}

BacktestStartOutcome HandleToolRunBacktest(HostToolContext& context, const PendingHostToolCall& call,
                                           int32_t strategy_id, const std::string& owner_id) {
  std::lock_guard lock(context.mutex);
  if (context.pending.pending) return {BacktestStart::kAlreadyPending, {}};
  const StrategyInfoPtr info = detail::FindStrategy(strategy_id);
  // Starting a live strategy here would trade with the agent's code.
  if (!info || info->run_type != kRunBacktest) {
    return {BacktestStart::kNotStarted, kBacktestOnlyForBacktestStrategies};
  }
  auto center = detail::StrategyCenter();
  if (!center) return {BacktestStart::kNotStarted, detail::kStrategyCenterMissing};
  const std::string start_date = ReadTextInput(call.input, "start_date");
  const std::string end_date = ReadTextInput(call.input, "end_date");
  const std::string code = ReadTextInput(call.input, "python_code");
  const double initial_cash = ReadDoubleInput(call.input, "initial_cash", 0);
  if (!code.empty()) {
    std::string error;
    if (center->ModifyCode(strategy_id, code, error)) {
      StoreAgentStrategyCode(strategy_id, code);
    } else {
      spdlog::error("[AI Agent] ModifyCode before backtest failed: {}", error);
    }
  }
  bool changed = false;
  if (!start_date.empty() && start_date != info->start_dt) info->start_dt = start_date, changed = true;
  if (!end_date.empty() && end_date != info->end_dt) info->end_dt = end_date, changed = true;
  if (initial_cash > 0 && initial_cash != info->init_cash) info->init_cash = initial_cash, changed = true;
  if (changed) {
    std::string ignored;
    center->UpdateStrategyInfo(strategy_id, info->init_cash, info->start_dt, info->end_dt, ignored);
  }
  // Subscribed before the start: the finish push may come before the reply.
  detail::HoldBacktestStatusChannel(strategy_id);
  std::string error;
  if (!center->StartupStrategy(strategy_id, error)) {
    detail::ReleaseBacktestStatusChannel(strategy_id);
    spdlog::error("[AI Agent] StartupStrategy failed: {}", error);
    return {BacktestStart::kNotStarted, error};
  }
  context.pending = PendingBacktest{true, call.id, strategy_id, context.NowMs() + kBacktestWaitMs, owner_id};
  spdlog::info("[AI Agent] Backtest started, strategy_id={}, tool_id={}", strategy_id, call.id);
  return {BacktestStart::kStarted, {}};
}

}  // namespace quorvel::agent
