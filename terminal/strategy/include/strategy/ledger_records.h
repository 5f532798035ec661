#pragma once
// Records of the simulated ledger: order records (an opening record is also
// the lot it opened), positions with a long and a short side, pair records
// of finished lots, hold rows and the account summary posted to the windows.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "net/order_records.h"
#include "net/service_records.h"  // OpenHoldInfo

namespace quorvel::strategy {

// The order and pair records are shared with the service clients, which
// fill them from replies and pushes.
using ::Py_StrategyOrder;
using ::StrategyOpenCloseOrder;
using OrderPtr = std::shared_ptr<Py_StrategyOrder>;
using PairPtr = std::shared_ptr<StrategyOpenCloseOrder>;

using ::OpenHoldInfo;

// One side of a position as a hold row (and the script's Position).
struct Position {
  std::string symbol;
  std::string name;
  int32_t multiplier = 0;
  int32_t total_qty = 0;
  double avg_price = 0;
  double market_value = 0;  // the side's margin
  int32_t sellable_qty = 0;
  double close_pnl = 0;
  double commission = 0;
  double net_pnl = 0;
  double open_pnl = 0;
  double last_price = 0;
  double position = 0;  // percent of total value; 0 when there is no total value
  int32_t side = 0;     // 0 long, 1 short
  int32_t trade_count = 0;
  double max_profit = 0;
  double max_loss = 0;
  double win_rate = 0;
  double profit_loss_rate = 0;
  double avg_profit = 0;
  double avg_loss = 0;
};

struct PortfolioSummary {
  double total_value = 0;
  double available_cash = 0;
  double position = 0;  // percent
  double net_pnl = 0;
  double commission = 0;
  double return_pct = 0;
  int32_t trading_days = 0;
  std::string trade_day;  // YYYYMMDD of a day-end summary; empty otherwise
};

// The simulated holding of one symbol.
struct StkStrategyPosition {
  explicit StkStrategyPosition(std::string symbol_in)
      : symbol(std::move(symbol_in)), code(symbol.size() >= 2 ? symbol.substr(2) : std::string()) {}

  std::string exchange;
  std::string symbol;
  std::string code;  // symbol without its two-letter market prefix
  std::string name;
  bool t_plus_one = true;  // today's quantity closable only after the day-end release
  int32_t multiplier = 100;
  double long_margin_ratio = 1.0;  // 0 is taken as 1
  double short_margin_ratio = 1.0;
  int64_t last_time = 0;  // ms
  double last_price = 0;

  int32_t long_qty = 0;
  double long_margin = 0;
  double long_avg_price = 0;
  int32_t long_sellable = 0;
  double long_commission = 0;
  double long_close_pnl = 0;
  double long_open_pnl = 0;
  double long_max_pnl = 0;
  double long_min_pnl = 0;
  int32_t long_open_count = 0;

  int32_t short_qty = 0;
  double short_margin = 0;
  double short_avg_price = 0;
  int32_t short_sellable = 0;
  double short_commission = 0;
  double short_close_pnl = 0;
  double short_open_pnl = 0;
  double short_max_pnl = 0;
  double short_min_pnl = 0;
  int32_t short_open_count = 0;

  int32_t win_count = 0;
  int32_t loss_count = 0;
  double win_total = 0;
  double loss_total = 0;

  std::vector<OrderPtr> long_lots;  // open, oldest first
  std::vector<OrderPtr> short_lots;
  // Prices at which every open lot of a side had its excursions marked, lowest
  // and highest since a lot was last added: a lot's excursion moves with the
  // price in one direction, so a price inside the band moves none of them.
  struct MarkedBand {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    int32_t multiplier = 0;  // the multiplier the marks used
    bool Holds(double price, int32_t at_multiplier) const {
      return price >= low && price <= high && multiplier == at_multiplier;
    }
  };
  MarkedBand long_marked;  // reset with every lot added to long_lots
  MarkedBand short_marked;
  std::vector<OrderPtr> closed_long_lots;
  std::vector<OrderPtr> closed_short_lots;
  std::vector<OrderPtr> today_lots;
  std::vector<OrderPtr> today_close_orders;
  std::vector<PairPtr> today_pairs;
  std::vector<PairPtr> last_close_pairs;
  std::vector<PairPtr> closed_pairs;  // every finished pair: made here or loaded from the account
  std::vector<int32_t> order_ids;
};
using PositionPtr = std::shared_ptr<StkStrategyPosition>;

// A margin ratio that is not above 0 holds the full value.
inline double EffectiveMarginRatio(double ratio) {
  return ratio > 0 ? ratio : 1.0;
}

}  // namespace quorvel::strategy
