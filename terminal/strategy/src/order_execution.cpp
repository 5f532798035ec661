// Simulated execution of script orders on the strategy portfolio: stock
// orders by shares, lots, value or share of the account, and futures opens
// and closes (oldest lot first, or one named lot).
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "strategy/strategy_portfolio.h"
#include "zov/time_text.h"

namespace quorvel::strategy {
namespace {

// OrderLots and the value orders work in lots and multiply by this before booking; OrderShares
// does not use it, so odd share counts are possible there.
constexpr int32_t kSharesPerLot = 100;
// A price at or below this counts as not given, and ResolvePrice puts the last price in its place.
constexpr double kPriceFloor = 1e-6;
// Rounding slack for cash comparisons, so that an order using exactly the whole cash is not
// refused over a tiny binary remainder.
constexpr double kFundsTolerance = 1e-6;
// The most units one order or one side may hold: the ledger counts them in 32 bits.
constexpr int64_t kMaxOrderUnits = 1'000'000'000;
// Below 2^53, about 9.007e15, so a double still holds whole currency units exactly at this size.
constexpr double kMaxOrderValue = 1e15;

}  // namespace

// Must pass before a 64-bit quantity is narrowed to int32_t. An opening order is also checked
// against what the side already holds: with 999,999,950 units held, a buy of 100 is refused
// because the sum passes 1,000,000,000. A close skips that sum, since it only lowers the holding.
bool StrategyPortfolio::OrderSizeFits(const StkStrategyPosition& pos, int64_t qty, double price, bool opens,
                                      Side side) const {
  // Held in 64 bits so that the sum with qty is not taken in 32.
  const int64_t held = side == Side::kLong ? pos.long_qty : pos.short_qty;
  const double value = static_cast<double>(qty) * price * pos.multiplier;
  // The finiteness test also turns away a NaN or infinite price.
  const bool fits = qty <= kMaxOrderUnits && (!opens || held + qty <= kMaxOrderUnits) &&
                    std::isfinite(value) && std::fabs(value) <= kMaxOrderValue;
  if (!fits) spdlog::warn("委托被拒绝：{} 数量{} 超出可记账范围", pos.symbol, qty);
  return fits;
}

// ------------------------------------------------------------ shared steps

bool StrategyPortfolio::ResolvePrice(StkStrategyPosition& pos, double& price) const {
  // price is a reference, so the caller's own variable receives the substituted last price and
  // later sizing uses it. A NaN passes this test unchanged but then fails the next one, so the
  // order is refused.
  if (price <= kPriceFloor) price = pos.last_price;
  if (price > 0) return true;
  spdlog::warn("委托被拒绝：{} 没有有效价格（委托价与最新价都不大于0）", pos.symbol);
  return false;
}

// Draws the next order number but files nothing. A caller whose close then fails must lower
// last_order_id again, and can do so because no other order was numbered in between. Quantities
// still available or sold are left for the caller or AddOpenLot to set.
OrderPtr StrategyPortfolio::NewOrder(int64_t time_s, const StkStrategyPosition& pos, bool stock_style,
                                     bool buy, int32_t qty, double price) {
  auto order = std::make_shared<Py_StrategyOrder>();
  order->strategy_id = strategy_id;
  order->orderid = ++last_order_id;
  order->symbol = pos.symbol;
  order->exchange = stock_style ? pos.symbol.substr(0, 2) : pos.exchange;
  // Futures orders start as "C" whatever their direction; FuturesOpen changes this to "O" for its
  // own.
  order->openclose = (stock_style ? buy : false) ? "O" : "C";
  order->buysell = buy ? 0 : 1;
  order->qty = qty;
  order->price = price;
  order->timestamp = time_s;
  order->datetime = zov::FormatUtcDateTime(time_s);
  order->name = pos.name;
  return order;
}

// Reports margin and fee through the pointers even when the answer is no, because callers print
// them. For 100 units at 10 with multiplier 1, an effective ratio of 1, a minimum commission of 5
// and a rate of 0.0003, the fee is max(5, 0.3) = 5 and the cash needed is 1005.
bool StrategyPortfolio::CanAfford(const StkStrategyPosition& pos, Side side, int32_t qty, double price,
                                  double* margin, double* fee) const {
  // The same figures the booking of the lot takes from the cash.
  const double ratio =
      EffectiveMarginRatio(side == Side::kLong ? pos.long_margin_ratio : pos.short_margin_ratio);
  const double value = static_cast<double>(qty) * price * pos.multiplier;
  *margin = value * ratio;
  *fee = std::max(min_commission, value * open_fee_rate + qty * open_fee_per_unit);
  // A shortfall of up to the tolerance is accepted, so booking may leave the cash a hair below
  // zero.
  return available_cash - *margin - *fee >= -kFundsTolerance;
}

// Reached only from AddOpenLot and ChargeCloseCommission, once an order is booked, so a refused
// order never enters these three indexes. They share one object, and later changes to a lot show
// in all of them.
void StrategyPortfolio::FileOrder(StkStrategyPosition& pos, const OrderPtr& order) {
  pos.order_ids.push_back(order->orderid);
  orders.push_back(order);
  order_map[order->orderid] = order;
}

// The opening order itself becomes the lot: the same object goes into the side's lots and the
// order list, and CloseUnits later lowers its quantities in place. The caller must have checked
// size and funds, as nothing is refused here.
void StrategyPortfolio::AddOpenLot(StkStrategyPosition& pos, const OrderPtr& order, Side side) {
  const bool is_long = side == Side::kLong;
  const int32_t q = order->qty;
  const double p = order->price;
  const double m = pos.multiplier;
  const double r = EffectiveMarginRatio(is_long ? pos.long_margin_ratio : pos.short_margin_ratio);
  int32_t& side_qty = is_long ? pos.long_qty : pos.short_qty;
  double& side_margin = is_long ? pos.long_margin : pos.short_margin;
  double& side_avg = is_long ? pos.long_avg_price : pos.short_avg_price;
  int32_t& side_sellable = is_long ? pos.long_sellable : pos.short_sellable;

  (is_long ? pos.long_open_count : pos.short_open_count) += 1;
  side_qty += q;
  side_margin += q * p * m * r;
  // The average is worked back from the margin. Lots of 100 at 10 and 100 at 12, with multiplier
  // and ratio 1, give 2200 / 200 = 11. This needs the same ratio for adding, averaging and
  // releasing margin.
  side_avg = side_qty > 0 ? side_margin / (side_qty * m * r) : 0;
  // A T+1 lot counts in the side's quantity at once but not in its sellable part. With both lot
  // quantities at 0, CloseLotsFifo stops at it and CloseOneLot refuses it.
  if (pos.t_plus_one) {
    order->avl_sell_qty = 0;
  } else {
    side_sellable += q;
    order->avl_sell_qty = q;
  }
  order->available_qty = order->avl_sell_qty;
  // Must stay the same formula as in CanAfford, or an order that passed the check could overdraw
  // the cash here.
  order->commission = std::max(min_commission, q * p * m * open_fee_rate + q * open_fee_per_unit);
  (is_long ? pos.long_commission : pos.short_commission) += order->commission;
  (is_long ? pos.long_lots : pos.short_lots).push_back(order);
  (is_long ? pos.long_marked : pos.short_marked) = {};
  pos.today_lots.push_back(order);
  FileOrder(pos, order);
  // Only the margin and the commission leave the cash. With a ratio of 1 that is the full purchase
  // value.
  available_cash -= q * p * m * r + order->commission;
  FillOrderRecord(*order);
}

// Books units of one lot against the closing order. The caller guarantees a valid index and
// between 1 and the lot's available units, since nothing is checked here. The commission is left
// to ChargeCloseCommission, which must run afterwards because it bills the real_sell_qty built up
// here.
void StrategyPortfolio::CloseUnits(StkStrategyPosition& pos, const OrderPtr& order, Side side, size_t lot_idx,
                                   int32_t units, int32_t close_qty, bool futures) {
  const bool is_long = side == Side::kLong;
  auto& lots = is_long ? pos.long_lots : pos.short_lots;
  // A copy of the pointer, not a reference into the list: the erase below would leave a reference
  // pointing at another lot or past the end.
  const OrderPtr lot = lots[lot_idx];
  const double m = pos.multiplier;
  const double r = EffectiveMarginRatio(is_long ? pos.long_margin_ratio : pos.short_margin_ratio);
  // Futures example: 2 long units opened at 3000 and closed at 3050 with multiplier 10 earn 2 x 50
  // x 10 = 1000. For a short the difference is reversed, so a fall in price earns.
  const double profit = units * (is_long ? order->price - lot->price : lot->price - order->price) * m;
  int32_t& side_qty = is_long ? pos.long_qty : pos.short_qty;
  double& side_margin = is_long ? pos.long_margin : pos.short_margin;

  order->real_sell_qty += units;
  order->available_qty -= units;
  const int64_t opened = lot->timestamp > 0 ? lot->timestamp : ParseDateTimeText(lot->datetime);
  if (opened > 0) {
    // Keeps the earliest opening time among the lots one order closes. first is true when the
    // entry was just created; otherwise the smaller of the two times stays.
    const auto [oldest, first] = close_open_times.try_emplace(order->orderid, opened);
    if (!first) oldest->second = std::min(oldest->second, opened);
  }
  lot->avl_sell_qty -= units;
  lot->available_qty -= units;
  side_qty -= units;
  // Releases margin at this lot's own opening price, not at the side's average, so the average
  // moves. With lots of 100 at 10 and 100 at 12, closing the first leaves 1200 / 100 = 12, up from
  // 11.
  side_margin -= units * lot->price * m * r;
  (is_long ? pos.long_avg_price : pos.short_avg_price) = side_qty > 0 ? side_margin / (side_qty * m * r) : 0;
  lot->close_profit_loss += profit;
  order->close_profit_loss += profit;  // the closing order's own realised profit
  (is_long ? pos.long_close_pnl : pos.short_close_pnl) += profit;
  // Counted per lot touched, not per order: one close over three lots can add three results. A
  // profit within 1e-6 of zero counts as neither win nor loss.
  if (profit > 1e-6) {
    pos.win_count += 1;
    pos.win_total += profit;
  } else if (profit < -1e-6) {
    pos.loss_count += 1;
    pos.loss_total += profit;
  }
  (is_long ? pos.long_sellable : pos.short_sellable) -= units;
  // Gives back the margin taken at opening plus the result. For the 2 units from 3000 to 3050 with
  // multiplier 10 and ratio 0.1, that is 6000 + 1000 = 7000.
  available_cash += units * lot->price * m * r + profit;

  // A partly closed lot stays in place and gets no pair record yet. When it is finished, the next
  // lot slides into lot_idx, which CloseLotsFifo relies on.
  if (lot->available_qty == 0) {
    lots.erase(lots.begin() + static_cast<std::ptrdiff_t>(lot_idx));
    (is_long ? pos.closed_long_lots : pos.closed_short_lots).push_back(lot);
    MakePairRecord(pos, lot, order, side, close_qty, futures);
  }
}

// Shared by ChargeCloseCommission and MakePairRecord so that both price a close alike.
double StrategyPortfolio::CloseFee(const StkStrategyPosition& pos, int32_t qty, double price,
                                   bool futures) const {
  const double q = qty;
  // Futures pay no stamp tax, and their value is quantity x price x multiplier.
  if (futures)
    return std::max(min_commission, q * price * pos.multiplier * close_fee_rate + q * close_fee_per_unit);
  // The minimum applies to the commission alone and the tax comes on top. 1000 shares at 10 with a
  // rate of 0.0003, a minimum of 5, no unit fee and a tax rate of 0.0005 cost max(5, 3) + 5 = 10.
  return std::max(min_commission, q * price * close_fee_rate + q * close_fee_per_unit) +
         q * price * stamp_tax_rate;
}

// Runs once per closing order, after its last CloseUnits, so the minimum commission is taken once
// even when several lots were closed. It also files the order, which until then exists only in the
// caller's hands.
void StrategyPortfolio::ChargeCloseCommission(StkStrategyPosition& pos, const OrderPtr& order, Side side,
                                              bool futures) {
  // On the quantity actually closed, which a lot close may have lowered.
  const double fee = CloseFee(pos, order->real_sell_qty, order->price, futures);
  order->commission = fee;
  (side == Side::kLong ? pos.long_commission : pos.short_commission) += fee;
  available_cash -= fee;
  // Drops what a lot close could not fill, so the finished order shows nothing still open.
  order->available_qty = 0;
  FileOrder(pos, order);
  FillOrderRecord(*order);
}

// Called when a lot is fully closed, with the order that finished it. Earlier partial closes of
// the lot appear only through its accumulated profit.
void StrategyPortfolio::MakePairRecord(StkStrategyPosition& pos, const OrderPtr& lot, const OrderPtr& order,
                                       Side side, int32_t close_qty, bool futures) {
  auto pair = std::make_shared<StrategyOpenCloseOrder>();
  pair->symbol = order->symbol;
  pair->name = order->name;
  pair->exchange = order->exchange;
  pair->open_side = lot->buysell;
  pair->open_order_id = lot->orderid;
  pair->open_price = static_cast<float>(lot->price);
  pair->open_qty = lot->qty;
  pair->open_datetime = lot->datetime;
  pair->open_time = lot->timestamp > 0 ? lot->timestamp : ParseDateTimeText(lot->datetime);
  pair->close_order_id = order->orderid;
  pair->close_price = static_cast<float>(order->price);
  pair->close_qty = close_qty;
  pair->close_datetime = order->datetime;
  pair->close_time = order->timestamp > 0 ? order->timestamp : ParseDateTimeText(order->datetime);
  // The lot's total over all its closes, not the result of this order alone. CloseUnits has
  // already added the last part.
  pair->profit = lot->close_profit_loss;
  const double open_value = static_cast<double>(lot->qty) * lot->price * (futures ? pos.multiplier : 1);
  pair->commission = std::max(min_commission, open_value * open_fee_rate + lot->qty * open_fee_per_unit) +
                     CloseFee(pos, close_qty, order->price, futures);
  const bool is_long = side == Side::kLong;
  // The cast cuts the fraction off toward zero: 12.9 becomes 12 and -12.9 becomes -12.
  pair->max_profit = static_cast<int32_t>(is_long ? pos.long_max_pnl : pos.short_max_pnl);
  pair->max_loss = static_cast<int32_t>(is_long ? pos.long_min_pnl : pos.short_min_pnl);
  pos.today_pairs.push_back(pair);
  // StockSell and FuturesClose clear this list before closing, so afterwards it holds just the
  // pairs finished by the latest attempt.
  pos.last_close_pairs.push_back(pair);
  pos.closed_pairs.push_back(pair);
  pos.today_close_orders.push_back(order);
  // Lets a closing order be traced to the lots it finished, keyed by its number.
  close_links[order->orderid].push_back(lot->orderid);
}

// All or nothing: a false return comes before any change to lots, cash or order, so the caller
// only has to hand back the order number. The quantity wanted is read from order->available_qty,
// which the caller must set first.
bool StrategyPortfolio::CloseLotsFifo(StkStrategyPosition& pos, const OrderPtr& order, Side side,
                                      bool futures) {
  const bool is_long = side == Side::kLong;
  auto& lots = is_long ? pos.long_lots : pos.short_lots;
  const int32_t wanted = order->available_qty;
  // A zero or negative quantity ends here, which is how OrderShares and OrderLots refuse a 0.
  if (wanted < 1 || lots.empty() || (is_long ? pos.long_sellable : pos.short_sellable) < wanted) return false;
  // The whole quantity must be closable, oldest lots first, before any lot changes.
  int32_t closable = 0;
  for (const auto& lot : lots) {
    const int32_t units = std::min(lot->avl_sell_qty, lot->available_qty);
    // The count stops at the first lot with nothing to sell and does not look past it, which keeps
    // the oldest-first order strict.
    if (units <= 0) break;
    closable += units;
    if (closable >= wanted) break;
  }
  if (closable < wanted) return false;

  int32_t remaining = wanted;
  size_t lot_idx = 0;
  // Lots of 300 and 200 with 400 wanted: the first gives 300 and leaves the list, so index 0 is
  // now the second, which gives 100 and stays with 100. The count above guarantees that the lots
  // suffice.
  while (remaining > 0 && lot_idx < lots.size()) {
    const OrderPtr lot = lots[lot_idx];
    const int32_t units = std::min({remaining, lot->avl_sell_qty, lot->available_qty});
    // Has to be worked out before CloseUnits, which lowers lot->available_qty.
    const bool finishes = units == lot->available_qty;  // the lot then leaves the list
    CloseUnits(pos, order, side, lot_idx, units, wanted, futures);
    remaining -= units;
    if (!finishes) ++lot_idx;
  }
  ChargeCloseCommission(pos, order, side, futures);
  return true;
}

// Unlike the FIFO close, this may fill less than asked: an order for 5 against a lot of 3 closes
// 3, and the commission and the trade line follow the 3. It books with the futures rules
// throughout.
bool StrategyPortfolio::CloseOneLot(StkStrategyPosition& pos, const OrderPtr& order, Side side,
                                    int32_t open_order_id) {
  const bool is_long = side == Side::kLong;
  auto& lots = is_long ? pos.long_lots : pos.short_lots;
  const auto found = std::find_if(lots.begin(), lots.end(), [open_order_id](const OrderPtr& lot) {
    return lot->orderid == open_order_id;
  });
  if (found == lots.end()) return false;
  const OrderPtr lot = *found;
  if (lot->avl_sell_qty <= 0 || lot->available_qty <= 0) return false;
  const int32_t units = std::min(order->available_qty, lot->available_qty);
  // Also catches a zero or negative order quantity, which the minimum above passes through.
  if (units < 1 || (is_long ? pos.long_sellable : pos.short_sellable) < units) return false;
  CloseUnits(pos, order, side, static_cast<size_t>(found - lots.begin()), units, units, true);
  ChargeCloseCommission(pos, order, side, true);
  return true;
}

// Prints one line per executed order, or nothing when no stream is set. Buys are red, stock sells
// blue and futures sells green. Stock kinds count in shares, the others in futures lots.
void StrategyPortfolio::WriteTradeLine(const Py_StrategyOrder& order, TradeKind kind, int32_t qty,
                                       int32_t open_order_id) const {
  if (trade_lines_ == nullptr) return;
  const char* colour = "\033[31m";
  const char* tag = "] 买入 ";
  const char* unit = "手";
  switch (kind) {
    case TradeKind::kBuy:
      unit = "股";
      break;
    case TradeKind::kSell:
      colour = "\033[34m";
      tag = "] 卖出 ";
      unit = "股";
      break;
    case TradeKind::kBuyOpen:
      tag = "] 多开 ";
      break;
    case TradeKind::kSellOpen:
      colour = "\033[32m";
      tag = "] 空开 ";
      break;
    case TradeKind::kSellClose:
      colour = "\033[32m";
      tag = "] 多平 ";
      break;
    case TradeKind::kBuyClose:
      tag = "] 空平 ";
      break;
    case TradeKind::kSellCloseLot:
      colour = "\033[32m";
      // The two lot tags end in an open bracket; the opening order's number and the closing
      // bracket are written after the tag.
      tag = "] 多平(LOT 开仓单=";
      break;
    case TradeKind::kBuyCloseLot:
      tag = "] 空平(LOT 开仓单=";
      break;
  }
  std::ostream& out = *trade_lines_;
  if (!trade_line_colours_) colour = "";
  out << colour << order.datetime << " " << order.name << "[" << order.symbol << tag;
  if (kind == TradeKind::kSellCloseLot || kind == TradeKind::kBuyCloseLot) out << open_order_id << ") ";
  out << order.price << " " << qty << unit << (trade_line_colours_ ? "\033[0m" : "") << std::endl;
}

// ------------------------------------------------------------ stock style

OrderPtr StrategyPortfolio::StockBuy(int64_t time_s, StkStrategyPosition& pos, double price, int32_t qty) {
  // Funds are checked before NewOrder, so a refused buy uses up no order number. Price and size
  // must already have been checked by the caller.
  double margin = 0;
  double fee = 0;
  if (!CanAfford(pos, Side::kLong, qty, price, &margin, &fee)) {
    spdlog::warn("资金不足，已拒绝：{} 买入{}股 价格{} 需要{:.2f}（含手续费{:.2f}） 可用资金{:.2f}",
                 pos.symbol, qty, static_cast<float>(price), margin + fee, fee, available_cash);
    return nullptr;
  }
  OrderPtr order = NewOrder(time_s, pos, true, true, qty, price);
  AddOpenLot(pos, order, Side::kLong);
  WriteTradeLine(*order, TradeKind::kBuy, order->qty);
  RecalcTotals();
  return order;
}

OrderPtr StrategyPortfolio::StockSell(int64_t time_s, StkStrategyPosition& pos, double price, int32_t qty) {
  OrderPtr order = NewOrder(time_s, pos, true, false, qty, price);
  // CloseLotsFifo takes its target from this field, which NewOrder does not set.
  order->available_qty = qty;
  order->real_sell_qty = 0;
  pos.last_close_pairs.clear();
  if (!CloseLotsFifo(pos, order, Side::kLong, false)) {
    // The order was never filed, so its number can be given to the next one.
    --last_order_id;
    spdlog::warn("卖出未成交：{} 委托{}股 可卖{}股", pos.symbol, qty, pos.long_sellable);
    return nullptr;
  }
  // Totals are recalculated last, once lots, fee and cash are all booked.
  WriteTradeLine(*order, TradeKind::kSell, order->real_sell_qty);
  RecalcTotals();
  return order;
}

OrderPtr StrategyPortfolio::StockOrder(int64_t time_s, StkStrategyPosition& pos, double price, bool buy,
                                       int64_t qty) {
  // Guards the two casts below: beyond the unit limit they could change the quantity.
  if (!OrderSizeFits(pos, qty, price, buy, Side::kLong)) return nullptr;
  if (buy) return StockBuy(time_s, pos, price, static_cast<int32_t>(qty));
  return StockSell(time_s, pos, price, static_cast<int32_t>(qty));
}

OrderPtr StrategyPortfolio::OrderShares(int64_t time_s, const std::string& symbol, double& price,
                                        int32_t shares) {
  const auto pos = GetPosition(symbol);
  if (!pos || !ResolvePrice(*pos, price)) return nullptr;
  // The sign picks the side: -300 sells 300. The absolute value is taken in 64 bits because the
  // lowest int32_t has no positive counterpart in 32.
  return StockOrder(time_s, *pos, price, shares >= 1, std::abs(static_cast<int64_t>(shares)));
}

OrderPtr StrategyPortfolio::OrderLots(int64_t time_s, const std::string& symbol, double& price,
                                      int32_t lots) {
  const auto pos = GetPosition(symbol);
  if (!pos || !ResolvePrice(*pos, price)) return nullptr;
  // Widened before the multiplication, so even the largest lot count times 100 cannot overflow.
  return StockOrder(time_s, *pos, price, lots >= 1, std::abs(static_cast<int64_t>(lots)) * kSharesPerLot);
}

// Common end of the value orders. value serves only for its sign, positive to buy and otherwise to
// sell; the size comes from lots_wanted. The caller must have resolved the price, since it is not
// looked up again here.
OrderPtr StrategyPortfolio::ValueOrder(int64_t time_s, const std::string& symbol, double& price, double value,
                                       double lots_wanted, bool retry_one_lot_less) {
  const auto pos = GetPosition(symbol);
  if (!pos) return nullptr;
  if (!(lots_wanted >= 1)) {  // less than a lot, or not a number
    spdlog::warn("金额不足一手，已拒绝：{} 价格{} 一手{}股", pos->symbol, static_cast<float>(price),
                 kSharesPerLot);
    return nullptr;
  }
  // Checked while still a double, because converting one that int64_t cannot hold is undefined.
  if (lots_wanted > static_cast<double>(kMaxOrderUnits)) {
    spdlog::warn("委托被拒绝：{} 数量{} 超出可记账范围", pos->symbol, lots_wanted * kSharesPerLot);
    return nullptr;
  }
  const auto lots = static_cast<int64_t>(lots_wanted);
  if (value > 0) {
    if (!OrderSizeFits(*pos, lots * kSharesPerLot, price, true, Side::kLong)) return nullptr;
    OrderPtr order = StockBuy(time_s, *pos, price, static_cast<int32_t>(lots * kSharesPerLot));
    // An order sized from the whole cash leaves nothing for the fee. With 10,000 in cash at price
    // 10, 10 lots cost 10,000 plus the fee and are refused, while 9 lots cost 9,000. Only this one
    // smaller try is made.
    if (!order && retry_one_lot_less && lots > 1) {
      order = StockBuy(time_s, *pos, price, static_cast<int32_t>((lots - 1) * kSharesPerLot));
    }
    return order;
  }
  return StockOrder(time_s, *pos, price, false, lots * kSharesPerLot);
}

OrderPtr StrategyPortfolio::OrderValue(int64_t time_s, const std::string& symbol, double& price,
                                       double value) {
  const auto pos = GetPosition(symbol);
  if (!pos || !ResolvePrice(*pos, price)) return nullptr;
  const double cash = available_cash;
  // A buy for more than the cash is refused, not shrunk to what the cash buys.
  if (value - cash > kFundsTolerance) {
    spdlog::warn("委托金额超出可用资金，已拒绝：{} 金额{:.2f} 可用资金{:.2f}", symbol, value, cash);
    return nullptr;
  }
  // Parts of a lot are dropped: -5500 at price 10 is 5.5 lots, so 500 shares are sold.
  return ValueOrder(time_s, symbol, price, value, std::trunc(std::fabs(value) / (price * kSharesPerLot)),
                    true);
}

OrderPtr StrategyPortfolio::OrderTargetValue(int64_t time_s, const std::string& symbol, double& price,
                                             int32_t value) {
  const auto pos = GetPosition(symbol);
  if (!pos || !ResolvePrice(*pos, price)) return nullptr;
  // value is the amount to trade: its sign gives the side, and its size, limited by the cash,
  // gives the lots. An amount of 50,000 with 20,000 in cash is sized as 20,000.
  const double v = std::min<double>(value, available_cash);
  return ValueOrder(time_s, symbol, price, value >= 1 ? 1.0 : -1.0,
                    std::trunc(std::fabs(v) / price / kSharesPerLot), false);
}

OrderPtr StrategyPortfolio::OrderPercent(int64_t time_s, const std::string& symbol, double& price,
                                         double fraction) {
  const auto pos = GetPosition(symbol);
  if (!pos || !ResolvePrice(*pos, price)) return nullptr;
  // A fraction of the whole account, not of the cash: 0.2 of 100,000 is 20,000, which at price 12
  // makes 16 lots or 1600 shares. A negative fraction sells.
  const double value = fraction * total_value;
  const double v = std::min(value, available_cash);
  return ValueOrder(time_s, symbol, price, value, std::trunc(std::fabs(v) / price / kSharesPerLot), false);
}

// ------------------------------------------------------------ futures style

OrderPtr StrategyPortfolio::FuturesOpen(int64_t time_s, const std::string& symbol, double& price, int32_t qty,
                                        Side side) {
  const auto pos = GetPosition(symbol);
  if (!pos) return nullptr;
  // Must come before AddOpenLot, which would otherwise book the new lot as not yet closable.
  pos->t_plus_one = false;  // futures close the same day
  if (!ResolvePrice(*pos, price)) return nullptr;
  // The sign of qty is ignored, since side already says which way to open.
  const int64_t wanted = std::abs(static_cast<int64_t>(qty));
  if (wanted < 1) {
    spdlog::warn("开仓数量无效：{} 数量{}", symbol, qty);
    return nullptr;
  }
  if (!OrderSizeFits(*pos, wanted, price, true, side)) return nullptr;
  const auto q = static_cast<int32_t>(wanted);
  double margin = 0;
  double fee = 0;
  if (!CanAfford(*pos, side, q, price, &margin, &fee)) {
    spdlog::warn("资金不足：可用资金{} 保证金{} 手续费{}", available_cash, margin, fee);
    return nullptr;
  }
  const bool is_long = side == Side::kLong;
  OrderPtr order = NewOrder(time_s, *pos, false, is_long, q, price);
  // Set before AddOpenLot, which files the order and passes it to FillOrderRecord.
  order->openclose = "O";
  AddOpenLot(*pos, order, side);
  WriteTradeLine(*order, is_long ? TradeKind::kBuyOpen : TradeKind::kSellOpen, order->qty);
  RecalcTotals();
  return order;
}

OrderPtr StrategyPortfolio::FuturesClose(int64_t time_s, const std::string& symbol, double& price,
                                         int32_t qty, Side side, bool by_lot, int32_t open_order_id) {
  const auto pos = GetPosition(symbol);
  if (!pos || !ResolvePrice(*pos, price)) return nullptr;
  const bool is_long = side == Side::kLong;  // the side being closed
  // Closing a long is a sell and closing a short is a buy, hence the reversed flag.
  OrderPtr order = NewOrder(time_s, *pos, false, !is_long, qty, price);
  order->available_qty = qty;
  order->real_sell_qty = 0;
  pos->last_close_pairs.clear();
  const bool closed =
      by_lot ? CloseOneLot(*pos, order, side, open_order_id) : CloseLotsFifo(*pos, order, side, true);
  // After a refusal nothing was booked, so this is the unchanged holding and goes into the
  // warning.
  const int32_t held = is_long ? pos->long_qty : pos->short_qty;
  if (!closed) {
    --last_order_id;
    if (!by_lot)
      spdlog::warn("可平仓数量不足: 持仓数量{}", held);
    else if (is_long)
      spdlog::warn("LOT多平失败：开仓单={} 可平量不足或不存在 持仓={}", open_order_id, held);
    else
      spdlog::warn("LOT空平失败：开仓单={} 可平量不足或不存在 持仓={}", open_order_id, held);
    return nullptr;
  }
  TradeKind kind = is_long ? TradeKind::kSellClose : TradeKind::kBuyClose;
  if (by_lot) kind = is_long ? TradeKind::kSellCloseLot : TradeKind::kBuyCloseLot;
  // Reports the quantity filled, which a lot close may have cut below qty. The opening order's
  // number is printed for the lot kinds only.
  if (order->real_sell_qty > 0) WriteTradeLine(*order, kind, order->real_sell_qty, open_order_id);
  RecalcTotals();
  return order;
}

OrderPtr StrategyPortfolio::BuyOpen(int64_t time_s, const std::string& symbol, double& price, int32_t qty) {
  return FuturesOpen(time_s, symbol, price, qty, Side::kLong);
}

OrderPtr StrategyPortfolio::SellOpen(int64_t time_s, const std::string& symbol, double& price, int32_t qty) {
  return FuturesOpen(time_s, symbol, price, qty, Side::kShort);
}

// Selling closes the long side, oldest lots first; BuyClose does the same for the short side.
OrderPtr StrategyPortfolio::SellClose(int64_t time_s, const std::string& symbol, double& price, int32_t qty) {
  return FuturesClose(time_s, symbol, price, qty, Side::kLong, false, 0);
}

OrderPtr StrategyPortfolio::BuyClose(int64_t time_s, const std::string& symbol, double& price, int32_t qty) {
  return FuturesClose(time_s, symbol, price, qty, Side::kShort, false, 0);
}

// Closes units of the one long lot opened by open_order_id, even if older lots exist.
OrderPtr StrategyPortfolio::SellCloseLot(int64_t time_s, const std::string& symbol, double& price,
                                         int32_t qty, int32_t open_order_id) {
  return FuturesClose(time_s, symbol, price, qty, Side::kLong, true, open_order_id);
}

OrderPtr StrategyPortfolio::BuyCloseLot(int64_t time_s, const std::string& symbol, double& price, int32_t qty,
                                        int32_t open_order_id) {
  return FuturesClose(time_s, symbol, price, qty, Side::kShort, true, open_order_id);
}

}  // namespace quorvel::strategy
