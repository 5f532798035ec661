// modify_strategy_code, save_strategy_version, restore_strategy_version.
#include <fmt/format.h>

#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/strategy_center_client.h"
#include "tool_support.h"

namespace quorvel::agent {

using quorvel::net::StrategyInfoPtr;

using detail::Answer;

HostToolResult HandleToolModifyStrategyCode(HostToolContext& context, const PendingHostToolCall& call,
                                            int32_t strategy_id) {
  const std::string code = ReadTextInput(call.input, "python_code");
  if (code.empty()) return Answer(call, false, "python_code 必填");
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  if (!detail::ConfirmLiveAction(context, call, strategy_id)) return Answer(call, false, kNoUserConsent);
  std::string error;
  if (!center->ModifyCode(strategy_id, code, error)) return Answer(call, false, "修改策略代码失败: " + error);
  StoreAgentStrategyCode(strategy_id, code);
  return Answer(
      call, true,
      fmt::format("策略代码已更新 (strategy_id={}，{} 字节)，编辑器已刷新。", strategy_id, code.size()));
}

HostToolResult HandleToolSaveStrategyVersion(std::map<int32_t, std::map<std::string, std::string>>& versions,
                                             const PendingHostToolCall& call, int32_t strategy_id) {
  std::string tag = ReadTextInput(call.input, "tag", "auto");
  if (tag.empty()) tag = "auto";
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  const StrategyInfoPtr info = detail::FindStrategy(strategy_id);
  std::string code, error;
  if (!center->GetCode(strategy_id, info ? info->apikey : std::string(), code, error) || code.empty()) {
    return Answer(call, false, "读取代码失败: " + error);
  }
  auto& tags = versions[strategy_id];
  tags[tag] = code;
  std::string list;
  for (const auto& [t, c] : tags) list += fmt::format("  - `{}` ({} 字节)\n", t, c.size());
  return Answer(call, true,
                fmt::format("已保存代码版本 `{}` ({} 字节)。\n当前版本列表：\n{}", tag, code.size(), list));
}

HostToolResult HandleToolRestoreStrategyVersion(HostToolContext& context, const PendingHostToolCall& call,
                                                int32_t strategy_id) {
  const std::string tag = ReadTextInput(call.input, "tag", "auto");
  if (tag.empty()) return Answer(call, false, "tag 必填");
  auto per_strategy = context.versions.find(strategy_id);
  if (per_strategy == context.versions.end() || !per_strategy->second.count(tag)) {
    return Answer(call, false, fmt::format("版本 `{}` 不存在", tag));
  }
  const std::string code = per_strategy->second.at(tag);
  auto center = detail::StrategyCenter();
  if (!center) return Answer(call, false, detail::kStrategyCenterMissing);
  if (!detail::ConfirmLiveAction(context, call, strategy_id)) {
    return Answer(call, false, kNoUserConsent);
  }
  std::string error;
  if (!center->ModifyCode(strategy_id, code, error)) return Answer(call, false, "恢复代码失败: " + error);
  StoreAgentStrategyCode(strategy_id, code);
  return Answer(call, true, fmt::format("已恢复版本 `{}`（{} 字节），编辑器已刷新。", tag, code.size()));
}

}  // namespace quorvel::agent
