// create_strategy, delete_strategy, start_strategy and stop_strategy.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "agent/core/agent_hooks.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/strategy_center_client.h"
#include "strategy/strategy_workspace.h"
#include "tool_support.h"
#include "zov/ascii_text.h"

namespace quorvel::agent {

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::StrategyInfoPtr;

namespace {

using detail::Answer;

// Keeps the reason in a failure reply from being blank when the strategy center gave none.
std::string OrDefault(const std::string& error) {
  return error.empty() ? "策略中心拒绝或网络错误" : error;
}

// The shortest text that reads back as the same number (100000 prints as 100000).
std::string ShortestNumber(double value) {
  return fmt::format("{}", value);
}

// Leaves both the decision and the deletion to the registered dialog; nothing here calls the
// strategy center. A true result means deleted, and an empty message is then replaced by one built
// from info. A false result with an empty message is reported as the user cancelling.
HostToolResult DeleteThroughDialog(const PendingHostToolCall& call, const T_StrategyInfo& info) {
  auto dialog = agent_hooks::DeleteDialog();
  if (!dialog) return Answer(call, false, "删除确认对话框未就绪（主窗口未注册 UI 钩子）");
  std::string message;
  if (dialog(info.strategy_id, message)) {
    if (message.empty()) {
      message = fmt::format("已通过界面删除策略 {}（{}，{}）。", info.strategy_id, info.name,
                            RunTypeLabel(info.run_type));
    }
    return Answer(call, true, std::move(message));
  }
  return Answer(call, false, message.empty() ? "用户取消了删除策略" : message);
}

}  // namespace

// Covers the same values, 0 to 4, that ReadRunTypeInput accepts; any other value gets the "unknown
// mode" label instead of failing.
std::string RunTypeLabel(int32_t run_type) {
  switch (run_type) {
    case 0:
      return "研究";
    case 1:
      return "回测";
    case 2:
      return "模拟";
    case 3:
      return "实盘";
    case 4:
      return "选股";
    default:
      return "未知模式";
  }
}

// Accepts a run type as an integer, a float or a word, and gives -1 for everything else, including
// a missing key or a non-object input. So 2, 2.0, "2" and "Paper" all give 2, while 5 and "5" give
// -1. Callers must test for a negative result before using it.
int32_t ReadRunTypeInput(const nlohmann::json& input) {
  if (!input.is_object()) return -1;
  auto it = input.find("run_type");
  if (it == input.end()) return -1;
  const nlohmann::json& v = *it;
  if (v.is_number_integer()) {
    // An unsigned value beyond the signed range turns negative in this conversion and is then
    // turned down by the range test below.
    const long long n =
        v.is_number_unsigned() ? static_cast<long long>(v.get<unsigned long long>()) : v.get<long long>();
    return n >= 0 && n <= 4 ? static_cast<int32_t>(n) : -1;
  }
  if (v.is_number_float()) {
    // The fraction is dropped before the range test: 4.9 becomes 4, and 5.0 is refused. NaN fails
    // both comparisons. The cast follows the test because converting an out-of-range double to int
    // is undefined.
    const double d = std::trunc(v.get<double>());
    return d >= 0 && d <= 4 ? static_cast<int32_t>(d) : -1;
  }
  if (v.is_string()) {
    const std::string s = zov::AsciiLower(v.get<std::string>());
    if (s == "0" || s == "research") return 0;
    if (s == "1" || s == "backtest") return 1;
    if (s == "2" || s == "paper" || s == "papertrading") return 2;
    if (s == "3" || s == "live" || s == "livetrading") return 3;
    if (s == "4" || s == "stockselection" || s == "stock_selection") return 4;
  }
  return -1;
}

// Requests the current user's strategy list again. On false, error always holds a text fit for a
// reply. HandleToolCreateStrategy depends on this having run before it looks for the new id.
bool RefreshStrategyList(std::string& error) {
  auto center = detail::StrategyCenter();
  auto user = T_UserContext::Instance();
  if (!center || !user) {
    error = detail::kStrategyCenterMissing;
    return false;
  }
  int32_t user_id = 0;
  {
    // The mutex covers only the copy of the id. Holding it during the query would block every
    // other user of the context for as long as the strategy center takes.
    std::lock_guard lock(user->mutex);
    user_id = user->user_id;
  }
  if (!center->QueryStrategyList(user_id)) {
    error = "刷新策略列表失败";
    return false;
  }
  return true;
}

// Two routes share the run type check: via_ui hands everything else to the dialog, while the
// direct route validates name and cash, asks for consent if an investor is bound, and then
// creates. Once CreateStrategy has succeeded, every reply is a success, even if the refresh or the
// id lookup fails, because a reported failure would invite a retry and a second strategy.
HostToolResult HandleToolCreateStrategy(HostToolContext& context, const PendingHostToolCall& call) {
  const int32_t run_type = ReadRunTypeInput(call.input);
  if (run_type < 0) {
    return Answer(call, false,
                  "需要合法的 run_type：0/research、1/backtest、2/paper、3/live、4/stockselection");
  }
  const std::string label = RunTypeLabel(run_type);
  if (ReadBoolInput(call.input, "via_ui", false)) {
    auto dialog = agent_hooks::CreateDialog();
    if (!dialog) return Answer(call, false, "创建策略对话框未就绪（主窗口未注册 UI 钩子）");
    std::string message;
    if (dialog(run_type, message)) {
      return Answer(call, true,
                    message.empty() ? fmt::format("已通过界面创建{}策略，可用 list_strategies 查看。", label)
                                    : message);
    }
    return Answer(call, false, message.empty() ? "用户取消了创建策略" : message);
  }
  const std::string name = ReadTextInput(call.input, "name");
  if (name.empty()) return Answer(call, false, "直接创建需要 name；若希望用户填写表单，请设 via_ui=true");
  if (const std::string problem = strategy::StrategyNameProblem(name); !problem.empty())
    return Answer(call, false, problem + "，请换一个名称");
  const double init_cash = ReadDoubleInput(call.input, "init_cash", 0);
  // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
  if (!(init_cash > 0)) return Answer(call, false, "直接创建需要 init_cash > 0");
  const std::string start_dt = ReadTextInput(call.input, "start_dt");
  const std::string end_dt = ReadTextInput(call.input, "end_dt");
  // Only a live strategy can carry an investor. For other run types the input is ignored and stays
  // 0, which also means the consent question below is not asked.
  const int32_t investor_id = run_type == kRunLiveTrading ? ReadIntInput(call.input, "investor_id", 0) : 0;
  const std::vector<std::string> universe = ReadStringListInput(call.input, "default_universe");
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  // A live strategy bound to an investor trades that investor's account.
  if (investor_id > 0 && !detail::ConfirmUserAction(context, call, 0))
    return Answer(call, false, kNoUserConsent);
  std::string error;
  if (!center->CreateStrategy(name, run_type, init_cash, investor_id, start_dt, end_dt, error, universe)) {
    return Answer(call, false, "创建策略失败：" + OrDefault(error));
  }
  std::string refresh_error;
  if (!RefreshStrategyList(refresh_error)) {
    return Answer(call, true,
                  fmt::format("策略「{}」已创建（{}），但刷新列表失败：{}。请稍后 list_strategies。", name,
                              label, refresh_error));
  }
  if (auto refresh = agent_hooks::RefreshLists()) refresh(run_type);
  // CreateStrategy hands back no id, so it is looked up in the refreshed list by name and run
  // type. Several listed strategies may match; the highest id is taken as the newest, so 12 and 31
  // give 31. Zero means no match.
  int32_t new_id = 0;
  if (auto user = T_UserContext::Instance()) {
    std::lock_guard lock(user->mutex);
    for (const auto& [id, info] : user->strategies) {
      if (info && info->listed != 0 && info->run_type == run_type && info->name == name)
        new_id = std::max(new_id, id);
    }
  }
  if (new_id > 0) {
    return Answer(
        call, true,
        fmt::format("已创建策略 {}（{}，{}，初始资金 {}）{}，并已刷新终端策略列表。", new_id, name, label,
                    ShortestNumber(init_cash), run_type == kRunPaperTrading ? "，未绑定投资人" : ""),
        new_id);
  }
  return Answer(
      call, true,
      fmt::format("策略「{}」已创建（{}），但未能匹配到新 id，请用 list_strategies 确认。", name, label));
}

// Checks run from cheapest to final: id, existence, already deleted, dialog route, confirm flag,
// user approval, and only then the close request. Deleting a strategy that is already delisted
// counts as success, so a repeated call does no harm. The via_ui route comes before the confirm
// test and therefore does not need that flag.
HostToolResult HandleToolDeleteStrategy(HostToolContext& context, const PendingHostToolCall& call) {
  const int32_t id = ReadIntInput(call.input, "strategy_id", 0);
  if (id <= 0) return Answer(call, false, "需要有效的 strategy_id");
  const StrategyInfoPtr info = detail::FindStrategy(id);
  if (!info) return Answer(call, false, fmt::format("找不到策略 {}，请先用 list_strategies 确认 id", id));
  if (info->listed == 0)
    return Answer(call, true, fmt::format("策略 {}（{}）已删除，无需重复操作。", id, info->name));
  if (ReadBoolInput(call.input, "via_ui", false)) return DeleteThroughDialog(call, *info);
  const std::string label = RunTypeLabel(info->run_type);
  // The refusal names the strategy, its id and its mode, so the target can be checked before the
  // call is repeated with confirm=true.
  if (!ReadBoolInput(call.input, "confirm", false)) {
    return Answer(
        call, false,
        fmt::format("直接删除需要 confirm=true。将删除策略 {}（{}，{}）。若要弹出确认框，请设 via_ui=true。",
                    id, info->name, label));
  }
  // "confirm" is the agent's word, not the user's: the user decides in the
  // delete dialog unless the phone already approved this call.
  if (!context.user_approved_batch) {
    // Tested here, although DeleteThroughDialog tests it too, so that the reply speaks of missing
    // consent and not of a dialog that is not ready.
    if (!agent_hooks::DeleteDialog()) return Answer(call, false, kNoUserConsent);
    return DeleteThroughDialog(call, *info);
  }
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  std::string error;
  if (!center->CloseStrategy(id, error)) {
    return Answer(call, false, fmt::format("删除策略 {}（{}）失败：{}", id, info->name, OrDefault(error)));
  }
  // Marked locally as soon as the close succeeds, without waiting for the list refresh to bring
  // the new state.
  info->listed = 0;
  const int32_t run_type = info->run_type;
  const std::string name = info->name;
  std::string ignored;
  // The strategy is already closed at this point, so a refresh error does not change the outcome
  // and its text is dropped.
  RefreshStrategyList(ignored);
  if (auto refresh = agent_hooks::RefreshLists()) refresh(run_type);
  return Answer(call, true, fmt::format("已删除策略 {}（{}，{}），并已刷新终端策略列表。", id, name, label));
}

// A strategy already running is answered at once, before the center or the user is involved.
// Consent is requested last, after everything that could stop the request locally, so the user is
// not asked about a start that could not be sent.
HostToolResult HandleToolStartStrategy(HostToolContext& context, const PendingHostToolCall& call,
                                       int32_t strategy_id) {
  if (strategy_id <= 0) return Answer(call, false, "需要有效的 strategy_id");
  const StrategyInfoPtr info = detail::FindStrategy(strategy_id);
  if (!info)
    return Answer(call, false, fmt::format("找不到策略 {}，请先用 list_strategies 确认 id", strategy_id));
  const std::string label = RunTypeLabel(info->run_type);
  if (info->run_status == 1) {
    return Answer(call, true,
                  fmt::format("策略 {}（{}，{}）已在运行中，无需重复启动。", strategy_id, info->name, label));
  }
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  if (!detail::ConfirmLiveAction(context, call, strategy_id)) return Answer(call, false, kNoUserConsent);
  std::string error;
  if (!center->StartupStrategy(strategy_id, error)) {
    return Answer(call, false,
                  fmt::format("启动策略 {}（{}）失败：{}", strategy_id, info->name, OrDefault(error)));
  }
  // Records the new state at once, so a further start on this info object is answered as already
  // running.
  info->run_status = 1;
  return Answer(
      call, true,
      fmt::format("已启动策略 {}（{}，{}）。可用 list_strategies 或 get_strategy_logs 确认运行状态。",
                  strategy_id, info->name, label));
}

// Mirrors the start handler: any run_status other than 1 counts as not running and is answered as
// a success without a request.
HostToolResult HandleToolStopStrategy(HostToolContext& context, const PendingHostToolCall& call,
                                      int32_t strategy_id) {
  if (strategy_id <= 0) return Answer(call, false, "需要有效的 strategy_id");
  const StrategyInfoPtr info = detail::FindStrategy(strategy_id);
  if (!info)
    return Answer(call, false, fmt::format("找不到策略 {}，请先用 list_strategies 确认 id", strategy_id));
  const std::string label = RunTypeLabel(info->run_type);
  if (info->run_status != 1) {
    return Answer(call, true,
                  fmt::format("策略 {}（{}，{}）当前未在运行，无需停止。", strategy_id, info->name, label));
  }
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  // Stopping a live strategy leaves its positions unmanaged: the user decides.
  if (!detail::ConfirmLiveAction(context, call, strategy_id)) return Answer(call, false, kNoUserConsent);
  // Starts at -1 so that a stop call which returns true without setting a code still counts as
  // failed. Success needs both a true result and code 0.
  int code = -1;
  std::string message;
  if (!center->StopStrategy(strategy_id, code, message) || code != 0) {
    return Answer(call, false,
                  fmt::format("停止策略 {}（{}）失败：{}", strategy_id, info->name, OrDefault(message)));
  }
  info->run_status = 0;
  return Answer(
      call, true,
      fmt::format("已停止策略 {}（{}，{}）。可用 list_strategies 确认。", strategy_id, info->name, label));
}

}  // namespace quorvel::agent
