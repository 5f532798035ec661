#pragma once
// Helpers every tool handler shares: answers, facades, the strategy map and
// the user's consent before an action on a live-trading strategy.

#include <memory>
#include <string>

#include "agent/core/host_tool_types.h"
#include "net/user_context.h"

class CDataCenterClient;
class CStrategyCenterClient;

namespace quorvel::agent::detail {

inline constexpr const char* kDataCenterMissing = "数据中心未连接";
inline constexpr const char* kStrategyCenterMissing = "策略中心未连接";

inline HostToolResult Answer(const PendingHostToolCall& call, bool ok, std::string content,
                             int32_t strategy_id = 0) {
  return HostToolResult{call.id, ok, std::move(content), strategy_id};
}

std::shared_ptr<CDataCenterClient> DataCenter();
std::shared_ptr<CStrategyCenterClient> StrategyCenter();
// The cached record, or null when the map has no record for the id.
quorvel::net::StrategyInfoPtr FindStrategy(int32_t strategy_id);

// The backtest's finish push comes on "stgystatus.{id}": held by the agent
// from its start until its answer is taken, timed out or dropped.
void HoldBacktestStatusChannel(int32_t strategy_id);
void ReleaseBacktestStatusChannel(int32_t strategy_id);
inline constexpr const char* kStatusChannelOwner = "ai_agent";

// True when the action may go on: the strategy is not live trading, the batch
// was approved on the phone, or the user said yes in the main window's box,
// which names the strategy and what the call would do.
bool ConfirmLiveAction(const HostToolContext& context, const PendingHostToolCall& call, int32_t strategy_id);
// The same question whatever the strategy's run type.
bool ConfirmUserAction(const HostToolContext& context, const PendingHostToolCall& call, int32_t strategy_id);

}  // namespace quorvel::agent::detail
