// Positions, orders, closed P/L, the P/L overview, the stock pool, its
// quotes and the stock-pool update.
#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "agent/core/agent_hooks.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "app/symbol_tables.h"
#include "app/universe_csv.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "tool_support.h"

namespace quorvel::agent {

using quorvel::net::CurrentReferenceData;
using quorvel::net::ReferenceData;
using quorvel::net::StrategyInfoPtr;

namespace {

using detail::Answer;

// Without a provider a default-built quote comes back, so callers go through the same check of
// `valid` either way.
SymbolQuote QuoteOf(const agent_hooks::QuoteProvider& provider, const std::string& symbol) {
  return provider ? provider(symbol) : SymbolQuote{};
}

// Returns a copy, because `m` points into reference data that is held only for this call. Empty
// when the data is not loaded or the symbol is unknown.
std::string ChineseName(const std::string& symbol) {
  const auto data = CurrentReferenceData();
  if (!data) return {};
  const stMarketSymbolData* m = data->FindMarketSymbol(symbol);
  return m ? m->cname : std::string();
}

// The normaliser's view of the loaded reference data.
class ReferenceSymbolTables final : public quorvel::app::ISymbolTables {
 public:
  // Holds a share of one snapshot, so the lookups made through this object see the same data even
  // if newer data is loaded meanwhile. With a null snapshot they all answer "not found".
  explicit ReferenceSymbolTables(std::shared_ptr<const ReferenceData> data) : data_(std::move(data)) {}
  bool IsStock(std::string_view code) const override { return data_ && data_->FindStock(std::string(code)); }
  bool IsKnownSymbol(std::string_view code) const override {
    const std::string key(code);
    return data_ && (data_->FindInstrument(key) || data_->FindMarketSymbol(key));
  }
  std::string FindInstrumentIgnoringCase(std::string_view code) const override {
    return data_ ? FindIgnoringCase(data_->instrumentMap, code) : std::string();
  }
  std::string FindMarketSymbolIgnoringCase(std::string_view code) const override {
    return data_ ? FindIgnoringCase(data_->marketSymbolMap, code) : std::string();
  }

 private:
  // Walks the whole map, as its keys cannot be looked up without regard to case. It returns the
  // key's own spelling: a search for "RB2510" where the key is "rb2510" gives "rb2510".
  template <typename Map>
  static std::string FindIgnoringCase(const Map& map, std::string_view code) {
    for (const auto& entry : map) {
      if (zov::EqualsIgnoreCase(entry.first, code)) return entry.first;
    }
    return {};
  }
  std::shared_ptr<const ReferenceData> data_;
};

}  // namespace

// Joins the positions from the data center with live quotes, and works out the floating profit
// here instead of taking it from the position.
HostToolResult HandleToolGetStrategyPositions(HostToolContext&, const PendingHostToolCall& call,
                                              int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  std::vector<std::shared_ptr<T_Position>> positions;
  dc->GetStrategyPosition(strategy_id, positions);
  std::string text = fmt::format(
      "**策略持仓** strategy_id={}\n\n| 代码 | 方向 | 数量 | 均价 | 最新 | 浮动盈亏 | 冻结 | 保证金 |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|\n",
      strategy_id);
  const auto provider = agent_hooks::Quotes();
  for (const auto& p : positions) {
    if (!p) continue;
    const SymbolQuote quote = QuoteOf(provider, p->symbol);
    std::string latest = "-";
    double float_pl = 0;
    // Without a usable price the row stays in the table, with "-" as the latest price and a profit
    // of +0.00.
    if (quote.valid && quote.last_price > 0) {
      latest = fmt::format("{:.4f}", quote.last_price);
      // A multiplier of zero or less counts as 1, so the profit does not vanish. Volume 2 with
      // multiplier 10 gives a factor of 20; bought at 3500 and now at 3510, a long position shows
      // +200.00 and a short one -200.00.
      const double factor = static_cast<double>(p->volume) * std::max(1, p->multiplier);
      // The side may arrive as the number 0 or as a letter B in either case; other values count as
      // short.
      const bool long_side = p->buysell == 0 || p->buysell == 'B' || p->buysell == 'b';
      float_pl =
          long_side ? (quote.last_price - p->avg_price) * factor : (p->avg_price - quote.last_price) * factor;
    }
    text += fmt::format("| {} | {} | {} | {:.4f} | {} | {:+.2f} | {} | {:.2f} |\n", p->symbol,
                        SideLabel(p->buysell), p->volume, p->avg_price, latest, float_pl, p->freeze_volume,
                        p->used_margin);
  }
  if (positions.empty()) text += "\n（当前无持仓）\n";
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetStrategyOrders(HostToolContext&, const PendingHostToolCall& call,
                                           int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  // Default 30, held within 1 to 100: a request for 500 gives 100, one for 0 gives 1.
  const int32_t limit = std::clamp(ReadIntInput(call.input, "limit", 30), 1, 100);
  std::vector<Py_StrategyOrderPtr> orders;
  dc->GetStrategyOrders(strategy_id, orders);
  std::string text = fmt::format(
      "**策略委托** strategy_id={}\n\n| 单号 | 代码 | 开平 | 方向 | 状态 | 委托价 | 委托量 | 成交价 | 成交量 "
      "| 时间 | 备注 |\n"
      "|---|---|---|---|---:|---:|---:|---:|---:|---|---|\n",
      strategy_id);
  if (orders.empty()) return Answer(call, true, text + "\n（没有委托）\n");
  // Shows the tail of the list: 45 orders with a limit of 30 start at index 15. The sizes are
  // compared first because the subtraction is unsigned and would wrap for a shorter list.
  const std::size_t first = orders.size() > static_cast<std::size_t>(limit) ? orders.size() - limit : 0;
  for (std::size_t i = first; i < orders.size(); ++i) {
    const auto& o = orders[i];
    if (!o) continue;
    // The order's own remark goes first and the status message fills in when it is empty; the cut
    // keeps table rows short.
    const std::string note = TruncateText(o->remark.empty() ? o->status_msg : o->remark, 80);
    text += fmt::format("| {} | {} | {} | {} | {} | {:.4f} | {} | {:.4f} | {} | {} | {} |\n", o->orderid,
                        o->symbol, o->openclose, o->buysell != 0 ? "卖" : "买", o->status, o->price, o->qty,
                        o->trade_price, o->traded_qty, o->datetime, note);
  }
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetStrategyClosedPnl(HostToolContext&, const PendingHostToolCall& call,
                                              int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  const int32_t limit = std::clamp(ReadIntInput(call.input, "limit", 30), 1, 80);
  std::vector<std::shared_ptr<T_Hold>> holds;
  dc->GetStrategyHolds(strategy_id, holds);
  // Filtered before the limit is applied, so the limit counts closed records and open ones take no
  // place in it.
  std::vector<std::shared_ptr<T_Hold>> closed;
  for (const auto& h : holds) {
    // A record counts as closed if some volume has been closed or if it is flagged as a close,
    // either by the number 1 or by a letter C.
    if (h && (h->close_volume >= 1 || h->openclose == 1 || h->openclose == 'C' || h->openclose == 'c')) {
      closed.push_back(h);
    }
  }
  std::string text = fmt::format(
      "**策略平仓盈亏** strategy_id={}\n\n| 单号 | 代码 | 方向 | 开仓价 | 平仓价 | 数量 | 盈亏 | 手续费 | "
      "平仓时间 |\n"
      "|---|---|---|---:|---:|---:|---:|---:|---|\n",
      strategy_id);
  if (closed.empty()) return Answer(call, true, text + "\n（没有平仓记录）\n");
  const std::size_t first = closed.size() > static_cast<std::size_t>(limit) ? closed.size() - limit : 0;
  // The totals cover only the rows listed. With 50 closed records and a limit of 30 they add up
  // the last 30, which is why the closing line speaks of this page.
  double profit = 0, commission = 0;
  for (std::size_t i = first; i < closed.size(); ++i) {
    const T_Hold& h = *closed[i];
    // A record that got in by its flag alone has no closed volume, so its opening volume is shown.
    text += fmt::format("| {} | {} | {} | {:.4f} | {:.4f} | {} | {:+.2f} | {:.2f} | {} |\n", h.order_id,
                        h.symbol, SideLabel(h.buysell), h.open_price, h.close_price,
                        h.close_volume >= 1 ? h.close_volume : h.open_volume, h.profit, h.commission,
                        FormatMinuteTime(h.close_time));
    profit += h.profit;
    commission += h.commission;
  }
  text += fmt::format("\n本页合计平仓盈亏 {:+.2f}，手续费 {:.2f}。\n", profit, commission);
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetStrategyPnlOverview(HostToolContext&, const PendingHostToolCall& call,
                                                int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  std::shared_ptr<T_Balance> balance;
  dc->GetStrategyBalance(strategy_id, balance);
  // The call hands the balance back through its argument; a pointer still null means there is no
  // overview to show, and that is reported as a failure, not as zeros.
  if (!balance) return Answer(call, false, "没有查到策略盈亏总览");
  const T_Balance& b = *balance;
  // The return is worked out here: 100000 grown to 112500 gives +12.50%. Without starting cash it
  // is reported as 0, which avoids a division by zero.
  const double ret = b.init_cash > 1e-9 ? (b.equity - b.init_cash) / b.init_cash * 100 : 0;
  std::string text =
      fmt::format("**策略盈亏总览** strategy_id={}\n\n| 项目 | 数值 |\n|---|---:|\n", strategy_id);
  text += fmt::format("| 初始资金 | {:.2f} |\n| 权益 | {:.2f} |\n| 余额 | {:.2f} |\n", b.init_cash, b.equity,
                      b.balance);
  text += fmt::format("| 浮动盈亏 | {:+.2f} |\n| 平仓盈亏 | {:+.2f} |\n| 今日平仓盈亏 | {:+.2f} |\n",
                      b.float_pl, b.close_pl, b.today_close_pl);
  text +=
      fmt::format("| 手续费 | {:.2f} |\n| 今日手续费 | {:.2f} |\n| 保证金 | {:.2f} |\n| 冻结 | {:.2f} |\n",
                  b.commission, b.today_commission, b.margin, b.frozen);
  // Only the return carries a percent sign; the other ratios are printed as received, with no
  // scaling.
  text += fmt::format("| 仓位 | {:.2f} |\n| 收益率 | {:+.2f}% |\n| 胜率 | {:.2f} |\n| 盈亏比 | {:.2f} |\n",
                      b.position, ret, b.win_ratio, b.profit_loss_ratio);
  text += fmt::format("| 最大回撤 | {:.2f} |\n| 夏普 | {:.2f} |\n| 交易天数 | {} |\n| 交易次数 | {} |\n",
                      b.max_drawdown, b.sharpe_ratio, b.trade_days, b.trade_count);
  text += fmt::format("| 多 / 空次数 | {} / {} |\n", b.long_count, b.short_count);
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetStrategyUniverse(HostToolContext&, const PendingHostToolCall& call,
                                             int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  if (strategy_id <= 0) return Answer(call, false, "需要有效的 strategy_id");
  std::vector<std::string> symbols;
  dc->GetStrategyUniverse(strategy_id, symbols);
  std::string text = fmt::format("**策略股票池** strategy_id={} 共 {} 个\n\n", strategy_id, symbols.size());
  if (symbols.empty()) text += "（股票池为空）\n";
  for (const auto& s : symbols) text += fmt::format("- {} {}\n", s, ChineseName(s));
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetUniverseQuotes(HostToolContext&, const PendingHostToolCall& call,
                                           int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  std::vector<std::string> symbols;
  dc->GetStrategyUniverse(strategy_id, symbols);
  std::string text = fmt::format(
      "**股票池报价** strategy_id={}\n\n| 代码 | 名称 | 最新 | 涨跌幅 | 买一 | 卖一 "
      "|\n|---|---|---:|---:|---:|---:|\n",
      strategy_id);
  if (symbols.empty()) return Answer(call, true, text + "\n（股票池为空）\n");
  const auto provider = agent_hooks::Quotes();
  // The cap bounds the length of the answer and the number of quote lookups; a note at the end
  // tells the agent that the list was cut.
  const std::size_t shown = std::min<std::size_t>(80, symbols.size());
  int missing = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string& symbol = symbols[i];
    const std::string name = ChineseName(symbol);
    const SymbolQuote q = QuoteOf(provider, symbol);
    // A symbol without a quote keeps its row with dashes, so the agent can still see it is in the
    // pool. The count serves only to add one note below the table.
    if (!q.valid) {
      text += fmt::format("| {} | {} | - | - | - | - |\n", symbol, name);
      ++missing;
      continue;
    }
    // Needs a previous close to divide by: from 10.00 to 10.25 gives +2.50%, and with none a dash
    // is shown.
    const std::string change =
        q.prev_close > 1e-9 ? fmt::format("{:+.2f}%", (q.last_price - q.prev_close) / q.prev_close * 100)
                            : "-";
    text += fmt::format("| {} | {} | {:.4f} | {} | {:.4f} | {:.4f} |\n", symbol, name, q.last_price, change,
                        q.bid_price, q.ask_price);
  }
  if (missing > 0) text += "\n没有报价的标的尚未进入终端行情缓存，打开对应交易版面并订阅股票池后会更新。\n";
  if (symbols.size() > 80) text += fmt::format("\n仅列出前 {} 个。\n", 80);
  return Answer(call, true, std::move(text));
}

// Replaces a strategy's default pool or adds to it. The request is checked in full before the user
// is asked, so consent is sought only for a well-formed one, and nothing is written until it is
// given.
HostToolResult HandleToolUpdateStrategyUniverse(HostToolContext& context, const PendingHostToolCall& call,
                                                int32_t strategy_id) {
  constexpr const char* kFailed = "更新策略股票池失败（数据中心拒绝或网络错误）";
  constexpr const char* kNotTextArray = "symbols 必须是字符串数组";
  if (strategy_id <= 0) return Answer(call, false, "需要有效的 strategy_id");
  const StrategyInfoPtr info = detail::FindStrategy(strategy_id);
  // A strategy that is present but not listed is treated like an unknown one.
  if (!info || info->listed == 0) {
    return Answer(call, false, fmt::format("找不到策略 {}，请先用 list_strategies 确认 id", strategy_id));
  }
  // A missing key must not pass for an empty array, because under "replace" an empty array clears
  // the pool.
  if (!call.input.is_object() || !call.input.contains("symbols")) {
    return Answer(call, false,
                  "需要 symbols 数组（完整股票池列表；空数组表示清空）。mode 可选 replace（默认）或 merge。");
  }
  const nlohmann::json& raw = call.input["symbols"];
  if (!raw.is_array()) return Answer(call, false, kNotTextArray);
  // A non-empty array without one text would silently clear the pool.
  const bool has_text =
      std::any_of(raw.begin(), raw.end(), [](const nlohmann::json& e) { return e.is_string(); });
  // So [] goes on and [5, 7] is refused.
  if (!raw.empty() && !has_text) return Answer(call, false, kNotTextArray);
  // Case does not matter, and a request without a mode replaces the pool.
  const std::string mode = zov::AsciiLower(ReadTextInput(call.input, "mode", "replace"));
  if (mode != "replace" && mode != "merge") return Answer(call, false, "mode 只能是 replace 或 merge");
  const ReferenceSymbolTables tables(CurrentReferenceData());
  std::vector<std::string> kept;
  for (const std::string& s : ReadStringListInput(call.input, "symbols")) {
    // Entries for which the normaliser returns nothing are left out of the pool.
    std::string normal = quorvel::app::NormalizeStockSymbol(s, &tables);
    if (!normal.empty()) kept.push_back(std::move(normal));
  }
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  // A live strategy's pool is what it trades next: the user decides.
  if (!detail::ConfirmLiveAction(context, call, strategy_id)) return Answer(call, false, kNoUserConsent);
  // A set, so duplicates collapse and the listing below comes out sorted. Merging A and B with B
  // and C gives three symbols.
  std::set<std::string> pool;
  if (mode == "merge") {
    std::vector<std::string> current;
    // A failed read has to end the call: the write below sends the whole pool, so going on would
    // drop the symbols that could not be read.
    if (!dc->GetStrategyUniverse(strategy_id, current)) return Answer(call, false, kFailed);
    pool.insert(current.begin(), current.end());
  }
  pool.insert(kept.begin(), kept.end());
  // Zero means success. The full set is sent, not just the difference.
  if (dc->UpdateStrategyUniverse(strategy_id, pool) != 0) return Answer(call, false, kFailed);
  // Told only after the write has succeeded, and only if a listener is set.
  if (auto changed = agent_hooks::UniverseChanged()) changed(strategy_id);
  std::string text =
      fmt::format("已{}策略 {}（{}）的默认股票池，现共 {} 个标的。\n\n",
                  mode == "merge" ? "合并更新" : "覆盖设置", strategy_id, info->name, pool.size());
  int listed = 0;
  for (const auto& s : pool) {
    // At most 40 symbols are listed and the rest are counted: a pool of 55 shows 40 and reports 15
    // more.
    if (listed == 40) break;
    text += fmt::format("- {} {}\n", s, ChineseName(s));
    ++listed;
  }
  if (pool.size() > 40) text += fmt::format("… 其余 {} 个略\n", pool.size() - 40);
  if (pool.empty()) text += "（股票池已清空）\n";
  text +=
      "\n说明：这是 DataCenter 默认股票池（与终端 UI 同源）。策略运行中若要用它，需在代码里 "
      "`set_universe(get_default_universe())` 或重启策略后按模板逻辑加载。\n";
  return Answer(call, true, std::move(text));
}

}  // namespace quorvel::agent
