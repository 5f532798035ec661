/*
 * Turns a raw tick into the quote snapshot the panels show. SnapshotFromTick copies prices,
 * volumes and order book levels and adds the daily price limits; ComputeQuoteRowMetrics then adds
 * what needs the stock's reference data, such as market value and turnover rate. It must run
 * second, as it reads the snapshot's last price and volume.
 */
#include "mainframe/ticks/quote_snapshot.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quorvel::mainframe {

// Returns 0 when no limit applies: another prefix, or not exactly six digits after it. For example
// sz300001 and sh688001 give 0.2, and sh600000 gives 0.1.
double PriceLimitFraction(std::string_view symbol) {
  const bool shanghai = symbol.starts_with("sh");
  const bool shenzhen = symbol.starts_with("sz");
  if (!shanghai && !shenzhen) return 0;
  if (symbol.size() != 8) return 0;
  if (!std::all_of(symbol.begin() + 2, symbol.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return 0;
  if (shenzhen && symbol.substr(2, 2) == "30") return 0.2;
  if (shanghai && symbol.substr(2, 3) == "688") return 0.2;
  return 0.1;
}

void ApplyPriceLimits(std::string_view symbol, MarketQuoteSnapshot& snapshot) {
  const double fraction = PriceLimitFraction(symbol);
  if (fraction <= 0 || snapshot.preClose <= 0) {
    snapshot.limitUp = 0;
    snapshot.limitDown = 0;
    return;
  }
  // Rounded to the cent: a previous close of 12.34 at 0.1 gives 13.574, so 13.57 up, and 11.106,
  // so 11.11 down.
  snapshot.limitUp = std::round(snapshot.preClose * (1 + fraction) * 100) / 100;
  snapshot.limitDown = std::round(snapshot.preClose * (1 - fraction) * 100) / 100;
}

MarketQuoteSnapshot SnapshotFromTick(const T_TickData& tick) {
  MarketQuoteSnapshot s;
  s.lastPrice = tick.price;
  s.preClose = tick.pre_close;
  s.high = tick.high;
  s.low = tick.low;
  s.open = tick.open;
  s.avgPrice = tick.avg_price;
  // The tick's level counts are held to 0 to 5, so a bad count cannot run the loops past the fifth
  // level.
  const int asks = std::clamp(tick.ask_levels, 0, 5);
  const int bids = std::clamp(tick.bid_levels, 0, 5);
  for (int level = 0; level < asks; ++level) {
    s.askPrice[level] = tick.ask_price[level];
    s.askVolume[level] = tick.ask_volume[level];
  }
  for (int level = 0; level < bids; ++level) {
    s.bidPrice[level] = tick.bid_price[level];
    s.bidVolume[level] = tick.bid_volume[level];
  }
  s.volume = tick.volume;
  s.turnover = tick.turnover;
  s.time = tick.timestamp > 0 ? tick.timestamp / 1000 : 0;
  s.openInterest = tick.position;
  s.outerVolume = tick.outer_volume;
  s.innerVolume = tick.inner_volume;
  ApplyPriceLimits(tick.symbol, s);
  return s;
}

void ComputeQuoteRowMetrics(const stStocks& stock, std::string_view symbol, MarketQuoteSnapshot& s) {
  s.netAssetsPerShare = stock.s_fa_bps;
  s.roe = stock.equity_roe;
  s.eps = stock.s_fa_eps_basic;
  s.totalShares = static_cast<int64_t>(stock.total_share);
  s.floatShares = static_cast<int64_t>(stock.float_share);
  if (s.lastPrice > 0) {
    if (s.totalShares > 0) s.totalMarketValue = static_cast<double>(s.totalShares) * s.lastPrice;
    if (s.floatShares > 0) s.floatMarketValue = static_cast<double>(s.floatShares) * s.lastPrice;
    // Zero or negative earnings leave pe unset.
    if (s.eps > 1e-8) s.pe = s.lastPrice / s.eps;
  }
  ApplyPriceLimits(symbol, s);
  // Volume counts lots of 100 shares.
  if (s.floatShares > 0 && s.volume >= 0) {
    // The second 100 makes it a percentage: 50,000 lots are 5,000,000 shares, which is 0.5 of
    // 1,000,000,000 floating shares.
    s.turnoverRate = static_cast<double>(s.volume) * 100 / static_cast<double>(s.floatShares) * 100;
  }
}

}  // namespace quorvel::mainframe
