#pragma once
// Splits tick volume into buyer- and seller-initiated parts, from the feed's
// cumulative counters when they move and from the price against the quote
// and the last move otherwise.

#include <cstdint>
#include <utility>

namespace quorvel::chart {

struct VolumeSplitter {
  bool seeded = false;
  int64_t lastBuyCum = 0;
  int64_t lastSellCum = 0;
  double lastPrice = 0;  // only positive prices are kept
  int direction = 0;     // +1 buying, -1 selling, 0 undecided

  void Reset() { *this = VolumeSplitter(); }
  // (buy, sell)
  std::pair<int64_t, int64_t> Split(int64_t volume, double price, double bidPrice, double askPrice,
                                    int64_t cumBuy, int64_t cumSell);
  std::pair<int64_t, int64_t> Classify(int64_t volume, double price, double bidPrice, double askPrice);
};

}  // namespace quorvel::chart
