#pragma once
// The quote record of the market information panels, built from a tick and
// the stock's reference figures.

#include <array>
#include <cstdint>
#include <string_view>

#include "net/market_records.h"
#include "net/reference_data.h"

namespace quorvel::mainframe {

// The leading part of a snapshot, kept per symbol between ticks
// (`handicapQuotes`): from the last price through the turnover, and the
// quote's own time, so that a snapshot kept past the close says when it was.
struct HandicapQuote {
  double lastPrice = 0;
  double preClose = 0;
  double high = 0;
  double low = 0;
  double open = 0;
  double avgPrice = 0;
  std::array<double, 5> askPrice{};
  std::array<int64_t, 5> askVolume{};
  std::array<double, 5> bidPrice{};
  std::array<int64_t, 5> bidVolume{};
  int64_t volume = 0;
  double turnover = 0;
  int64_t time = 0;  // the quote's second on the exchange's wall clock, counted as UTC; 0: unknown
};

struct MarketQuoteSnapshot : HandicapQuote {
  int64_t openInterest = 0;
  double turnoverRate = 0;  // percent
  double ratio = 0;
  int64_t outerVolume = 0;
  int64_t innerVolume = 0;
  double limitUp = 0;  // 0: the market has no price limit
  double limitDown = 0;
  double netAssetsPerShare = 0;
  double roe = 0;  // percent
  double eps = 0;
  double pe = 0;
  int64_t totalShares = 0;
  int64_t floatShares = 0;
  double totalMarketValue = 0;
  double floatMarketValue = 0;
};

inline HandicapQuote LeadingPart(const MarketQuoteSnapshot& snapshot) {
  return snapshot;
}
// A fresh snapshot (zero after the leading part) from a kept quote.
inline MarketQuoteSnapshot FromLeadingPart(const HandicapQuote& quote) {
  MarketQuoteSnapshot snapshot;
  static_cast<HandicapQuote&>(snapshot) = quote;
  return snapshot;
}

// Daily price-limit fraction of a symbol: 0.2 for ChiNext ("sz30…") and the
// STAR market ("sh688…"), 0.1 for other Shanghai and Shenzhen stocks, 0 for
// markets without limits.
double PriceLimitFraction(std::string_view symbol);

// Sets limitUp/limitDown from preClose for markets with limits (to the cent).
void ApplyPriceLimits(std::string_view symbol, MarketQuoteSnapshot& snapshot);

MarketQuoteSnapshot SnapshotFromTick(const T_TickData& tick);

// Derived figures from the stock's reference record.
void ComputeQuoteRowMetrics(const stStocks& stock, std::string_view symbol, MarketQuoteSnapshot& snapshot);

}  // namespace quorvel::mainframe
