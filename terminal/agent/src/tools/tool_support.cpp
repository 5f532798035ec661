#include "tool_support.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "agent/core/agent_hooks.h"
#include "net/data_center_client.h"
#include "net/strategy_center_client.h"
#include "quorvel/net/message_push_client.h"

namespace quorvel::agent::detail {

std::shared_ptr<CDataCenterClient> DataCenter() {
  return CDataCenterClient::Instance();
}
std::shared_ptr<CStrategyCenterClient> StrategyCenter() {
  return CStrategyCenterClient::Instance();
}

StrategyInfoPtr FindStrategy(int32_t strategy_id) {
  auto user = T_UserContext::Instance();
  if (!user) return nullptr;
  std::lock_guard lock(user->mutex);
  auto it = user->strategies.find(strategy_id);
  return it == user->strategies.end() ? nullptr : it->second;
}

void HoldBacktestStatusChannel(int32_t strategy_id) {
  if (auto push = CMessagePushClient::Instance()) {
    push->Subscribe("stgystatus." + std::to_string(strategy_id), kStatusChannelOwner);
  }
}

void ReleaseBacktestStatusChannel(int32_t strategy_id) {
  if (auto push = CMessagePushClient::Instance()) {
    push->Unsubscribe("stgystatus." + std::to_string(strategy_id), kStatusChannelOwner);
  }
}

bool ConfirmLiveAction(const HostToolContext& context, int32_t strategy_id, const std::string& action_text) {
  const StrategyInfoPtr info = FindStrategy(strategy_id);
  if (!info || info->run_type != kRunLiveTrading) return true;
  if (context.user_approved_batch) return true;
  auto confirm = agent_hooks::UserConfirm();
  if (!confirm) {
    spdlog::warn("[AI Agent] No confirm box for a live-trading action, strategy_id={}", strategy_id);
    return false;
  }
  const std::string text = fmt::format("AI Agent 请求对实盘策略 {}（{}）执行：{}。是否允许？", strategy_id,
                                       info->name, action_text);
  return confirm("确认实盘操作", text);
}

}  // namespace quorvel::agent::detail
