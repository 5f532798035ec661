/*
 * Turns a JSON account snapshot into rows of display text and into the positions for an account
 * synchronisation. Each column has an ordered list of candidate field names, which are looked up
 * as substrings of an object's lower-cased keys, held in a KeyIndex. MapSnapshot maps the
 * positions first and passes their profit texts to FundsFromProfits, which sums them into the
 * account's holding profit. Later steps read shown cells back through ParseShownNumber, so the
 * text format and that parser must change together. CollectAccountSync walks the same JSON with
 * its own filters and returns failures as a Result.
 */
#include "quorvel/gateway/qmt/snapshot_mapping.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <cmath>
#include <cstdlib>

namespace quorvel::gateway::qmt {
namespace {

using nlohmann::json;

// Expects a lower-cased key: "m_strexchangename" counts as an exchange name, "m_strinstrumentname"
// does not. MapPosition uses this to keep the exchange's name out of the security's name column.
bool IsExchangeNameKey(const std::string& lower) {
  return (lower.find("exchange") != std::string::npos && lower.find("instrument") == std::string::npos) ||
         lower.find("strexchangename") != std::string::npos || lower.find("marketname") != std::string::npos;
}

// Leading decimal number of a text (strtod), finite, at least one character used.
std::optional<double> LeadingNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12.5abc" gives 12.5. Text with no
  // number at its start gives no value, and neither do "inf" and "nan".
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Fixed2(double value) {
  return fmt::format("{:.2f}", value);
}

// The object's keys lower-cased once, in the object's (ascending byte) order.
struct KeyIndex {
  // The index keeps pointers into object, not copies, so the object must outlive it. Anything but
  // a JSON object throws, and the lookups pass that exception on to their callers.
  explicit KeyIndex(const json& object) {
    if (!object.is_object()) throw std::runtime_error("快照字段不是对象");
    keys.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
      keys.push_back({zov::AsciiLower(it.key()), &it.value()});
  }
  struct Key {
    std::string lower;
    const json* value;
  };
  std::vector<Key> keys;
  // First match of a built-in list (text lookups without skips), found once per object.
  mutable std::vector<std::pair<const CandidateList*, const json*>> first_match;
};

// The built-in candidate lists are lower-case already; TextLookup lowers others.
template <class Visit>
void ForEachMatch(const CandidateList& candidates, const KeyIndex& index, bool skip_exchange, bool skip_today,
                  Visit visit) {
  // Candidates form the outer loop, so their order is the priority: with "m_dtotalasset" listed
  // before "asset", the former wins even though a key "asset" sorts ahead of it. Key order decides
  // only between keys that match the same candidate. Matching is by substring, so a short
  // candidate also hits longer keys, as "balance" does in "m_dfrozenbalance".
  for (const auto wanted : candidates) {
    for (const auto& key : index.keys) {
      if (key.lower.find(wanted) == std::string::npos) continue;
      if (skip_exchange && IsExchangeNameKey(key.lower)) continue;
      if (skip_today && key.lower.find("today") != std::string::npos) continue;
      if (visit(*key.value)) return;
    }
  }
}

std::string TextLookupIn(const CandidateList& candidates, const KeyIndex& index,
                         bool skip_exchange_names = false, bool skip_today = false) {
  if (!skip_exchange_names && !skip_today) {
    // The cache is keyed by the list's address, which works because the built-in lists are static
    // and keep theirs. A null pointer records a miss, so that search is not repeated either.
    // Lookups with a skip flag bypass the cache, since they can settle on another key.
    for (const auto& [list, value] : index.first_match) {
      if (list == &candidates) return value ? FormatSnapshotValue(*value) : std::string(kMissingText);
    }
    const json* first = nullptr;
    ForEachMatch(candidates, index, false, false, [&](const json& value) {
      // The first match ends the search even when its value is null; it then shows as missing and
      // later candidates are not tried.
      first = &value;
      return true;
    });
    index.first_match.emplace_back(&candidates, first);
    return first ? FormatSnapshotValue(*first) : std::string(kMissingText);
  }
  std::string found = kMissingText;
  ForEachMatch(candidates, index, skip_exchange_names, skip_today, [&](const json& value) {
    found = FormatSnapshotValue(value);
    return true;
  });
  return found;
}

// Unlike the text lookup, this goes on past matches that hold no usable number, such as null, a
// boolean or "n/a", until one gives a finite value.
std::optional<double> NumberLookupIn(const CandidateList& candidates, const KeyIndex& index) {
  std::optional<double> found;
  ForEachMatch(candidates, index, false, false, [&](const json& value) {
    if (value.is_number()) {
      const double number = value.get<double>();
      if (std::isfinite(number)) found = number;
    } else if (value.is_string()) {
      found = LeadingNumber(value.get<std::string>());
    }
    return found.has_value();
  });
  return found;
}

}  // namespace

// Positions in this array are a contract: FundsFromProfits reads cells 1 to 4 as total, market
// value, available cash and holding profit, and CollectAccountSync takes the available cash from
// column 3. Order inside a list matters too: "asset" stands behind "m_dtotalasset" because as a
// substring it would also hit "m_dlastdayasset".
const std::array<FundsColumn, 11>& FundsColumns() {
  static const std::array<FundsColumn, 11> kColumns{{
      {"静态权益", 130, {"m_dstaticrights", "m_dstaticequity", "m_dprebalance",   "m_dpreequity",
                         "m_dbalancebf",    "m_dinitbalance",  "m_dbeginbalance", "m_dyesterdaybalance",
                         "m_dlastbalance",  "m_dtodayinitial", "m_dlastdayasset", "m_dpreasset",
                         "staticrights",    "staticequity",    "prebalance",      "preequity",
                         "balancebf",       "initbalance",     "yesterdayasset",  "昨结",
                         "期初权益",        "初始权益",        "静态权益",        "上日总资产",
                         "昨日总资产",      "今日初始"}},
      {"总资产",
       100,
       {"m_dtotalasset", "m_dassettotal", "m_dtotal", "totalasset", "total_assets", "总资产", "asset",
        "balance", "m_dbalance"}},
      {"证券市值", 100, {"m_dmarketvalue", "m_dstockvalue", "marketvalue", "证券市值", "市值", "stockvalue"}},
      {"可用资金", 120, {"m_davailable", "m_dcanuse", "available", "可用", "usable", "cash", "m_dusable"}},
      {"持仓盈亏",
       100,
       {"m_dfloatprofit", "m_dholdingfloatprofit", "m_dholdingfloat", "m_dinstrumentfloatprofit",
        "m_dunrealizedprofit", "m_dunrealizedpl", "m_dstocksfloatprofit", "m_dpositionfloatprofit",
        "m_dpositionprofit", "m_dinstrumentprofit", "floatprofit", "floatingprofit", "unrealized",
        "instrumentfloatprofit", "持仓盈亏", "浮动盈亏"}},
      {"当日盈亏",
       100,
       {"m_dcloseprofit", "m_dtodayincome", "m_dtodayprofit", "todayprofit", "当日盈亏", "dayprofit"}},
      {"冻结金额", 100, {"m_dfrozen", "m_dfrozenbalance", "frozen", "冻结"}},
      {"费用", 70, {"m_dcommission", "commission", "fee", "费用", "手续费"}},
      {"在途资金", 100, {"m_dunsettle", "m_dundraw", "pending", "在途", "outstanding"}},
      {"仓位占比%",
       90,
       {"m_dpositionratio", "positionratio", "m_dstockratio", "ratio", "percent", "仓位", "占比"}},
      {"可取资金", 120, {"m_dfetchbalance", "m_dfetchcash", "fetchbalance", "withdraw", "可取", "可取资金"}},
  }};
  return kColumns;
}

// The lists fill the fields of PositionCandidates in declaration order, so moving a list here
// changes which column it serves. Static storage keeps each address fixed, which the cache in
// KeyIndex depends on.
const PositionCandidates& PositionLists() {
  static const PositionCandidates kLists{
      {"m_strinstrumentid", "instrumentid", "symbol", "stockcode", "code", "证券代码"},
      {"m_strinstrumentname", "instrumentname", "证券名称", "stockname", "symbolname", "instrument_name"},
      {"m_nvolume", "m_ntotalvolume", "volume", "持仓", "总持仓", "qty", "quantity"},
      {"m_ncanusevolume", "canuse", "可用", "可卖", "available", "m_ncanusesize"},
      {"m_dopenprice", "m_davgprice", "openprice", "avgprice", "成本", "成本价", "开仓价"},
      {"m_dlastprice", "lastprice", "最新价", "现价", "m_dlast"},
      {"m_dmarketvalue", "marketvalue", "市值", "持仓市值"},
      {"m_dinstrumentprofit", "m_dpositionprofit", "m_dtotalprofit", "instrumentprofit", "positionprofit",
       "position_profit", "totalprofit", "total_profit", "m_dprofit", "盈亏合计", "总盈亏", "累计盈亏"},
      {"m_dcloseprofit", "closeprofit", "m_drealizedprofit", "realizedprofit", "m_dclosedprofit", "平仓盈亏",
       "已实现盈亏"},
      {"m_dfloatprofit", "m_dfloatingprofit", "m_dinstrumentfloatprofit", "floatprofit", "floatingprofit",
       "instrumentfloatprofit", "浮动盈亏"},
      {"m_dfloatprofit", "m_dfloatingprofit", "m_dinstrumentfloatprofit", "floatprofit", "floatingprofit",
       "instrumentfloatprofit"},
      {"m_dprofitratio", "m_dpnlratio", "m_dfloatprofitratio", "profitratio", "pnlratio", "floatprofitratio",
       "盈亏比例", "持仓盈亏比例", "盈亏率", "收益率"},
      {"m_dpositioncost", "m_dopencost", "m_dopenamount", "m_dcost", "m_dholdcost", "positioncost",
       "opencost", "持仓成本", "开仓金额", "持仓金额"},
  };
  return kLists;
}

std::string FormatSnapshotValue(const json& value) {
  if (value.is_null()) return kMissingText;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Unsigned is tested before integer because is_number_integer is also true for unsigned values,
  // and one above the int64_t range would come out wrong.
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number_float()) return Fixed2(value.get<double>());
  return value.dump();
}

namespace {

// Candidates as given by a caller, lower-cased (the views point into `storage`).
CandidateList Lowered(const CandidateList& candidates, std::vector<std::string>& storage) {
  storage.clear();
  storage.reserve(candidates.size());
  for (const auto candidate : candidates) storage.push_back(zov::AsciiLower(candidate));
  return CandidateList(storage.begin(), storage.end());
}

}  // namespace

std::string TextLookup(const CandidateList& candidates, const json& object, bool skip_exchange_names,
                       bool skip_today) {
  std::vector<std::string> storage;
  return TextLookupIn(Lowered(candidates, storage), KeyIndex(object), skip_exchange_names, skip_today);
}

std::optional<double> NumberLookup(const CandidateList& candidates, const json& object) {
  std::vector<std::string> storage;
  return NumberLookupIn(Lowered(candidates, storage), KeyIndex(object));
}

// Reads a shown cell back as a number. Dashes and blank text mean no value, and a trailing percent
// sign is dropped without scaling, so "3.40%" gives 3.4.
std::optional<double> ParseShownNumber(std::string_view shown) {
  std::string text(zov::Trim(std::string(shown), zov::kBlanksAndLineEnds));
  if (text.empty() || text == "—" || text == "-" || text == "–") return std::nullopt;
  if (text.back() == '%')
    text = std::string(zov::Trim(text.substr(0, text.size() - 1), zov::kBlanksAndLineEnds));
  return LeadingNumber(text);
}

// A band of one millionth either side of zero counts as flat, so floating-point residue such as
// 1e-9 gives 0, as does a missing value.
int ProfitSign(std::optional<double> value) {
  if (!value) return 0;
  if (*value > 1e-6) return 1;
  if (*value < -1e-6) return -1;
  return 0;
}

namespace {

FundsRow FundsFromProfits(const json& account, const std::vector<std::string>* profit_texts) {
  FundsRow row;
  const KeyIndex index(account);
  const auto& columns = FundsColumns();
  for (size_t i = 0; i < columns.size(); ++i) row.cells[i] = TextLookupIn(columns[i].candidates, index);
  const double market = ParseShownNumber(row.cells[2]).value_or(0.0);
  const double available = ParseShownNumber(row.cells[3]).value_or(0.0);
  const auto total = ParseShownNumber(row.cells[1]);
  // A total that is missing or not above zero is replaced by cash plus market value when that sum
  // is positive: 2000.00 available and 3000.00 in stock give "5000.00". A missing part counts as
  // 0.
  if ((!total || *total < 1e-6) && available + market > 1e-6) row.cells[1] = Fixed2(available + market);
  if (profit_texts) {
    double sum = 0.0;
    bool any = false;
    for (const auto& text : *profit_texts) {
      if (auto profit = ParseShownNumber(text)) {
        sum += *profit;
        any = true;
      }
    }
    // The positions' sum replaces the account's own figure only if at least one text was a number:
    // "120.50", a dash and "-20.00" give "100.50", while an empty list leaves the cell alone.
    if (any) row.cells[4] = Fixed2(sum);
  }
  row.profit_sign = ProfitSign(ParseShownNumber(row.cells[4]));
  return row;
}

}  // namespace

FundsRow MapAccountFunds(const json& account, const json* positions) {
  if (!positions || !positions->is_array()) return FundsFromProfits(account, nullptr);
  std::vector<std::string> profits;
  for (const auto& position : *positions) {
    if (position.is_object()) profits.push_back(MapPosition(position).cells[7]);
  }
  return FundsFromProfits(account, &profits);
}

namespace {

// Prefers a stated total, then adds closed and floating profit, counting a missing one as 0: 30
// and -12.5 give "17.50". Only if neither is a number does the last list apply, with "today" keys
// skipped, and its text is shown as found.
std::string PositionProfitText(const KeyIndex& position) {
  const auto& lists = PositionLists();
  std::string total = TextLookupIn(lists.total_profit, position);
  if (total != kMissingText) return total;
  const auto closed = ParseShownNumber(TextLookupIn(lists.closed_profit, position));
  const auto floating = ParseShownNumber(TextLookupIn(lists.floating_profit, position));
  if (closed || floating) return Fixed2(closed.value_or(0.0) + floating.value_or(0.0));
  return TextLookupIn(lists.floating_profit_last_resort, position, false, true);
}

std::string ProfitRatioText(const KeyIndex& position, const std::string& profit_text) {
  const auto& lists = PositionLists();
  const std::string ratio_text = TextLookupIn(lists.profit_ratio, position);
  if (ratio_text != kMissingText) {
    // The raw number, not its two-decimal text: 0.034 must read as 3.40%, not 3.00%.
    auto ratio = NumberLookupIn(lists.profit_ratio, position);
    if (!ratio) ratio = ParseShownNumber(ratio_text);
    if (ratio) {
      double r = *ratio;
      // A magnitude up to 1 is taken as a fraction and scaled, a larger one as a percentage
      // already: 0.5 gives "50.00%" and 5.2 gives "5.20%". The small excess over 1 lets a 1 with
      // rounding error still count as a fraction.
      if (std::fabs(r) > 1e-12 && std::fabs(r) <= 1.000000001) r *= 100.0;
      return fmt::format("{:.2f}%", r);
    }
  }
  const auto profit = ParseShownNumber(profit_text);
  if (!profit) return kMissingText;
  // Without a usable ratio it is worked out from the profit and the stated cost: 50 on a cost of
  // 1000 gives "5.00%".
  if (auto cost = ParseShownNumber(TextLookupIn(lists.position_cost, position)); cost && *cost > 1e-6) {
    return fmt::format("{:.2f}%", *profit / *cost * 100.0);
  }
  const auto price = ParseShownNumber(TextLookupIn(lists.cost_price, position));
  const auto volume = ParseShownNumber(TextLookupIn(lists.volume, position));
  // As a last way the cost is rebuilt from volume and price. The absolute volume leaves the sign
  // to the profit alone: 50 on -100 shares at 10 gives "5.00%". The lower bounds keep the divisor
  // away from zero.
  if (price && volume && std::fabs(*volume) > 1e-6 && *price > 1e-12 && std::fabs(*volume) * *price > 1e-6) {
    return fmt::format("{:.2f}%", *profit / (std::fabs(*volume) * *price) * 100.0);
  }
  return kMissingText;
}

}  // namespace

PositionRow MapPosition(const json& object) {
  const auto& lists = PositionLists();
  const KeyIndex position(object);
  PositionRow row;
  row.cells[0] = TextLookupIn(lists.code, position);
  row.cells[1] = TextLookupIn(lists.name, position, true);
  row.cells[2] = TextLookupIn(lists.volume, position);
  row.cells[3] = TextLookupIn(lists.available, position);
  row.cells[4] = TextLookupIn(lists.cost_price, position);
  row.cells[5] = TextLookupIn(lists.last_price, position);
  row.cells[6] = TextLookupIn(lists.market_value, position);
  row.cells[7] = PositionProfitText(position);
  row.cells[8] = ProfitRatioText(position, row.cells[7]);

  // The sign is sought in the raw numbers first, because float values are rounded to two decimals
  // in the cells: a profit of 0.004 shows as "0.00" yet has sign 1.
  std::optional<double> sign_value = NumberLookupIn(lists.total_profit, position);
  if (!sign_value) {
    const auto closed = NumberLookupIn(lists.closed_profit, position);
    const auto floating = NumberLookupIn(lists.floating_profit, position);
    if (closed || floating) sign_value = closed.value_or(0.0) + floating.value_or(0.0);
  }
  if (!sign_value) sign_value = ParseShownNumber(row.cells[7]);
  if (!sign_value) {
    const auto last = ParseShownNumber(row.cells[5]);
    const auto cost = ParseShownNumber(row.cells[4]);
    const auto volume = ParseShownNumber(row.cells[2]);
    // With no profit figure to go by, the price gap decides: last 10.5, cost 10 and volume 200
    // give 100, hence sign 1.
    if (last && cost && volume) sign_value = (*last - *cost) * *volume;
  }
  if (!sign_value) sign_value = ParseShownNumber(row.cells[8]);
  row.profit_sign = ProfitSign(sign_value.value_or(0.0));
  return row;
}

namespace {

const json* AccountObject(const json& root) {
  if (!root.is_object()) return nullptr;
  auto it = root.find("account");
  if (it == root.end()) return nullptr;
  // An array is represented by its first object element. The returned pointer leads into root,
  // which must stay alive while it is used.
  if (it->is_array()) {
    for (const auto& element : *it) {
      if (element.is_object()) return &element;
    }
    return nullptr;
  }
  return it->is_object() ? &*it : nullptr;
}

const json* PositionsArray(const json& root) {
  if (!root.is_object()) return nullptr;
  auto it = root.find("positions");
  return it != root.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

// view.positions stays unset without a positions array but is set and empty for an empty one, so
// the two cases can be told apart. Empty text gives an empty view, whereas malformed JSON throws
// to the caller.
SnapshotView MapSnapshot(const std::string& json_text) {
  SnapshotView view;
  if (json_text.empty()) return view;
  const json root = json::parse(json_text.data(), json_text.data() + json_text.size());
  const json* account = AccountObject(root);
  const json* positions = PositionsArray(root);
  if (positions) {
    std::vector<PositionRow> rows;
    for (const auto& position : *positions) {
      if (position.is_object()) rows.push_back(MapPosition(position));
    }
    view.positions = std::move(rows);
  }
  if (account) {
    if (view.positions) {
      std::vector<std::string> profits;
      for (const auto& row : *view.positions) profits.push_back(row.cells[7]);
      view.funds = FundsFromProfits(*account, &profits);
    } else {
      view.funds = FundsFromProfits(*account, nullptr);
    }
  }
  return view;
}

zov::Result<AccountSyncCollection> CollectAccountSync(const std::string& snapshot_json) {
  try {
    const json root = json::parse(snapshot_json);
    AccountSyncCollection out;
    if (root.is_object()) {
      if (auto it = root.find("account_id"); it != root.end() && it->is_string()) out.account_name = *it;
    }
    if (out.account_name.empty()) out.account_name = "(未知)";
    const json* account = nullptr;
    if (root.is_object()) {
      auto it = root.find("account");
      // The first array element is taken as it is; if it is not an object, TextLookup throws and
      // the whole collection ends as a failure.
      if (it != root.end() && it->is_array() && !it->empty()) account = &(*it)[0];
      if (it != root.end() && it->is_object()) account = &*it;
    }
    if (account) {
      out.available_cash = ParseShownNumber(TextLookup(FundsColumns()[3].candidates, *account)).value_or(0.0);
    }
    if (const json* positions = PositionsArray(root)) {
      const auto& lists = PositionLists();
      for (const auto& position : *positions) {
        if (!position.is_object()) continue;
        const std::string symbol = TextLookup(lists.code, position);
        const double volume = ParseShownNumber(TextLookup(lists.volume, position)).value_or(0.0);
        const double cost = ParseShownNumber(TextLookup(lists.cost_price, position)).value_or(0.0);
        const double last = ParseShownNumber(TextLookup(lists.last_price, position)).value_or(0.0);
        // A missing volume or cost was read as 0 above and so drops the entry here as well. A
        // missing last price does not: it goes through as 0.
        if (symbol.empty() || symbol == kMissingText || volume <= 0.0 || cost <= 0.0) continue;
        // Fractions of a share are cut off, 150.9 becoming 150, and cost_total is built from the
        // cut volume so that it agrees with the entries.
        stSyncPositionEntry entry{symbol, static_cast<int32_t>(std::trunc(volume)), cost, last};
        out.cost_total += entry.volume * entry.cost_price;
        out.entries.push_back(std::move(entry));
      }
    }
    return out;
  } catch (const std::exception& e) {
    return zov::Result<AccountSyncCollection>::Fail(1, e.what());
  }
}

std::optional<int32_t> ParseStrategyIdInput(const std::string& text) {
  const std::string trimmed(zov::Trim(text, zov::kBlanksAndLineEnds));
  // The largest int32_t has ten digits, and any ten-digit number fits a long long, so stoll below
  // cannot overflow. The digit test rejects signs, points and inner blanks. " 42 " gives 42, while
  // "2147483648" passes both tests and fails the range check.
  if (trimmed.empty() || trimmed.size() > 10) return std::nullopt;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const long long value = std::stoll(trimmed);
  if (value < 1 || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace quorvel::gateway::qmt
