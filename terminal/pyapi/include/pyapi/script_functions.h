#pragma once
// The bodies of the script functions, as plain C++ over the engine records,
// the strategy context and the reference data (CurrentReferenceData()). The
// Python binding only converts arguments and results. Refusals are logged
// with the engine's texts and give empty or default values.

#include <cstdint>
#include <string>
#include <vector>

#include "net/reference_data.h"
#include "strategy/ledger_records.h"
#include "strategy/market_records.h"
#include "strategy/symbol_data.h"

namespace quorvel::pyapi {

using strategy::OrderPtr;

// ---- process-wide settings, reset by every strategy load
inline constexpr int32_t kPositionModeFifo = 0;
inline constexpr int32_t kPositionModeLot = 1;
int32_t OrderTimeoutSeconds();
void set_order_timeout_seconds(int32_t seconds);
int32_t get_position_mode();
void set_position_mode(int32_t mode);
void ResetRunSettings();
// A strategy the services run sends its orders to the trading centre through
// the context's order client instead of booking them on the simulated
// portfolio (the strategy runner sets it once; a load does not reset it).
void SetOrdersToTradingCentre(bool on);

// ---- reference data and universe
void set_starting_cash(double cash);
void set_available_cash(double cash);
void set_benchmark(const std::string& symbol);
std::string get_benchmark();
stStocks get_stockinfo(const std::string& symbol);
stInstrumentData get_instrument(const std::string& symbol);
// Trims, drops empties, sorts and de-duplicates; fills the positions and posts WM_USER+103.
void set_universe(const std::vector<std::string>& symbols);
std::vector<std::string> get_universe();
std::vector<std::string> get_default_universe();
std::vector<std::string> get_zov_stocks();
std::vector<std::string> get_hs300_stocks();
std::vector<HotspotStockData> get_hotspot_stocks();
std::vector<std::string> get_hotspot_stocks_id();
std::vector<std::string> get_main_instrument(const std::vector<std::string>& products);
std::vector<std::string> get_main_instrument_2nd(const std::vector<std::string>& products);
std::vector<std::string> get_all_main_instrument();
std::vector<std::string> get_all_main_instrument_2nd();
std::vector<std::string> get_market_symbols_list(int32_t market);

// ---- history bars
// The last `count` bars (finished, then the one being built) of the running
// cache; only the bars that exist, so fewer early in a run; none for count <= 0.
std::vector<stKLineData> HistoryBars(const std::string& symbol, int32_t count, const std::string& period);
// The same into `out`, whose storage is reused.
void HistoryBars(const std::string& symbol, int32_t count, const std::string& period,
                 std::vector<stKLineData>& out);
stKLineData last_k_line_data(const std::string& symbol, const std::string& period);

// ---- stock selection: sorted by score, marked from the reference data, posted as WM_USER+109
strategy::ZndpStockList save_zndp_stocks(std::vector<strategy::stZndpStockData> rows);

// ---- orders on the simulated portfolio, stamped with the strategy clock; null when refused.
// Quantities arrive in 64 bits; one beyond what the ledger holds, a price or
// value that is not a finite number, a symbol neither the reference data nor
// the run's ticks know, and a price the market has not reached today (a buy
// below the day's low so far, a sell above its high) are refused with a log
// line naming the argument.
OrderPtr order_shares(const std::string& symbol, double price, int64_t shares);
OrderPtr order_lots(const std::string& symbol, double price, int64_t lots);
OrderPtr order_value(const std::string& symbol, double price, double value);
OrderPtr order_target_value(const std::string& symbol, int64_t value, double price);
OrderPtr order_percent(const std::string& symbol, double price, double fraction);
OrderPtr buy_open(const std::string& symbol, double price, int64_t qty);
OrderPtr sell_open(const std::string& symbol, double price, int64_t qty);
OrderPtr sell_close(const std::string& symbol, double price, int64_t qty);
OrderPtr buy_close(const std::string& symbol, double price, int64_t qty);
OrderPtr close_order(int64_t open_order_id, double price, int64_t qty);
std::vector<OpenHoldInfo> get_open_orders(const std::string& symbol);

}  // namespace quorvel::pyapi
