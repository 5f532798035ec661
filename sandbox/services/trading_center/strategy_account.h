#pragma once
// The books of one strategy account on the trading centre: cash, margin,
// frozen funds, positions per instrument and side, and the lots (holds) each
// opening order made. Works on the strategy's records in the shared state, so
// the data centre reads back what the trading centre booked.
//
// Money model: an opening fill moves price x qty x multiplier x margin rate
// from cash to margin; a closing fill returns the lots' margin plus their
// profit. Commission comes out of cash on every fill. A resting opening order
// freezes its estimated cost; a resting closing order freezes position volume.
// Equity = cash + margin + frozen.

#include <cstdint>
#include <string>

#include "sandbox/core/sandbox_state.h"

namespace sandbox {

struct ContractTerms {
  int multiplier = 1;
  double margin_rate = 1.0;  // share of the traded value held as margin
  double commission_rate = 0.0003;
};

class StrategyAccount {
 public:
  // Opens the books of `records`; a strategy without a balance yet starts with `init_cash`.
  StrategyAccount(StrategyRecords& records, int strategy_id, double init_cash, int64_t now_s);

  const datacenter::StrategyBalance& balance() const { return *records_.balance; }

  // Funds an opening order of `qty` at `price` takes (margin and commission).
  static double OpenCost(double price, int qty, const ContractTerms& terms);
  bool Freeze(double amount);  // false when the cash does not cover it
  void Unfreeze(double amount);

  // Volume of the position on `side` (66 long, 83 short) that no closing order holds yet.
  int Closable(const std::string& symbol, int side) const;
  void FreezeVolume(const std::string& symbol, int side, int qty);

  // Books a fill of `qty` at `price`. A closing fill takes the lot opened by
  // `close_order_id` first, then the oldest lots; `frozen_qty` of it was held
  // by the order and is released.
  void Fill(const datacenter::StrategyOrder& order, int qty, double price, const ContractTerms& terms,
            int close_order_id, int frozen_qty);

  // Keeps equity and profit in step with cash, margin and frozen.
  void Settle();

 private:
  datacenter::StrategyPosition* FindPosition(const std::string& symbol, int side);
  // Adds to the strategy's daily P/L of the exchange day of `now_s_`.
  void BookDailyPl(double long_pl, double short_pl, double commission);
  void OpenFill(const datacenter::StrategyOrder& order, int qty, double price, const ContractTerms& terms);
  void CloseFill(const datacenter::StrategyOrder& order, int qty, double price, const ContractTerms& terms,
                 int close_order_id, int frozen_qty);

  StrategyRecords& records_;
  int strategy_id_;
  int64_t now_s_;
};

}  // namespace sandbox
