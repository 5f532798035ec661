#include "sandbox/core/session_guard.h"

#include "sandbox/core/sandbox_state.h"

namespace sandbox {

RpcRouter::OwnershipGuard SessionOwnershipGuard(const SandboxState& state,
                                                std::set<std::string> investor_rpcs) {
  return [&state, investor_rpcs = std::move(investor_rpcs)](
             const RpcRouter::OwnedId& owned, const CallInfo& call) -> std::optional<RpcRouter::Refusal> {
    if (call.session_token.empty()) return std::nullopt;
    const int user_id = state.SessionUser(call.session_token);
    if (user_id == 0) return RpcRouter::Refusal{kCodeNotLoggedIn, kTextSessionUnknown, 16};
    const bool investor = owned.kind == RpcRouter::OwnedId::kInvestor || investor_rpcs.count(call.rpc) != 0;
    const int id = static_cast<int>(owned.id);
    if (investor) {
      auto record = state.FindInvestor(id);
      if (!record || record->user_id != user_id)
        return RpcRouter::Refusal{kCodeNotFound, kTextInvestorMissing};
      return std::nullopt;
    }
    auto record = state.FindStrategy(id);
    if (!record || record->user_id != user_id) return RpcRouter::Refusal{kCodeNotFound, kTextStrategyMissing};
    return std::nullopt;
  };
}

}  // namespace sandbox
