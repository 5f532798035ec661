#pragma once
// The ownership check of the data centre and the trading centre: a call that
// carries a login's session token may name only that user's strategies and
// investors. Another user's strategy reads as missing, as at the strategy
// centre. A call without a token (a gateway, a strategy runner) is not a
// user's and passes.

#include <set>
#include <string>

#include "sandbox/core/rpc_router.h"

namespace sandbox {

class SandboxState;

inline constexpr int kCodeNotLoggedIn = 1401;
inline constexpr int kCodeNotFound = 1404;
inline constexpr const char* kTextSessionUnknown = "请先登录";
inline constexpr const char* kTextStrategyMissing = "策略不存在";
inline constexpr const char* kTextInvestorMissing = "交易托管账号不存在";

// `investor_rpcs`: rpcs whose `strategy_id` carries an investor id.
RpcRouter::OwnershipGuard SessionOwnershipGuard(const SandboxState& state,
                                                std::set<std::string> investor_rpcs = {});

}  // namespace sandbox
