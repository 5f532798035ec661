/*
 * Books freezes and fills for one strategy directly into the StrategyRecords it was given, which
 * must outlive this object. An opening fill pays margin and commission, then updates the position
 * and the order's lot; a closing fill consumes lots, and these decide the profit and the margin
 * returned. Positions are the totals per symbol and side, lots the detail beneath them, and both
 * must change together. Freeze, Unfreeze and Fill end in Settle, which derives equity and profit
 * from the balances. All stamps use the one time passed to the constructor, so an object is meant
 * for a single moment's bookings.
 */
#include "sandbox/services/trading_center/strategy_account.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "sandbox/market/trading_sessions.h"
#include "zov/time_text.h"

namespace sandbox {
namespace {
constexpr int kBuy = 66;
constexpr int kOpen = 79;
constexpr int kClose = 67;

// Money rounded to the cent, so repeated bookings do not drift.
double Cents(double amount) {
  return std::round(amount * 100.0) / 100.0;
}
}  // namespace

StrategyAccount::StrategyAccount(StrategyRecords& records, int strategy_id, double init_cash, int64_t now_s)
    : records_(records), strategy_id_(strategy_id), now_s_(now_s) {
  // `init_cash` counts only for a strategy with no balance yet; an existing balance keeps its own
  // starting cash. After this the optional is filled, which the other methods rely on when they
  // dereference it.
  if (!records_.balance) {
    datacenter::StrategyBalance fresh;
    fresh.set_strategy_id(strategy_id);
    fresh.set_init_cash(init_cash);
    fresh.set_balance(init_cash);
    fresh.set_equity(init_cash);
    fresh.set_modify_time(now_s);
    records_.balance = fresh;
  }
}

// Price 3500, 2 lots, multiplier 10, margin rate 0.1 and commission rate 0.0001 give a value of
// 70000 and a cost of 7000 + 7 = 7007.00.
double StrategyAccount::OpenCost(double price, int qty, const ContractTerms& terms) {
  const double value = price * qty * terms.multiplier;
  return Cents(value * terms.margin_rate + value * terms.commission_rate);
}

bool StrategyAccount::Freeze(double amount) {
  auto& b = *records_.balance;
  // The small tolerance lets an order costing exactly the whole balance pass despite
  // floating-point error. On false nothing has changed.
  if (amount > b.balance() + 1e-9) return false;
  b.set_balance(Cents(b.balance() - amount));
  b.set_frozen(Cents(b.frozen() + amount));
  Settle();
  return true;
}

void StrategyAccount::Unfreeze(double amount) {
  auto& b = *records_.balance;
  // Capped so that returning more than is frozen cannot create cash.
  amount = std::min(amount, b.frozen());
  b.set_balance(Cents(b.balance() + amount));
  b.set_frozen(Cents(b.frozen() - amount));
  Settle();
}

// The pointer leads into the positions vector, so adding or erasing a position makes it invalid.
datacenter::StrategyPosition* StrategyAccount::FindPosition(const std::string& symbol, int side) {
  for (auto& position : records_.positions) {
    if (position.symbol() == symbol && position.buysell() == side) return &position;
  }
  return nullptr;
}

int StrategyAccount::Closable(const std::string& symbol, int side) const {
  for (const auto& position : records_.positions) {
    if (position.symbol() == symbol && position.buysell() == side) {
      return std::max(0, position.volume() - position.freeze_volume());
    }
  }
  return 0;
}

// Does not compare `qty` with Closable, and does nothing when there is no such position.
void StrategyAccount::FreezeVolume(const std::string& symbol, int side, int qty) {
  if (auto* position = FindPosition(symbol, side))
    position->set_freeze_volume(position->freeze_volume() + qty);
}

// An opening fill is paid from cash, not from the frozen amount: what a resting order froze comes
// back only through Unfreeze. `close_order_id` and `frozen_qty` matter to closing fills alone.
void StrategyAccount::Fill(const datacenter::StrategyOrder& order, int qty, double price,
                           const ContractTerms& terms, int close_order_id, int frozen_qty) {
  if (qty <= 0) return;
  if (order.openclose() == kOpen) {
    OpenFill(order, qty, price, terms);
  } else {
    CloseFill(order, qty, price, terms, close_order_id, frozen_qty);
  }
  Settle();
}

void StrategyAccount::OpenFill(const datacenter::StrategyOrder& order, int qty, double price,
                               const ContractTerms& terms) {
  auto& b = *records_.balance;
  const double value = price * qty * terms.multiplier;
  const double margin = Cents(value * terms.margin_rate);
  const double commission = Cents(value * terms.commission_rate);
  // Margin only changes pocket, so equity falls by the commission alone. With a value of 70000 at
  // rates 0.1 and 0.0001, cash drops 7007, margin rises 7000 and equity drops 7.
  b.set_balance(Cents(b.balance() - margin - commission));
  b.set_margin(Cents(b.margin() + margin));
  b.set_commission(Cents(b.commission() + commission));
  BookDailyPl(0, 0, commission);

  auto* position = FindPosition(order.symbol(), order.buysell());
  if (position == nullptr) {
    records_.positions.emplace_back();
    position = &records_.positions.back();
    position->set_position_id(static_cast<int>(records_.positions.size()));
    position->set_symbol(order.symbol());
    position->set_buysell(order.buysell());
  }
  const int volume = position->volume() + qty;
  // Average weighted by volume, computed while the position still has its old volume: 2 at 3500
  // plus 1 at 3530 gives 10530 / 3 = 3510. For a new position the old volume is 0 and the result
  // is `price`.
  position->set_avg_price((position->avg_price() * position->volume() + price * qty) / volume);
  position->set_volume(volume);
  position->set_multiplier(terms.multiplier);
  position->set_used_margin(Cents(position->used_margin() + margin));

  // A partly filled order adds to its own lot.
  for (auto& hold : records_.holds) {
    // A lot that has been closed in full is marked kClose and no longer matches, so a later fill
    // of the same order starts a new lot.
    if (hold.order_id() == order.order_id() && hold.symbol() == order.symbol() && hold.openclose() == kOpen) {
      // Closing never lowers open_volume; it raises close_volume instead. What remains of a lot is
      // the difference of the two.
      const int opened = hold.open_volume() + qty;
      hold.set_open_price((hold.open_price() * hold.open_volume() + price * qty) / opened);
      hold.set_open_volume(opened);
      hold.set_commission(Cents(hold.commission() + commission));
      hold.set_modify_time(now_s_);
      return;
    }
  }
  datacenter::StrategyHold hold;
  hold.set_order_id(order.order_id());
  hold.set_symbol(order.symbol());
  hold.set_buysell(order.buysell());
  hold.set_openclose(kOpen);
  hold.set_multiplier(terms.multiplier);
  hold.set_open_time(now_s_);
  hold.set_open_volume(qty);
  hold.set_open_price(price);
  hold.set_commission(commission);
  hold.set_modify_time(now_s_);
  records_.holds.push_back(hold);
}

void StrategyAccount::CloseFill(const datacenter::StrategyOrder& order, int qty, double price,
                                const ContractTerms& terms, int close_order_id, int frozen_qty) {
  const int side = order.buysell() == kBuy ? 83 : kBuy;  // a buy closes the short side
  // Turns the price difference round for shorts, which gain when the price falls: opened at 3500
  // and closed at 3480 with 2 lots and multiplier 10, -20 x 2 x 10 x -1 = 400.
  const double sign = side == kBuy ? 1.0 : -1.0;
  // Pointers into records_.holds, so that the bookings below reach the records themselves. No lot
  // may be added or removed while they are in use.
  std::vector<datacenter::StrategyHold*> lots;
  for (auto& hold : records_.holds) {
    if (hold.symbol() == order.symbol() && hold.buysell() == side && hold.openclose() == kOpen &&
        hold.open_volume() > hold.close_volume()) {
      lots.push_back(&hold);
    }
  }
  // With lots 1, 2 and 3 opened in that order and close_order_id 3, the sequence is 3, 1, 2. An id
  // that matches no lot leaves plain oldest first, and lots with equal times keep their order in
  // the records.
  std::stable_sort(lots.begin(), lots.end(), [&](const auto* a, const auto* b) {
    const bool a_named = a->order_id() == close_order_id;
    const bool b_named = b->order_id() == close_order_id;
    if (a_named != b_named) return a_named;
    return a->open_time() < b->open_time();
  });
  int left = qty;
  double profit = 0;
  double released = 0;
  for (auto* lot : lots) {
    if (left == 0) break;
    const int take = std::min(left, lot->open_volume() - lot->close_volume());
    const double lot_profit = (price - lot->open_price()) * take * lot->multiplier() * sign;
    // Margin is returned at the lot's opening price, since that is what OpenFill took; the closing
    // price affects only profit and commission.
    released += lot->open_price() * take * lot->multiplier() * terms.margin_rate;
    profit += lot_profit;
    lot->set_close_volume(lot->close_volume() + take);
    // Price and time show the latest close only, while profit adds up over partial closes.
    lot->set_close_price(price);
    lot->set_close_time(now_s_);
    lot->set_profit(Cents(lot->profit() + lot_profit));
    lot->set_modify_time(now_s_);
    // A partly closed lot stays kOpen and can be taken again by the next close.
    if (lot->close_volume() >= lot->open_volume()) lot->set_openclose(kClose);
    left -= take;
  }
  released = Cents(released);
  profit = Cents(profit);
  const double commission = Cents(price * qty * terms.multiplier * terms.commission_rate);

  auto& b = *records_.balance;
  // Sums of rounded amounts can differ by a cent from what was booked; the cap keeps margin from
  // going below zero.
  released = std::min(released, b.margin());
  // Two long lots with multiplier 10, opened at 3500 and closed at 3520 at rates 0.1 and 0.0001:
  // 7000 margin + 400 profit - 7.04 commission puts 7392.96 into cash.
  b.set_balance(Cents(b.balance() + released + profit - commission));
  b.set_margin(Cents(b.margin() - released));
  b.set_close_pl(Cents(b.close_pl() + profit));
  b.set_commission(Cents(b.commission() + commission));
  // Profit goes to the side that was closed, not to the direction of the order: a sell that closes
  // a long counts as long profit.
  BookDailyPl(side == kBuy ? profit : 0, side == kBuy ? 0 : profit, commission);

  if (auto* position = FindPosition(order.symbol(), side)) {
    position->set_volume(std::max(0, position->volume() - qty));
    // Only the part this order had frozen is released; volume held by other closing orders stays
    // frozen.
    position->set_freeze_volume(std::max(0, position->freeze_volume() - frozen_qty));
    position->set_used_margin(std::max(0.0, Cents(position->used_margin() - released)));
    if (position->volume() == 0) {
      // erase needs an iterator, so the pointer is turned into an index first. `position` must not
      // be used afterwards.
      records_.positions.erase(records_.positions.begin() + (position - records_.positions.data()));
    }
  }
}

void StrategyAccount::BookDailyPl(double long_pl, double short_pl, double commission) {
  constexpr int64_t kExchangeOffsetS = zov::kExchangeUtcOffsetSeconds;
  // Shifting to exchange time before dividing makes the day change at the exchange's midnight, not
  // at UTC midnight. The result is a YYYYMMDD integer: 20240305 is split into 2024, 3 and 5 and
  // keyed as "2024-03-05".
  const int ymd = CivilFromDays((now_s_ + kExchangeOffsetS) / 86400);
  const std::string day = fmt::format("{:04d}-{:02d}-{:02d}", ymd / 10000, ymd / 100 % 100, ymd % 100);
  auto it = std::find_if(records_.daily_pl.begin(), records_.daily_pl.end(),
                         [&day](const auto& entry) { return entry.trade_day() == day; });
  if (it == records_.daily_pl.end()) {
    records_.daily_pl.emplace_back();
    // Fetched anew because emplace_back may move the vector's storage and invalidate the old
    // iterator.
    it = records_.daily_pl.end() - 1;
    it->set_trade_day(day);
    it->set_strategy_id(strategy_id_);
  }
  it->set_long_pl(Cents(it->long_pl() + long_pl));
  it->set_short_pl(Cents(it->short_pl() + short_pl));
  it->set_commission(Cents(it->commission() + commission));
}

// Equity holds no unrealised gain: open positions count at the margin booked for them, so a price
// move shows up only once a close books it.
void StrategyAccount::Settle() {
  auto& b = *records_.balance;
  b.set_equity(Cents(b.balance() + b.margin() + b.frozen()));
  b.set_profit(Cents(b.equity() - b.init_cash()));
  b.set_modify_time(now_s_);
}

}  // namespace sandbox
