#pragma once
// The simulated account of one strategy core: cash, fee schedule, one
// position per symbol with its open lots, every order record, the account
// totals, and the simulated execution of script orders (every order fills at
// once and in full at its price, or is refused).
//
// No lock: each core owns its portfolio and uses it on its strategy thread
// only; windows see posted copies.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "strategy/ledger_records.h"
#include "strategy/market_records.h"

namespace quorvel::strategy {

class IMainWindowPoster;

class StrategyPortfolio {
 public:
  StrategyPortfolio() = default;
  StrategyPortfolio(const StrategyPortfolio& other) = default;
  StrategyPortfolio& operator=(const StrategyPortfolio& other) = default;
  StrategyPortfolio(StrategyPortfolio&& other) noexcept = default;
  StrategyPortfolio& operator=(StrategyPortfolio&& other) noexcept = default;

  // ---- lookups and marks
  // The symbol's position, created on first use; null for a symbol of fewer
  // than two characters, with an error line the first time that symbol is asked.
  PositionPtr GetPosition(const std::string& symbol);
  void SetPositionExchange(const std::string& symbol, const std::string& exchange);
  void EnsurePositions(const std::vector<std::string>& symbols);
  // Recomputes the totals; returns the share of the account in use.
  double RecalcTotals();
  // The same totals, bit for bit, from the positions the last RecalcTotals
  // found in the ledger (held, or with fees, P/L or margin): every other one
  // adds nothing. For the marks between ledger changes, each of which ends in
  // RecalcTotals, so a callback's cost does not grow with the universe.
  double RemarkTotals();
  void MarkToMarket(const T_TickData& tick);
  void UpdateLastPrice(const T_TickData& tick);
  // Both for the tick's position already found (a replay finds each symbol's once a day).
  void MarkToMarket(StkStrategyPosition& pos, const T_TickData& tick);
  void UpdateLastPrice(StkStrategyPosition& pos, const T_TickData& tick);

  void CollectHoldRows(std::vector<Position>& rows) const;
  std::unique_ptr<Position> MakeLongHoldRow(const std::string& symbol);
  std::unique_ptr<Position> MakeShortHoldRow(const std::string& symbol);
  void ListOpenLots(const std::string& symbol, std::vector<OpenHoldInfo>& rows) const;
  PortfolioSummary MakeSummary(int32_t trading_days) const;

  // Day end: makes next-day lots closable, then (after the summary and hold
  // rows went out) starts the next day.
  void ReleaseNextDayLots();
  void StartNextDay();

  // ---- cash
  void init_starting_cash(double value);
  void set_starting_cash(double value);
  void set_available_cash(double value);

  // ---- orders. `time_s` is the strategy clock; `price` may be replaced by
  // the last price and is written back. A refused order returns null.
  OrderPtr OrderShares(int64_t time_s, const std::string& symbol, double& price, int32_t shares);
  OrderPtr OrderLots(int64_t time_s, const std::string& symbol, double& price, int32_t lots);
  OrderPtr OrderValue(int64_t time_s, const std::string& symbol, double& price, double value);
  OrderPtr OrderTargetValue(int64_t time_s, const std::string& symbol, double& price, int32_t value);
  OrderPtr OrderPercent(int64_t time_s, const std::string& symbol, double& price, double fraction);
  OrderPtr BuyOpen(int64_t time_s, const std::string& symbol, double& price, int32_t qty);
  OrderPtr SellOpen(int64_t time_s, const std::string& symbol, double& price, int32_t qty);
  OrderPtr SellClose(int64_t time_s, const std::string& symbol, double& price, int32_t qty);
  OrderPtr BuyClose(int64_t time_s, const std::string& symbol, double& price, int32_t qty);
  OrderPtr SellCloseLot(int64_t time_s, const std::string& symbol, double& price, int32_t qty,
                        int32_t open_order_id);
  OrderPtr BuyCloseLot(int64_t time_s, const std::string& symbol, double& price, int32_t qty,
                       int32_t open_order_id);

  // Where trade lines go (standard output unless set; null: nowhere) and
  // whether they carry colour codes. Standard output gets them only when it
  // is a terminal and NO_COLOR is unset or empty.
  void SetTradeLineStream(std::ostream* out, bool colours = true) {
    trade_lines_ = out;
    trade_line_colours_ = colours;
  }

  // ---- members (the script's Portfolio reads them by these names)
  int32_t strategy_id = 0;
  int32_t last_order_id = 0;
  double open_fee_rate = 0.00025;
  double close_fee_rate = 0.00025;
  double open_fee_per_unit = 0;
  double close_fee_per_unit = 0;
  double min_commission = 5.0;
  double stamp_tax_rate = 0.001;
  double opening_balance = 0;
  bool cash_locked = false;
  double starting_cash = 0;
  double available_cash = 0;
  double total_value = 0;
  double positions_value = 0;
  double open_pnl = 0;
  double close_pnl = 0;
  double base_close_pnl = 0;
  double base_commission = 0;
  double commission = 0;
  double position = 0;  // percent in use; 0 when there is no total value
  double prev_balance = 0;
  double prev_week_balance = 0;
  double prev_month_balance = 0;
  std::map<std::string, PositionPtr> position_map;
  std::vector<PositionPtr> position_list;  // creation order
  std::vector<OrderPtr> orders;
  std::map<int32_t, OrderPtr> order_map;
  std::map<int32_t, std::vector<int32_t>> close_links;
  // Closing order id -> the open time of the oldest lot it took units from,
  // a lot it closed only in part included.
  std::map<int32_t, int64_t> close_open_times;

 private:
  // Indices into position_list of the positions in the ledger, as of the
  // last RecalcTotals over positions_scanned_ of them.
  std::vector<size_t> in_ledger_;
  size_t positions_scanned_ = 0;
  bool ledger_scanned_ = false;
  void AddToTotals(StkStrategyPosition& pos, double& equity_change);
  double FinishTotals(double equity_change);

  enum class Side { kLong, kShort };
  enum class TradeKind {
    kBuy,
    kSell,
    kBuyOpen,
    kSellOpen,
    kSellClose,
    kBuyClose,
    kSellCloseLot,
    kBuyCloseLot
  };

  bool ResolvePrice(StkStrategyPosition& pos, double& price) const;
  OrderPtr NewOrder(int64_t time_s, const StkStrategyPosition& pos, bool stock_style, bool buy, int32_t qty,
                    double price);
  OrderPtr StockBuy(int64_t time_s, StkStrategyPosition& pos, double price, int32_t qty);
  OrderPtr StockSell(int64_t time_s, StkStrategyPosition& pos, double price, int32_t qty);
  OrderPtr ValueOrder(int64_t time_s, const std::string& symbol, double& price, double value,
                      double lots_wanted, bool retry_one_lot_less);
  OrderPtr StockOrder(int64_t time_s, StkStrategyPosition& pos, double price, bool buy, int64_t qty);
  // Refuses, with a log line, a quantity or value the ledger's fields cannot hold.
  bool OrderSizeFits(const StkStrategyPosition& pos, int64_t qty, double price, bool opens, Side side) const;
  OrderPtr FuturesOpen(int64_t time_s, const std::string& symbol, double& price, int32_t qty, Side side);
  OrderPtr FuturesClose(int64_t time_s, const std::string& symbol, double& price, int32_t qty, Side side,
                        bool by_lot, int32_t open_order_id);
  bool CanAfford(const StkStrategyPosition& pos, Side side, int32_t qty, double price, double* margin,
                 double* fee) const;
  void AddOpenLot(StkStrategyPosition& pos, const OrderPtr& order, Side side);
  // `futures`: the futures-style closes, which pay no stamp tax and whose
  // commission follows the multiplier; stock sells keep the stock rule.
  bool CloseLotsFifo(StkStrategyPosition& pos, const OrderPtr& order, Side side, bool futures);
  bool CloseOneLot(StkStrategyPosition& pos, const OrderPtr& order, Side side, int32_t open_order_id);
  void CloseUnits(StkStrategyPosition& pos, const OrderPtr& order, Side side, size_t lot_idx, int32_t units,
                  int32_t close_qty, bool futures);
  double CloseFee(const StkStrategyPosition& pos, int32_t qty, double price, bool futures) const;
  void ChargeCloseCommission(StkStrategyPosition& pos, const OrderPtr& order, Side side, bool futures);
  void MakePairRecord(StkStrategyPosition& pos, const OrderPtr& lot, const OrderPtr& order, Side side,
                      int32_t close_qty, bool futures);
  void FileOrder(StkStrategyPosition& pos, const OrderPtr& order);
  void WriteTradeLine(const Py_StrategyOrder& order, TradeKind kind, int32_t qty,
                      int32_t open_order_id = 0) const;
  Position MakeHoldRow(const StkStrategyPosition& pos, Side side) const;

  std::set<std::string> refused_symbols_;  // already reported by GetPosition
  std::ostream* trade_lines_ = StandardOutput();
  bool trade_line_colours_ = StandardOutputTakesColours();

 public:
  static std::ostream* StandardOutput();
  static bool StandardOutputTakesColours();
};

// One side of a position as a hold row; `position` in percent of `total_value`.
Position MakeSideRow(const StkStrategyPosition& pos, bool long_side, double total_value);

// Fills an order record's trade price, traded quantity and status.
void FillOrderRecord(Py_StrategyOrder& order);

// Posts the summary (WM_USER+107) and one hold row per side held
// (WM_USER+105); nothing without a window.
void PostPortfolioSummary(const StrategyPortfolio& portfolio, IMainWindowPoster* window, int32_t trading_days,
                          const std::string& trade_day = {});
void PostPortfolioHolds(const StrategyPortfolio& portfolio, IMainWindowPoster* window);

// "YYYY-MM-DD HH:MM:SS" as seconds of that calendar time taken as UTC; 0
// for an empty, "--" or malformed text.
int64_t ParseDateTimeText(const std::string& text);

}  // namespace quorvel::strategy
