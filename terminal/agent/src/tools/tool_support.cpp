/*
 * Gives tool handlers the data center and strategy center clients, a locked lookup in the user's
 * strategy map, a hold on the backtest status channel, and the consent gate before an action.
 * ConfirmLiveAction looks the strategy up first and passes on to ConfirmUserAction when the cached
 * record says live trading. ConfirmUserAction then asks through the hook held in agent_hooks. Hold
 * and Release build the same channel name and owner tag, so the two must stay in step.
 */
#include "tool_support.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "agent/core/agent_hooks.h"
#include "agent/core/approval_text.h"
#include "net/data_center_client.h"
#include "net/strategy_center_client.h"
#include "quorvel/net/message_push_client.h"

namespace quorvel::agent::detail {

using quorvel::net::kRunLiveTrading;
using quorvel::net::StrategyInfoPtr;

std::shared_ptr<CDataCenterClient> DataCenter() {
  return CDataCenterClient::Instance();
}
std::shared_ptr<CStrategyCenterClient> StrategyCenter() {
  return CStrategyCenterClient::Instance();
}

// Null means either no user context or no record for the id; callers can't tell which. The mutex
// covers the lookup alone and is released before the caller reads the record.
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

bool ConfirmLiveAction(const HostToolContext& context, const PendingHostToolCall& call, int32_t strategy_id) {
  const StrategyInfoPtr info = FindStrategy(strategy_id);
  if (!info || info->run_type != kRunLiveTrading) return true;
  return ConfirmUserAction(context, call, strategy_id);
}

bool ConfirmUserAction(const HostToolContext& context, const PendingHostToolCall& call, int32_t strategy_id) {
  if (context.user_approved_batch) return true;
  auto confirm = agent_hooks::UserConfirm();
  // With no hook to ask through, the answer is no: an action without consent is refused, not let
  // through.
  if (!confirm) {
    spdlog::warn("[AI Agent] No confirm box for {}, strategy_id={}", call.name, strategy_id);
    return false;
  }
  const ApprovalSubject subject = ApprovalSubjectOf(strategy_id);
  std::string described = DescribeHostToolCall(call, subject);
  // A change whose orders cannot be told says so before anything else.
  std::string warning;
  // rfind with position 0 is a prefix test. The warning is moved out of the description so that it
  // stands above the question in the box.
  if (described.rfind(kTextUndecidableOrders, 0) == 0) {
    warning = std::string(kTextUndecidableOrders) + "\n\n";
    // Erases the prefix and the one separator character after it; the length is in bytes, as erase
    // needs.
    described.erase(0, std::char_traits<char>::length(kTextUndecidableOrders) + 1);
  }
  return confirm("确认实盘操作", warning + "AI Agent 请求执行以下操作，是否允许？\n\n" + described,
                 HostToolCallDetail(call, subject));
}

}  // namespace quorvel::agent::detail
