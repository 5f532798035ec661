#include "sandbox/core/session_guard.h"

#include <google/protobuf/descriptor.h>

#include <initializer_list>
#include <utility>

#include "sandbox/core/password_digest.h"
#include "sandbox/core/sandbox_state.h"

namespace sandbox {
namespace {

using Field = google::protobuf::FieldDescriptor;

RpcRule Open() {
  return {RpcRule::kOpen, {}};
}
RpcRule Stream() {
  return {RpcRule::kStream, {}};
}
RpcRule Owned(std::initializer_list<OwnedField> fields) {
  return {RpcRule::kOwned, fields};
}
const OwnedField kStrategyId{"strategy_id", OwnedKind::kStrategy};
const OwnedField kInvestorId{"investor_id", OwnedKind::kInvestor};
const OwnedField kUserId{"user_id", OwnedKind::kUser};

void AddAll(GuardTable& table, std::initializer_list<const char*> rpcs, const RpcRule& rule) {
  for (const char* rpc : rpcs) table[rpc] = rule;
}

RpcRouter::Refusal NotLoggedIn(const RpcRule& rule) {
  return {kCodeNotLoggedIn, kTextSessionUnknown, rule.unproven_status};
}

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
      for (const auto& investor : state.InvestorsOf(user_id)) {
        if (investor.trade_account == object.account) return true;
      }
      return false;
    case OwnedKind::kUser:
      return object.id == user_id;
  }
  return false;
}

}  // namespace

GuardTable DataCentreGuardTable() {
  GuardTable table;
  AddAll(table,
         {"GetHotspotStocksRank",
          "GetProduct",
          "GetStocks",
          "UpdateInstruments",
          "UpdateProductTradingTime",
          "GetInstruments",
          "GetHotPlates",
          "GetPlateStocks",
          "GetZovStocks",
          "GetHotspotPlates",
          "GetKLineData",
          "GetTradeTimes",
          "UpdateDepthMarket",
          "GetMainInstruments",
          "UpdateMarginRate",
          "UpdateCommissionRate",
          "GetHS300Stocks",
          "UpdateHS300Stocks",
          "UpdateSymbolInfo",
          "GetMarketSymbols",
          "GetHKPlateStocks",
          "UpdateStockDetail",
          "UpdateStockNames",
          "GetStockFinance",
          "GetStockXdxr",
          "GetNewsBySymbol",
          "UpsertNewsBySymbol"},
         Open());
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
  // This one's `strategy_id` carries an investor id.
  table["GetInvestorLogs"] = Owned({{"strategy_id", OwnedKind::kInvestor}});
  table["DeleteInvestorLogs"] = Owned({kInvestorId});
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
  AddAll(table, {"SubmitQuickOrder", "GetQuickOrders"}, Owned({kInvestorId}));
  table["PushStream"] = Stream();
  return table;
}

GuardTable StrategyCentreGuardTable() {
  GuardTable table;
  AddAll(table, {"GetMobileValidCode", "RegisterUser", "ResetPassword", "UserLogin", "StrategyAuth"}, Open());
  AddAll(table,
         {"GetCode", "ModifyCode", "StartupStrategy", "StopStrategy", "CloseStrategy", "UpdateStrategyInfo",
          "ReportStrategyProcessExited", "GetRunningState", "Rename"},
         Owned({kStrategyId}));
  table["CreateStrategy"] = Owned({kUserId, kInvestorId});
  AddAll(table, {"QueryStrategyList", "QueryTradeInvestorList"}, Owned({kUserId}));
  AddAll(table,
         {"CreateTradeInvestor", "DeleteTradeInvestor", "UpdateTradeInvestor", "StartupTradeInvestor",
          "StopTradeInvestor", "QueryTradeInvestor", "ReportInvestorProcessExited"},
         Owned({kUserId, kInvestorId}));
  table["QueryTradeInvestor"].unproven_status = 7;
  table["PushStream"] = Stream();
  return table;
}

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
        continue;
    }
    if (object.id == 0 && object.account.empty()) continue;
    out.push_back(std::move(object));
  }
  return out;
}

bool StrategyKeyMatches(const SandboxState& state, int64_t strategy_id, const std::string& api_key) {
  if (api_key.empty()) return false;
  auto record = state.FindStrategy(static_cast<int>(strategy_id));
  return record && DigestEquals(record->apikey, api_key);
}

RpcRouter::OwnershipGuard SessionOwnershipGuard(const SandboxState& state, GuardTable table,
                                                SenderProofs proofs) {
  return [&state, table = std::move(table), proofs = std::move(proofs)](
             const google::protobuf::Message& request,
             const CallInfo& call) -> std::optional<RpcRouter::Refusal> {
    auto row = table.find(call.rpc);
    // Fail closed: an rpc nobody listed is served to nobody.
    if (row == table.end()) return RpcRouter::Refusal{kCodeNotLoggedIn, kTextRpcUnlisted, 7};
    const RpcRule& rule = row->second;
    if (rule.access != RpcRule::kOwned) return std::nullopt;
    const std::vector<NamedObject> named = NamedObjects(request, rule);

    int user_id = 0;
    if (!call.session_token.empty()) {
      user_id = state.SessionUser(call.session_token);
      if (user_id == 0) return NotLoggedIn(rule);
    } else if (proofs.peer_user) {
      user_id = proofs.peer_user(call);
    }
    if (user_id == 0) {
      // A gateway or a runner: every object it names must be proven by its key.
      if (named.empty() || !proofs.machine) return NotLoggedIn(rule);
      for (const auto& object : named) {
        if (!proofs.machine(call, request, object)) return NotLoggedIn(rule);
      }
      return std::nullopt;
    }
    for (const auto& object : named) {
      if (!Owns(state, user_id, object)) return Missing(object.kind);
    }
    return std::nullopt;
  };
}

}  // namespace sandbox
