// list_strategies, get_terminal_context, get_trader_binding,
// get_workspace_info, get_strategy_code and the strategy market label.
#include <fmt/format.h>

#include "agent/core/market_labels.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/strategy_center_client.h"
#include "tool_support.h"

namespace quorvel::agent {

using quorvel::net::CurrentReferenceData;
using quorvel::net::ReferenceData;
using quorvel::net::StrategyInfoMap;
using quorvel::net::StrategyInfoPtr;

using detail::Answer;

// Tries three sources in order and stops at the first that yields a label: the strategy's symbol
// universe, the symbols and markets found in its code, and finally market_type. With no universe
// and no hint in the code, market_type 2 gives the US label and 0 gives an empty string, which the
// callers show as a dash.
std::string StrategyMarketLabel(int32_t strategy_id, int32_t market_type, const std::string& code) {
  const auto data = CurrentReferenceData();
  const ReferenceData empty;
  // ref refers to one of the two locals above, so both must live as long as it is used. The empty
  // object lets the lookups run before any reference data has been loaded.
  const ReferenceData& ref = data ? *data : empty;
  std::set<std::string> labels;
  if (auto dc = detail::DataCenter()) {
    std::vector<std::string> symbols;
    dc->GetStrategyUniverse(strategy_id, symbols);
    CollectSymbolMarkets(symbols, labels, ref);
  }
  // The code is scanned only when the universe gave nothing, so symbols merely mentioned in the
  // code cannot add markets to a known universe. The scan adds labels directly and also collects
  // symbols, which the second call turns into further labels.
  if (labels.empty()) {
    std::vector<std::string> code_symbols;
    ScanCodeMarkets(code, code_symbols, labels);
    CollectSymbolMarkets(code_symbols, labels, ref);
  }
  std::string text = JoinMarketLabels(labels);
  if (!text.empty()) return text;
  switch (market_type) {
    case 1:
      return "港股";
    case 2:
      return "美股";
    case 3:
      return "越南股";
    case 4:
      return "国内期货";
    case 5:
      return "香港期货";
    case 6:
      return "外汇";
    case 7:
      return "数字货币";
    default:
      return {};
  }
}

HostToolResult HandleToolListStrategies(HostToolContext&, const PendingHostToolCall& call) {
  std::string text = "**策略列表**\n\n| id | 名称 | 市场 | 状态 | 模式 |\n|---|---|---|---|---|\n";
  StrategyInfoMap strategies;
  if (auto user = T_UserContext::Instance()) {
    // Copies the map under the lock and builds the table without it, because StrategyMarketLabel
    // queries the data center for each row and would otherwise hold up every other user of the
    // context.
    std::lock_guard lock(user->mutex);
    strategies = user->strategies;
  }
  for (const auto& [id, info] : strategies) {
    if (!info) continue;
    std::string market = StrategyMarketLabel(id, info->market_type, info->python_code);
    if (market.empty()) market = "—";
    // Status and mode are printed as raw numbers: a run_status of 1 means running, and run_type
    // uses the values listed in RunTypeLabel.
    text +=
        fmt::format("| {} | {} | {} | {} | {} |\n", id, info->name, market, info->run_status, info->run_type);
  }
  if (strategies.empty()) text += "\n（当前无策略）\n";
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetTerminalContext(HostToolContext&, const PendingHostToolCall& call) {
  // All six ids are copied under one lock, so they belong to the same moment. They stay 0 when
  // there is no user context. The array order has to match the placeholders in the text below.
  int32_t ids[6] = {};
  if (auto user = T_UserContext::Instance()) {
    std::lock_guard lock(user->mutex);
    ids[0] = user->current_strategy_id;
    ids[1] = user->current_backtest_id;
    ids[2] = user->current_research_id;
    ids[3] = user->current_papertrading_id;
    ids[4] = user->current_livetrading_id;
    ids[5] = user->current_stockselection_id;
  }
  return Answer(call, true,
                fmt::format("**终端上下文**\n\n- current_strategy_id: {}\n- current_backtest_id: {}\n"
                            "- current_research_id: {}\n- current_papertrading_id: {}\n"
                            "- current_livetrading_id: {}\n- current_stockselection_id: {}\n",
                            ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]));
}

HostToolResult HandleToolGetTraderBinding(HostToolContext& context, const PendingHostToolCall& call) {
  const TraderBinding& b = context.binding;
  // Not being a trader session is a valid answer to this question, so it is reported as a success
  // and not as an error.
  if (!b.bound) return Answer(call, true, "当前会话不是智能体交易员，没有绑定策略，也不能自动下单。");
  return Answer(
      call, true,
      fmt::format("**交易员绑定**\n\n- 版面: {}\n- strategy_id: {}\n- 交易风格: {}\n- 自动交易: {}\n\n"
                  "只操作上述 strategy_id。未授权时禁止调用 place_strategy_order / cancel_strategy_order。",
                  b.panel == "live" ? "实盘交易" : "模拟交易", b.strategy_id,
                  TradingStyleLabel(b.trading_style), b.auto_trade_authorised ? "已授权" : "未授权"));
}

HostToolResult HandleToolGetWorkspaceInfo(HostToolContext&, const PendingHostToolCall& call,
                                          int32_t strategy_id, const std::string& strategy_name) {
  // These defaults appear only when the strategy is not found; a found one overwrites them all, so
  // its own values are shown even if they differ from "day" or 100000.
  std::string start, end, period = "day", code;
  double init_cash = 100000.0;
  int32_t market_type = 0;
  if (const StrategyInfoPtr info = detail::FindStrategy(strategy_id)) {
    start = info->start_dt;
    end = info->end_dt;
    init_cash = info->init_cash;
    period = info->freq_type;
    market_type = info->market_type;
    code = info->python_code;
  }
  // For a strategy that was not found, market_type is 0 and code is empty, so only the universe
  // query can still supply a market.
  std::string market = StrategyMarketLabel(strategy_id, market_type, code);
  if (market.empty()) market = "—";
  if (start.empty()) start = "(未设置)";
  if (end.empty()) end = "(未设置)";
  std::string text = fmt::format(
      "**当前策略环境**\n\n| 属性 | 值 |\n|---|---|\n| 策略ID | {} |\n| 策略名称 | {} |\n| 市场 | {} |\n"
      "| 回测区间 | {} ~ {} |\n| 初始资金 | {:.2f} |\n| 周期 | {} |\n\n",
      strategy_id, strategy_name, market, start, end, init_cash, period);
  // Tool names and arguments are plain text here, so renaming a tool or changing its parameters
  // means editing this guide by hand.
  text +=
      "## 可用宿主工具\n"
      "- `get_strategy_code`：读取当前策略 Python 代码\n"
      "- `modify_strategy_code(python_code)`：修改策略代码并保存到服务器\n"
      "- `run_backtest([start_date, end_date, initial_cash])`：运行历史回测\n"
      "- `get_backtest_results`：查询最近一次回测的详细指标\n"
      "- `get_strategy_logs(filter, limit)`：读取策略日志，默认筛选 error/system\n"
      "- `get_trade_details(limit)`：逐笔交易明细\n"
      "- `save_strategy_version(tag)` / `restore_strategy_version(tag)`：版本备份与回滚\n"
      "\n"
      "**标准工作流**：\n"
      "1. 调用 `get_strategy_code` 获取当前策略代码\n"
      "2. 分析并修改策略代码\n"
      "3. 调用 `modify_strategy_code` 保存修改后的代码\n"
      "4. 调用 `run_backtest` 验证修改效果\n"
      "5. 若失败，调用 `get_strategy_logs` 定位错误并自我修复\n";
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetStrategyCode(HostToolContext&, const PendingHostToolCall& call,
                                         int32_t strategy_id) {
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  // A strategy missing from the local list does not end the call: the code is still requested by
  // id, with an empty apikey, and the strategy center decides the outcome.
  const StrategyInfoPtr info = detail::FindStrategy(strategy_id);
  std::string code, error;
  if (!center->GetCode(strategy_id, info ? info->apikey : std::string(), code, error)) {
    return Answer(call, false, "读取策略代码失败: " + error);
  }
  return Answer(call, true,
                fmt::format("**策略代码** (strategy_id={})\n\n```python\n{}\n```", strategy_id, code));
}

}  // namespace quorvel::agent
