#pragma once
// Who may make which call at the strategy, data and trading centres. Every rpc
// of a guarded service has a row in its table; a call to an rpc without one is
// refused, so a new rpc cannot be served unchecked. A call that names a user's
// strategy, investor, trade account or the user himself must prove its sender
// with what it carries itself: a login's session token (the "x-session-token"
// metadata) or, where the service allows it, a gateway's or runner's api key
// (in the request or as "x-api-key"); and the object named must be that
// sender's, whatever its field is called. Nothing is taken from the
// connection, so a closed connection leaves no one behind. Another user's
// object reads as missing, as at the strategy centre. Shared reference data is
// written with the operator's credential ("x-operator-key") alone.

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
inline constexpr const char* kTextOperatorOnly = "共享数据只能由运营方写入";
inline constexpr const char* kTextKeyRequired = "需要该网关或策略自己的 api key";

// What one field of a request names.
enum class OwnedKind { kStrategy, kInvestor, kTradeAccount, kUser };

struct OwnedField {
  std::string field;  // the request's field name
  OwnedKind kind;
};

struct RpcRule {
  enum Access {
    kOpen,      // names no user's object: market data, login, a key's own proof
    kOwned,     // a proven sender, and every non-zero field of `fields` is his
    kStream,    // a stream whose frames authenticate themselves
    kOperator,  // writes shared reference data: the operator's credential only
    kKeyOnly,   // a program's own report: each object proven by its api key, no login
  } access = kOwned;
  std::vector<OwnedField> fields;
  // The gRPC status of the refusal of an unproven call where the reply has no
  // code: UNAUTHENTICATED, or PERMISSION_DENIED for a gateway's query that it
  // repeats until its stream's announcement is through.
  int unproven_status = 16;
  // A writer of one object's records: a zero id names no one's and is refused
  // as missing (elsewhere zero names nothing and the handler answers).
  bool zero_is_missing = false;
  // An owned row whose request may instead write shared data (a market-watch
  // pool rather than a strategy's own): true takes the operator's rule.
  std::function<bool(const google::protobuf::Message&)> shared_when = {};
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
  // True when the call proves, without a login, that it may name `object`:
  // by an api key it carries (in the request, or `CallInfo::api_key`).
  std::function<bool(const CallInfo&, const google::protobuf::Message&, const NamedObject&)> machine;
};

RpcRouter::OwnershipGuard SessionOwnershipGuard(const SandboxState& state, GuardTable table,
                                                SenderProofs proofs = {});

// The objects a request names through `rule`'s fields (zero and empty skipped).
std::vector<NamedObject> NamedObjects(const google::protobuf::Message& request, const RpcRule& rule);

// True when `api_key` is the key of the strategy `strategy_id`.
bool StrategyKeyMatches(const SandboxState& state, int64_t strategy_id, const std::string& api_key);
// True when the call carries the strategy's key: the request's `apikey`
// field when it has one, else the "x-api-key" metadata.
bool CallCarriesStrategyKey(const SandboxState& state, const CallInfo& call,
                            const google::protobuf::Message& request, int64_t strategy_id);
// The user the call's session token names; 0 without one or for a dead one.
int CallUser(const SandboxState& state, const CallInfo& call);

}  // namespace sandbox
