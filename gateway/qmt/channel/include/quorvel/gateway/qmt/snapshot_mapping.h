#pragma once
// How the QMT window reads a live account snapshot: every value is looked up
// through an ordered list of candidate key names (case-insensitive
// containment), formatted, and derived from others when missing. Pure
// functions, shared by the window and the account synchronisation.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zov/result.h"

namespace quorvel::gateway::qmt {

inline constexpr const char* kMissingText = "—";
using CandidateList = std::vector<std::string_view>;

struct FundsColumn {
  const char* label;
  int width;
  CandidateList candidates;
};
// The 11 columns of the funds grid.
const std::array<FundsColumn, 11>& FundsColumns();

struct PositionCandidates {
  CandidateList code, name, volume, available, cost_price, last_price, market_value, total_profit,
      closed_profit, floating_profit, floating_profit_last_resort, profit_ratio, position_cost;
};
const PositionCandidates& PositionLists();

// Formats a value as shown: null "—", texts unchanged, integers decimal, floats two decimals, the rest as
// JSON.
std::string FormatSnapshotValue(const nlohmann::json& value);
// Throws when `object` is not a JSON object.
std::string TextLookup(const CandidateList& candidates, const nlohmann::json& object,
                       bool skip_exchange_names = false, bool skip_today = false);
std::optional<double> NumberLookup(const CandidateList& candidates, const nlohmann::json& object);
// "12.5%" -> 12.5; "—", "-", "–" and "" -> nothing; "3.4abc" -> 3.4.
std::optional<double> ParseShownNumber(std::string_view text);

// Sign of a profit for colouring: 1 above 1e-6, -1 below -1e-6, else 0.
int ProfitSign(std::optional<double> value);

struct FundsRow {
  std::array<std::string, 11> cells;
  int profit_sign = 0;  // colour of 持仓盈亏
};
// `positions` may be null.
FundsRow MapAccountFunds(const nlohmann::json& account, const nlohmann::json* positions);

struct PositionRow {
  std::array<std::string, 9> cells;  // 代码 名称 总持仓 可用 成本价 最新价 市值 持仓盈亏 盈亏比例
  int profit_sign = 0;
};
PositionRow MapPosition(const nlohmann::json& position);

struct SnapshotView {
  std::optional<FundsRow> funds;                      // no account object: the funds row stays
  std::optional<std::vector<PositionRow>> positions;  // no positions array: the list stays
};
// Throws on text that is not JSON or values of the wrong kind.
SnapshotView MapSnapshot(const std::string& json_text);

// Account synchronisation: one position to hand to the strategy router.
struct stSyncPositionEntry {
  std::string symbol;
  int32_t volume = 0;
  double cost_price = 0.0;
  double last_price = 0.0;
};

struct AccountSyncCollection {
  std::string account_name;  // "account_id" when a text, else "(未知)"
  double available_cash = 0.0;
  std::vector<stSyncPositionEntry> entries;
  double cost_total = 0.0;
};
// Fails with the parser's text when the snapshot cannot be read.
zov::Result<AccountSyncCollection> CollectAccountSync(const std::string& snapshot_json);

// The dialog's strategy id: a whole decimal number above 0 once blanks are trimmed.
std::optional<int32_t> ParseStrategyIdInput(const std::string& text);

}  // namespace quorvel::gateway::qmt
