/*
 * Decides, before an rpc is served, whether its caller may act on the accounts, strategies and
 * investors the request names. Three functions build tables from rpc name to rule;
 * SessionOwnershipGuard takes one of them and returns a closure that looks up the call's row,
 * reads the ids named by the rule's fields through protobuf reflection, and tests them against a
 * login, a machine key or the operator key. The closure returns nullopt to let the call through
 * and a Refusal to stop it. It reads the shared SandboxState and never changes it.
 */
#include "sandbox/core/session_guard.h"

#include <google/protobuf/descriptor.h>

#include <initializer_list>
#include <utility>

#include "sandbox/core/password_digest.h"
#include "sandbox/core/sandbox_state.h"

namespace sandbox {
namespace {

using Field = google::protobuf::FieldDescriptor;

// Carries no fields, because the guard lets these rows through before it reads any.
RpcRule Open() {
  return {RpcRule::kOpen, {}};
}
RpcRule Stream() {
  return {RpcRule::kStream, {}};
}
// A request must pass for every listed field that it has and that is not zero, so listing two
// fields narrows access.
RpcRule Owned(std::initializer_list<OwnedField> fields) {
  return {RpcRule::kOwned, fields};
}
const OwnedField kStrategyId{"strategy_id", OwnedKind::kStrategy};
const OwnedField kInvestorId{"investor_id", OwnedKind::kInvestor};
const OwnedField kUserId{"user_id", OwnedKind::kUser};

// Assigns the whole rule, replacing an earlier row of the same name. Tweaks to single rows, such
// as zero_is_missing, must therefore come after the AddAll that lists them.
void AddAll(GuardTable& table, std::initializer_list<const char*> rpcs, const RpcRule& rule) {
  for (const char* rpc : rpcs) table[rpc] = rule;
}

// The status comes from the rule, so one rpc can answer an unproven caller differently from the
// rest.
RpcRouter::Refusal NotLoggedIn(const RpcRule& rule) {
  return {kCodeNotLoggedIn, kTextSessionUnknown, rule.unproven_status};
}

RpcRouter::Refusal OperatorOnly() {
  return {kCodeOtherUser, kTextOperatorOnly, 7};
}

RpcRouter::Refusal KeyRequired(const RpcRule& rule) {
  return {kCodeNotLoggedIn, kTextKeyRequired, rule.unproven_status};
}

// Gives the same answer for an object that does not exist and for one of another user, so the
// reply does not tell which ids are taken. A user id has no "missing" text and falls out of the
// switch to the other-user refusal.
RpcRouter::Refusal Missing(OwnedKind kind) {
  switch (kind) {
    case OwnedKind::kStrategy:
      return {kCodeNotFound, kTextStrategyMissing};
    case OwnedKind::kInvestor:
    case OwnedKind::kTradeAccount:
      return {kCodeNotFound, kTextInvestorMissing};
    case OwnedKind::kUser:
      break;
  }
  return {kCodeOtherUser, kTextOtherUsersData, 7};
}

// False for an absent record as well as for a foreign one. Expects a real, non-zero user_id:
// TradeAccountOwner gives 0 for an account nobody holds, which would equal a user_id of 0.
bool Owns(const SandboxState& state, int user_id, const NamedObject& object) {
  switch (object.kind) {
    case OwnedKind::kStrategy: {
      auto record = state.FindStrategy(static_cast<int>(object.id));
      return record && record->user_id == user_id;
    }
    case OwnedKind::kInvestor: {
      auto record = state.FindInvestor(static_cast<int>(object.id));
      return record && record->user_id == user_id;
    }
    case OwnedKind::kTradeAccount:
      // An account number is one user's: held by two, it is nobody's.
      return state.TradeAccountOwner(object.account) == user_id;
    case OwnedKind::kUser:
      return object.id == user_id;
  }
  return false;
}

// True when a field of `rule` that the request has holds zero (or is empty).
bool NamesZero(const google::protobuf::Message& request, const RpcRule& rule) {
  const auto* descriptor = request.GetDescriptor();
  for (const auto& owned : rule.fields) {
    const Field* field = descriptor->FindFieldByName(owned.field);
    if (field == nullptr || field->is_repeated()) continue;
    // Asks NamedObjects about this one field, so that both functions keep the same idea of what
    // counts as zero.
    RpcRule one{RpcRule::kOwned, {owned}};
    if (NamedObjects(request, one).empty()) return true;
  }
  return false;
}

}  // namespace

GuardTable DataCentreGuardTable() {
  GuardTable table;
  AddAll(table,
         {"GetHotspotStocksRank", "GetProduct", "GetStocks", "GetInstruments", "GetHotPlates",
          "GetPlateStocks", "GetZovStocks", "GetHotspotPlates", "GetKLineData", "GetTradeTimes",
          "GetMainInstruments", "GetHS300Stocks", "GetMarketSymbols", "GetHKPlateStocks", "GetStockFinance",
          "GetStockXdxr", "GetNewsBySymbol"},
         Open());
  // Shared reference data: no program of this system writes it, the operator does.
  AddAll(table,
         {"UpdateInstruments", "UpdateProductTradingTime", "UpdateDepthMarket", "UpdateMarginRate",
          "UpdateCommissionRate", "UpdateHS300Stocks", "UpdateSymbolInfo", "UpdateStockDetail",
          "UpdateStockNames", "UpsertNewsBySymbol"},
         {RpcRule::kOperator, {}});
  AddAll(table, {"UpdateStrategyUniverse", "GetStrategyUniverse",
                 "GetStrategyLogs",        "DeleteStrategyLogs",
                 "GetStrategyBalance",     "GetStrategyOrders",
                 "GetStrategyPosition",    "GetStrategyHolds",
                 "GetStrategyDailyPl",     "PublishZndpStocks",
                 "GetZndpStocks",          "UpdateBacktestOrders",
                 "GetBacktestOrders",      "UpdateBacktestCloseOrders",
                 "GetBacktestCloseOrders", "UpdateBacktestPositions",
                 "GetBacktestPositions",   "UpdateBacktestSummary",
                 "GetBacktestBalance",     "UpdateBacktestReturns",
                 "GetBacktestReturns"},
         Owned({kStrategyId}));
  // The writers of a strategy's own records name the strategy whose they are.
  for (const char* writer :
       {"UpdateStrategyUniverse", "DeleteStrategyLogs", "UpdateBacktestOrders", "UpdateBacktestCloseOrders",
        "UpdateBacktestPositions", "UpdateBacktestSummary", "UpdateBacktestReturns", "PublishZndpStocks"})
    table[writer].zero_is_missing = true;
  // A pool of another type than a strategy's own is the market watch's, shared by all.
  table["PublishZndpStocks"].shared_when = [](const google::protobuf::Message& request) {
    // Runs for each PublishZndpStocks call before any ownership test. An empty type counts as
    // shared too, so it needs the operator key; with "stgyzndp" the call goes on to the
    // strategy_id check. GetString requires the field to be a single string.
    const Field* type = request.GetDescriptor()->FindFieldByName("zndp_type");
    return type == nullptr || request.GetReflection()->GetString(request, type) != "stgyzndp";
  };
  // This one's `strategy_id` carries an investor id.
  table["GetInvestorLogs"] = Owned({{"strategy_id", OwnedKind::kInvestor}});
  table["DeleteInvestorLogs"] = Owned({kInvestorId});
  // Without this flag an investor_id of 0 names nothing, and a logged-in call would pass with no
  // object checked.
  table["DeleteInvestorLogs"].zero_is_missing = true;
  table["GetUserStocks"] = Owned({kUserId});
  table["GetLiveAccountSnapshot"] = Owned({{"account_id", OwnedKind::kTradeAccount}});
  return table;
}

GuardTable TradingCentreGuardTable() {
  GuardTable table;
  table["StrategyAuth"] = Open();
  table["CreateStrategy"] = Owned({kUserId});
  AddAll(
      table,
      {"CreateOrder", "CancelOrder", "QueryOpenHolds", "SyncAccountPosition", "RequestInvestorSyncAccount"},
      Owned({kStrategyId}));
  // Both rows check the investor, but just the submitting one refuses a zero id; a logged-in
  // GetQuickOrders with investor_id 0 passes the guard.
  AddAll(table, {"SubmitQuickOrder", "GetQuickOrders"}, Owned({kInvestorId}));
  table["SubmitQuickOrder"].zero_is_missing = true;
  table["PushStream"] = Stream();
  return table;
}

GuardTable StrategyCentreGuardTable() {
  GuardTable table;
  AddAll(table, {"GetMobileValidCode", "RegisterUser", "ResetPassword", "UserLogin", "StrategyAuth"}, Open());
  AddAll(table,
         {"GetCode", "ModifyCode", "StartupStrategy", "StopStrategy", "CloseStrategy", "UpdateStrategyInfo",
          "GetRunningState", "Rename"},
         Owned({kStrategyId}));
  // A process's exit is told by the process itself, with its own key.
  table["ReportStrategyProcessExited"] = {RpcRule::kKeyOnly, {kStrategyId}};
  table["ReportInvestorProcessExited"] = {RpcRule::kKeyOnly, {kInvestorId}};
  // Both ids are checked when present. User 1001 naming investor 201 of user 1002 passes on
  // user_id and is refused on investor_id; with investor_id 0 just the user is checked.
  table["CreateStrategy"] = Owned({kUserId, kInvestorId});
  AddAll(table, {"QueryStrategyList", "QueryTradeInvestorList"}, Owned({kUserId}));
  AddAll(table,
         {"CreateTradeInvestor", "DeleteTradeInvestor", "UpdateTradeInvestor", "StartupTradeInvestor",
          "StopTradeInvestor", "QueryTradeInvestor"},
         Owned({kUserId, kInvestorId}));
  // Used when neither a login nor a key proves the caller; a logged-in user asking for another's
  // investor still gets the answer of Missing.
  table["QueryTradeInvestor"].unproven_status = 7;
  table["PushStream"] = Stream();
  return table;
}

// Lists the objects a request names, in the order of the rule's fields. Fields the message lacks,
// repeated ones and zero or empty ones are left out: user_id 1001 with investor_id 0 yields one
// entry. An empty result thus means "nothing named", and each caller must decide what that means
// for it.
std::vector<NamedObject> NamedObjects(const google::protobuf::Message& request, const RpcRule& rule) {
  std::vector<NamedObject> out;
  const auto* descriptor = request.GetDescriptor();
  const auto* reflection = request.GetReflection();
  for (const auto& owned : rule.fields) {
    const Field* field = descriptor->FindFieldByName(owned.field);
    if (field == nullptr || field->is_repeated()) continue;
    NamedObject object{owned.kind};
    switch (field->cpp_type()) {
      case Field::CPPTYPE_INT32:
        object.id = reflection->GetInt32(request, field);
        break;
      case Field::CPPTYPE_INT64:
        object.id = reflection->GetInt64(request, field);
        break;
      case Field::CPPTYPE_UINT32:
        object.id = reflection->GetUInt32(request, field);
        break;
      case Field::CPPTYPE_UINT64:
        object.id = static_cast<int64_t>(reflection->GetUInt64(request, field));
        break;
      case Field::CPPTYPE_STRING:
        object.account = reflection->GetString(request, field);
        break;
      default:
        // Continues the field loop, not the switch: a field of another type names no object.
        continue;
    }
    if (object.id == 0 && object.account.empty()) continue;
    out.push_back(std::move(object));
  }
  return out;
}

bool StrategyKeyMatches(const SandboxState& state, int64_t strategy_id, const std::string& api_key) {
  // Refused before the lookup, so a record without a key can never be matched by a call without
  // one.
  if (api_key.empty()) return false;
  auto record = state.FindStrategy(static_cast<int>(strategy_id));
  return record && DigestEquals(record->apikey, api_key);
}

// A key inside the request wins over the one sent with the call, which is used just when the
// request's is absent or empty. A wrong key in the request is not rescued by a right one beside
// it.
bool CallCarriesStrategyKey(const SandboxState& state, const CallInfo& call,
                            const google::protobuf::Message& request, int64_t strategy_id) {
  const Field* key_field = request.GetDescriptor()->FindFieldByName("apikey");
  std::string key;
  // The type is checked first because protobuf reflection aborts when GetString is used on a field
  // that is not a single string.
  if (key_field != nullptr && key_field->cpp_type() == Field::CPPTYPE_STRING && !key_field->is_repeated())
    key = request.GetReflection()->GetString(request, key_field);
  if (key.empty()) key = call.api_key;
  return StrategyKeyMatches(state, strategy_id, key);
}

// Gives 0 when no live session stands behind the token, so test for 0 before using the result as a
// user.
int CallUser(const SandboxState& state, const CallInfo& call) {
  return state.SessionUser(call.session_token);
}

// The closure holds `state` by reference, so the state must outlive it. Table and proofs are moved
// in, and later edits to the caller's copies do not reach it. An empty `proofs.machine` means that
// no call can pass by key.
RpcRouter::OwnershipGuard SessionOwnershipGuard(const SandboxState& state, GuardTable table,
                                                SenderProofs proofs) {
  return [&state, table = std::move(table), proofs = std::move(proofs)](
             const google::protobuf::Message& request,
             const CallInfo& call) -> std::optional<RpcRouter::Refusal> {
    auto row = table.find(call.rpc);
    // Fail closed: an rpc nobody listed is served to nobody.
    if (row == table.end()) return RpcRouter::Refusal{kCodeNotLoggedIn, kTextRpcUnlisted, 7};
    const RpcRule& rule = row->second;
    if (rule.access == RpcRule::kOpen || rule.access == RpcRule::kStream) return std::nullopt;
    // Tested before sessions, so owning the strategy does not open a shared pool. While no
    // operator key is set, these calls are refused for everyone.
    if (rule.access == RpcRule::kOperator || (rule.shared_when && rule.shared_when(request))) {
      // No user's login writes what every user reads.
      if (!state.OperatorKeyMatches(call.operator_key)) return OperatorOnly();
      return std::nullopt;
    }
    const std::vector<NamedObject> named = NamedObjects(request, rule);
    if (rule.access == RpcRule::kKeyOnly) {
      // With nothing named the loop below would pass without testing a single key, so an empty
      // list is refused here. The session token is not looked at on this path.
      if (named.empty() || !proofs.machine) return KeyRequired(rule);
      for (const auto& object : named) {
        if (!proofs.machine(call, request, object)) return KeyRequired(rule);
      }
      return std::nullopt;
    }

    int user_id = 0;
    if (!call.session_token.empty()) {
      user_id = state.SessionUser(call.session_token);
      // A token that is sent but closed or expired ends the call here; it does not fall back to
      // the machine key.
      if (user_id == 0) return NotLoggedIn(rule);
    }
    if (user_id == 0) {
      // A gateway or a runner: every object it names must be proven by its key.
      if (named.empty() || !proofs.machine) return NotLoggedIn(rule);
      for (const auto& object : named) {
        if (!proofs.machine(call, request, object)) return NotLoggedIn(rule);
      }
      return std::nullopt;
    }
    // Must come before the ownership loop, which never sees zero ids. UpdateBacktestOrders with
    // strategy_id 0 is answered as a missing strategy. The first field's kind picks the text, so a
    // rule with this flag needs at least one field.
    if (rule.zero_is_missing && NamesZero(request, rule)) return Missing(rule.fields.front().kind);
    // The first object that fails decides the answer. If user 1002 asks for the orders of strategy
    // 5001 held by user 1001, the reply is that the strategy is missing.
    for (const auto& object : named) {
      if (!Owns(state, user_id, object)) return Missing(object.kind);
    }
    return std::nullopt;
  };
}

}  // namespace sandbox
