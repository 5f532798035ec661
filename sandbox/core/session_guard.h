#pragma once
// Who may make which call at the strategy, data and trading centres. Every rpc
// of a guarded service has a row in its table; a call to an rpc without one is
// refused, so a new rpc cannot be served unchecked. A call that names a user's
// strategy, investor, trade account or the user himself must prove its sender:
// a login's session token (the "x-session-token" metadata) or, where the
// service allows it, a gateway's or runner's api key; and the object named must
// be that sender's, whatever its field is called. Another user's object reads
// as missing, as at the strategy centre.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/rpc_router.h"

namespace sandbox {

class SandboxState;

inline constexpr int kCodeNotLoggedIn = 1401;
inline constexpr int kCodeNotFound = 1404;
inline constexpr const char* kTextSessionUnknown = "请先登录";
inline constexpr const char* kTextStrategyMissing = "策略不存在";
inline constexpr const char* kTextInvestorMissing = "交易托管账号不存在";
inline constexpr const char* kTextRpcUnlisted = "未登记的调用";
inline constexpr int kCodeOtherUser = 1403;
inline constexpr const char* kTextOtherUsersData = "无权访问其他用户的数据";

// What one field of a request names.
enum class OwnedKind { kStrategy, kInvestor, kTradeAccount, kUser };

struct OwnedField {
  std::string field;  // the request's field name
  OwnedKind kind;
};

struct RpcRule {
  enum Access {
    kOpen,    // names no user's object: market data, login, a key's own proof
    kOwned,   // a proven sender, and every non-zero field of `fields` is his
    kStream,  // a stream whose frames authenticate themselves
  } access = kOwned;
  std::vector<OwnedField> fields;
  // The gRPC status of the refusal of an unproven call where the reply has no
  // code: UNAUTHENTICATED, or PERMISSION_DENIED for a gateway's query that it
  // repeats until its stream's announcement is through.
  int unproven_status = 16;
};

using GuardTable = std::map<std::string, RpcRule>;

GuardTable DataCentreGuardTable();
GuardTable TradingCentreGuardTable();
GuardTable StrategyCentreGuardTable();

// One id a request names, as read from its field.
struct NamedObject {
  OwnedKind kind;
  int64_t id = 0;       // numeric fields
  std::string account;  // kTradeAccount
};

struct SenderProofs {
  // The user a connection logged in as without a token (the strategy centre's
  // login binds its connection); 0 when none.
  std::function<int(const CallInfo&)> peer_user;
  // True when the call proves, without a login, that it may name `object`
  // (an api key in the request or given earlier on the connection).
  std::function<bool(const CallInfo&, const google::protobuf::Message&, const NamedObject&)> machine;
};

RpcRouter::OwnershipGuard SessionOwnershipGuard(const SandboxState& state, GuardTable table,
                                                SenderProofs proofs = {});

// The objects a request names through `rule`'s fields (zero and empty skipped).
std::vector<NamedObject> NamedObjects(const google::protobuf::Message& request, const RpcRule& rule);

// True when `api_key` is the key of the strategy `strategy_id`.
bool StrategyKeyMatches(const SandboxState& state, int64_t strategy_id, const std::string& api_key);

}  // namespace sandbox
