// Positions, marks, totals, hold rows and the day end of the simulated
// account. The order operations are in order_execution.cpp.
#include "strategy/strategy_portfolio.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "strategy/window_poster.h"

namespace quorvel::strategy {
namespace {

// A ratio of the account shows nothing (0) when there is no account value.
double PercentOf(double part, double whole) {
  if (std::fabs(whole) < 1e-9) return 0;
  return part / whole * 100;
}

// Marks one side at a price: its open P/L, the highest and lowest P/L, which go back to 0 when the
// side is flat, and the same extremes for each lot. A long of 2 at 3500 with multiplier 10 marked
// at 3510 gives (3510 - 3500) * 2 * 10 = 200; a short gives -200.
void MarkSide(double price, int32_t qty, double avg_price, int32_t multiplier, bool is_long, double& open_pnl,
              double& max_pnl, double& min_pnl, const std::vector<OrderPtr>& lots,
              StkStrategyPosition::MarkedBand& marked) {
  if (qty <= 0) {
    max_pnl = 0;
    min_pnl = 0;
    return;
  }
  open_pnl = (is_long ? price - avg_price : avg_price - price) * qty * multiplier;
  if (open_pnl - max_pnl > 1e-6) max_pnl = open_pnl;
  if (open_pnl - min_pnl < -1e-6) min_pnl = open_pnl;
  // Each lot's excursion is monotonic in the price and only its extremes are
  // kept (truncated), so marking inside the band again would change nothing.
  if (marked.Holds(price, multiplier)) return;
  for (const auto& lot : lots) {
    const double floating = (is_long ? price - lot->price : lot->price - price) * lot->qty * multiplier;
    // The cast drops the fraction: 12.7 is kept as 12. The same price later passes the test again
    // but stores 12 again, which is why a price inside the band can be skipped.
    if (floating - lot->max_profit > 1e-6) lot->max_profit = static_cast<int32_t>(floating);
    if (floating - lot->max_loss < -1e-6) lot->max_loss = static_cast<int32_t>(floating);
  }
  // The band speaks for one multiplier, since the same price gives other amounts under another, so
  // a change drops it before this price is added.
  if (marked.multiplier != multiplier) marked = {};
  marked.multiplier = multiplier;
  if (price < marked.low) marked.low = price;
  if (price > marked.high) marked.high = price;
}

}  // namespace

std::ostream* StrategyPortfolio::StandardOutput() {
  return &std::cout;
}

bool StrategyPortfolio::StandardOutputTakesColours() {
  const char* no_color = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) == 1 && (no_color == nullptr || *no_color == '\0');
}

// Finds a symbol's position or makes it on first use, so even a lookup can add one. It returns
// null only for a symbol under two bytes, and callers must test for that.
PositionPtr StrategyPortfolio::GetPosition(const std::string& symbol) {
  const auto found = position_map.find(symbol);
  if (found != position_map.end()) return found->second;
  if (symbol.size() < 2) {
    // Ticks and hold-row lookups ask again and again: one line per symbol.
    if (refused_symbols_.insert(symbol).second) {
      spdlog::error("无效的品种代码: \"{}\" (至少两个字符)", symbol);
    }
    return nullptr;
  }
  auto pos = std::make_shared<StkStrategyPosition>(symbol);
  position_map.emplace(symbol, pos);
  // New positions go on the end, so the indexes RemarkTotals reads from in_ledger_ still point at
  // the same positions.
  position_list.push_back(pos);
  return pos;
}

void StrategyPortfolio::SetPositionExchange(const std::string& symbol, const std::string& exchange) {
  if (const auto pos = GetPosition(symbol)) pos->exchange = exchange;
}

void StrategyPortfolio::EnsurePositions(const std::vector<std::string>& symbols) {
  for (const auto& symbol : symbols) GetPosition(symbol);
}

namespace {

// A position outside the ledger adds exactly nothing to any total: no
// quantity, P/L, fee or margin, and prices whose product with 0 is 0.
bool InLedger(const StkStrategyPosition& pos) {
  // The price tests matter with no quantity too: infinity times 0 is NaN, not 0. Such a position
  // has to stay in the list for RemarkTotals to reach the same totals as a full scan.
  return pos.long_qty != 0 || pos.short_qty != 0 || pos.long_close_pnl != 0 || pos.short_close_pnl != 0 ||
         pos.long_commission != 0 || pos.short_commission != 0 || pos.long_margin != 0 ||
         pos.short_margin != 0 || !std::isfinite(pos.last_price) || !std::isfinite(pos.long_avg_price) ||
         !std::isfinite(pos.short_avg_price);
}

}  // namespace

// Refreshes a position's open P/L from its last price and adds the position to the running sums.
// The caller must have reset those sums first, or the position counts twice.
void StrategyPortfolio::AddToTotals(StkStrategyPosition& pos, double& equity_change) {
  // Without a price (a loaded account before its first quote) the open P/L
  // is unknown, not a loss of the whole cost.
  const bool priced = pos.last_price > 0;
  pos.long_open_pnl = priced ? (pos.last_price - pos.long_avg_price) * pos.long_qty * pos.multiplier : 0;
  pos.short_open_pnl = priced ? (pos.short_avg_price - pos.last_price) * pos.short_qty * pos.multiplier : 0;
  equity_change += pos.long_open_pnl + pos.long_close_pnl - pos.long_commission;
  equity_change += pos.short_open_pnl + pos.short_close_pnl - pos.short_commission;
  positions_value += pos.long_margin + pos.short_margin;
  open_pnl += pos.long_open_pnl + pos.short_open_pnl;
  close_pnl += pos.long_close_pnl + pos.short_close_pnl;
  commission += pos.long_commission + pos.short_commission;
}

double StrategyPortfolio::FinishTotals(double equity_change) {
  total_value = starting_cash + equity_change;
  position = std::fabs(total_value) < 1e-9 ? 0 : 100 - available_cash / total_value * 100;
  return position;
}

double StrategyPortfolio::RecalcTotals() {
  double equity_change = 0;
  positions_value = 0;
  open_pnl = 0;
  // The base amounts enter only the close_pnl and commission sums; equity_change starts at 0, so
  // they do not move total_value.
  close_pnl = base_close_pnl;
  commission = base_commission;
  in_ledger_.clear();
  for (size_t idx = 0; idx < position_list.size(); ++idx) {
    StkStrategyPosition& pos = *position_list[idx];
    AddToTotals(pos, equity_change);
    if (InLedger(pos)) in_ledger_.push_back(idx);
  }
  positions_scanned_ = position_list.size();
  ledger_scanned_ = true;
  return FinishTotals(equity_change);
}

// Reaches the totals of RecalcTotals while visiting only the positions that scan put in
// in_ledger_. This holds until a position outside the list gains a quantity, fee or P/L; then a
// full scan must come first. Without an earlier scan, or when the list of positions has shrunk, it
// does the full scan itself.
double StrategyPortfolio::RemarkTotals() {
  // Positions made since the last scan come in empty: they add nothing either.
  if (!ledger_scanned_ || positions_scanned_ > position_list.size()) return RecalcTotals();
  double equity_change = 0;
  positions_value = 0;
  open_pnl = 0;
  close_pnl = base_close_pnl;
  commission = base_commission;
  for (size_t idx : in_ledger_) AddToTotals(*position_list[idx], equity_change);
  return FinishTotals(equity_change);
}

void StrategyPortfolio::MarkToMarket(const T_TickData& tick) {
  // Once per tick: no reference count traffic for a known symbol.
  const auto found = position_map.find(tick.symbol);
  // The shared pointer from GetPosition ends with this statement, but position_map still owns the
  // object, so the raw pointer stays good. It is null for a refused symbol, and the tick is then
  // ignored.
  StkStrategyPosition* pos =
      found != position_map.end() ? found->second.get() : GetPosition(tick.symbol).get();
  if (pos != nullptr) MarkToMarket(*pos, tick);
}

void StrategyPortfolio::MarkToMarket(StkStrategyPosition& position, const T_TickData& tick) {
  StkStrategyPosition* pos = &position;
  const double price = tick.price;
  MarkSide(price, pos->long_qty, pos->long_avg_price, pos->multiplier, true, pos->long_open_pnl,
           pos->long_max_pnl, pos->long_min_pnl, pos->long_lots, pos->long_marked);
  MarkSide(price, pos->short_qty, pos->short_avg_price, pos->multiplier, false, pos->short_open_pnl,
           pos->short_max_pnl, pos->short_min_pnl, pos->short_lots, pos->short_marked);
  pos->last_price = price;
  pos->last_time = tick.timestamp;
}

void StrategyPortfolio::UpdateLastPrice(const T_TickData& tick) {
  if (const auto pos = GetPosition(tick.symbol)) UpdateLastPrice(*pos, tick);
}

// Sets the open P/L and last price without touching the highs, lows or lots. It also covers flat
// sides: quantity 0 gives an open P/L of 0, while MarkSide returns early and leaves the old
// figure.
void StrategyPortfolio::UpdateLastPrice(StkStrategyPosition& pos, const T_TickData& tick) {
  const double price = tick.price;
  pos.long_open_pnl = (price - pos.long_avg_price) * pos.long_qty * pos.multiplier;
  pos.short_open_pnl = (pos.short_avg_price - price) * pos.short_qty * pos.multiplier;
  pos.last_price = price;
  pos.last_time = tick.timestamp;
}

Position MakeSideRow(const StkStrategyPosition& pos, bool is_long, double total_value) {
  Position row;
  row.symbol = pos.symbol;
  row.name = pos.name;
  row.multiplier = pos.multiplier;
  row.total_qty = is_long ? pos.long_qty : pos.short_qty;
  row.avg_price = is_long ? pos.long_avg_price : pos.short_avg_price;
  // The market value of a row is the side's margin, not price times quantity, so the percentage
  // below is margin over account value.
  row.market_value = is_long ? pos.long_margin : pos.short_margin;
  row.sellable_qty = is_long ? pos.long_sellable : pos.short_sellable;
  row.close_pnl = is_long ? pos.long_close_pnl : pos.short_close_pnl;
  row.commission = is_long ? pos.long_commission : pos.short_commission;
  row.open_pnl = is_long ? pos.long_open_pnl : pos.short_open_pnl;
  row.net_pnl = row.open_pnl + row.close_pnl - row.commission;
  row.last_price = pos.last_price;
  row.max_profit = is_long ? pos.long_max_pnl : pos.short_max_pnl;
  row.max_loss = is_long ? pos.long_min_pnl : pos.short_min_pnl;
  row.position = PercentOf(row.market_value, total_value);
  row.side = is_long ? 0 : 1;
  return row;
}

Position StrategyPortfolio::MakeHoldRow(const StkStrategyPosition& pos, Side side) const {
  return MakeSideRow(pos, side == Side::kLong, total_value);
}

void StrategyPortfolio::CollectHoldRows(std::vector<Position>& rows) const {
  for (const auto& pos : position_list) {
    if (pos->long_qty > 0) rows.push_back(MakeHoldRow(*pos, Side::kLong));
    if (pos->short_qty > 0) rows.push_back(MakeHoldRow(*pos, Side::kShort));
  }
}

// Unlike CollectHoldRows, gives a row for a flat side too, and for a symbol not seen before, whose
// position is made here. Null means the symbol was refused.
std::unique_ptr<Position> StrategyPortfolio::MakeLongHoldRow(const std::string& symbol) {
  const auto pos = GetPosition(symbol);
  if (!pos) return nullptr;
  return std::make_unique<Position>(MakeHoldRow(*pos, Side::kLong));
}

std::unique_ptr<Position> StrategyPortfolio::MakeShortHoldRow(const std::string& symbol) {
  const auto pos = GetPosition(symbol);
  if (!pos) return nullptr;
  return std::make_unique<Position>(MakeHoldRow(*pos, Side::kShort));
}

void StrategyPortfolio::ListOpenLots(const std::string& symbol, std::vector<OpenHoldInfo>& rows) const {
  for (const auto& pos : position_list) {
    if (!symbol.empty() && pos->symbol != symbol) continue;
    for (const Side side : {Side::kLong, Side::kShort}) {
      const bool is_long = side == Side::kLong;
      const double ratio = EffectiveMarginRatio(is_long ? pos->long_margin_ratio : pos->short_margin_ratio);
      for (const auto& lot : is_long ? pos->long_lots : pos->short_lots) {
        // Skips lots closed in full and also lots still waiting for ReleaseNextDayLots, whose
        // available_qty is 0 until then.
        if (lot->available_qty <= 0) continue;
        OpenHoldInfo row;
        row.order_id = lot->orderid;
        row.symbol = pos->symbol;
        row.buysell = is_long ? 0 : 1;
        row.multiplier = pos->multiplier;
        row.open_time = lot->timestamp;
        row.open_volume = lot->qty;
        row.close_volume = lot->qty - lot->available_qty;
        row.available_volume = lot->available_qty;
        row.open_price = lot->price;
        // Margin counts only what is left of the lot: 5 opened at 3500 and 3 closed, with
        // multiplier 10 and ratio 0.1, leave 2 * 3500 * 10 * 0.1 = 7000.
        row.open_margin = lot->available_qty * lot->price * pos->multiplier * ratio;
        row.commission = lot->commission;
        row.profit = lot->close_profit_loss;
        rows.push_back(std::move(row));
      }
    }
  }
}

// Sums net P/L afresh from the figures stored in each position, while position and commission come
// from the last totals run. To be sure they agree, compute the totals after the last mark or
// trade.
PortfolioSummary StrategyPortfolio::MakeSummary(int32_t trading_days) const {
  PortfolioSummary summary;
  double net = 0;
  for (const auto& pos : position_list) {
    net += pos->long_open_pnl + pos->long_close_pnl - pos->long_commission;
    net += pos->short_open_pnl + pos->short_close_pnl - pos->short_commission;
  }
  summary.net_pnl = net;
  summary.total_value = starting_cash + net;
  summary.available_cash = available_cash;
  summary.position = position;
  summary.commission = commission;
  summary.return_pct = starting_cash > 1e-6 ? (summary.total_value - starting_cash) / starting_cash * 100 : 0;
  summary.trading_days = trading_days;
  return summary;
}

// Makes the day's opened long lots of next-day symbols sellable. It must run before StartNextDay,
// which empties today_lots, or this loop would no longer find them.
void StrategyPortfolio::ReleaseNextDayLots() {
  for (const auto& pos : position_list) {
    if (!pos->t_plus_one) continue;
    for (const auto& lot : pos->today_lots) {
      // A lot with something available was released already or never had to wait, so a second call
      // does not add its quantity to long_sellable twice.
      if (lot->available_qty != 0 || lot->openclose != "O") continue;
      // Short lots never wait for the release: only futures opens make them.
      if (lot->buysell != 0) continue;
      pos->long_sellable += lot->qty;
      lot->avl_sell_qty = lot->qty;
      lot->available_qty = lot->qty;
    }
  }
}

void StrategyPortfolio::StartNextDay() {
  // Takes total_value as it stands, so the totals must be computed before this call; CloseDay in
  // the replay does so.
  opening_balance = total_value;
  for (const auto& pos : position_list) {
    pos->today_lots.clear();
    pos->today_close_orders.clear();
    pos->today_pairs.clear();
    pos->last_close_pairs.clear();
  }
}

void StrategyPortfolio::init_starting_cash(double value) {
  starting_cash = value;
  if (!cash_locked) {
    available_cash = value;
    opening_balance = value;
  }
}

// Overwrites available cash even when cash_locked is set, and leaves opening_balance as it was.
void StrategyPortfolio::set_starting_cash(double value) {
  starting_cash = value;
  available_cash = value;
}

void StrategyPortfolio::set_available_cash(double value) {
  available_cash = value;
}

void FillOrderRecord(Py_StrategyOrder& order) {
  order.trade_price = order.price;
  // A positive real_sell_qty wins over the ordered quantity. For an order of 10, real_sell_qty 4
  // gives status 2, while 10 or 0 gives traded_qty 10 and status 3. An order with neither quantity
  // keeps its status.
  order.traded_qty = order.real_sell_qty > 0 ? order.real_sell_qty : order.qty;
  if (order.qty > 0 && order.traded_qty >= order.qty) {
    order.status = 3;
  } else if (order.traded_qty > 0) {
    order.status = 2;
  }
}

void PostPortfolioSummary(const StrategyPortfolio& portfolio, IMainWindowPoster* window, int32_t trading_days,
                          const std::string& trade_day) {
  if (!WindowTakes(window, kMsgPortfolioSummary)) return;
  PortfolioSummary summary = portfolio.MakeSummary(trading_days);
  summary.trade_day = trade_day;
  PostRecord(window, kMsgPortfolioSummary, std::move(summary));
}

void PostPortfolioHolds(const StrategyPortfolio& portfolio, IMainWindowPoster* window) {
  if (!WindowTakes(window, kMsgHoldRow)) return;
  std::vector<Position> rows;
  portfolio.CollectHoldRows(rows);
  for (auto& row : rows) PostRecord(window, kMsgHoldRow, std::move(row));
}

// Reads text such as 2024-01-02 09:30:00 as seconds since 1970 with no zone shift, so 1970-01-01
// 08:00:00 gives 28800. Empty text, -- and text in another form give 0.
int64_t ParseDateTimeText(const std::string& text) {
  if (text.empty() || text == "--") return 0;
  std::tm parts{};
  int consumed = 0;
  // %n stores how far the scan got and is not counted among the 6 fields; comparing it with the
  // length turns away trailing text, such as the .5 in 09:30:00.5.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                  &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6 ||
      static_cast<size_t>(consumed) != text.size()) {
    return 0;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&parts));
}

}  // namespace quorvel::strategy
