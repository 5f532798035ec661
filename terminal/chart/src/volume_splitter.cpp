/*
 * Divides each tick's volume into a buy and a sell part. Split goes by the growth of the
 * cumulative buy and sell counts and leaves what they don't explain to Classify, which judges by
 * price. Both keep state from tick to tick, so ticks must arrive in order.
 */
#include "chart/volume_splitter.h"

#include <algorithm>

namespace quorvel::chart {

// Quotes decide first, then the move from the last price, then the last known direction.
std::pair<int64_t, int64_t> VolumeSplitter::Classify(int64_t volume, double price, double bidPrice,
                                                     double askPrice) {
  constexpr double e = 1e-8;
  if (volume <= 0) return {0, 0};
  if (askPrice > 0 && askPrice <= price + e) {
    direction = 1;
    return {volume, 0};
  }
  if (bidPrice > 0 && price <= bidPrice + e) {
    direction = -1;
    return {0, volume};
  }
  if (lastPrice > 0 && price > lastPrice + e) {
    direction = 1;
    return {volume, 0};
  }
  if (lastPrice > 0 && price + e < lastPrice) {
    direction = -1;
    return {0, volume};
  }
  if (direction > 0) return {volume, 0};
  if (direction < 0) return {0, volume};
  // With no hint at all the odd lot goes to the buy side: 7 becomes 4 and 3.
  return {volume - volume / 2, volume / 2};
}

std::pair<int64_t, int64_t> VolumeSplitter::Split(int64_t volume, double price, double bidPrice,
                                                  double askPrice, int64_t cumBuy, int64_t cumSell) {
  cumBuy = std::max<int64_t>(cumBuy, 0);
  cumSell = std::max<int64_t>(cumSell, 0);
  const int64_t v = std::max<int64_t>(volume, 0);
  std::pair<int64_t, int64_t> result{0, 0};
  // A count that falls starts a new baseline instead of giving a negative difference.
  if (seeded && cumBuy >= lastBuyCum && cumSell >= lastSellCum) {
    const int64_t dB = cumBuy - lastBuyCum;
    const int64_t dS = cumSell - lastSellCum;
    lastBuyCum = cumBuy;
    lastSellCum = cumSell;
    if (volume > 0) {
      const int64_t s = dB + dS;
      if (s < 1) {
        result = Classify(v, price, bidPrice, askPrice);
      } else if (s == v) {
        result = {dB, dS};
      } else if (s < v) {
        // Volume 10 with growth 3 and 4 leaves 3 to classify.
        auto rest = Classify(v - s, price, bidPrice, askPrice);
        result = {dB + rest.first, dS + rest.second};
      } else {
        // Growth above the volume is scaled down: volume 10 with 12 and 6 gives 6 and 4.
        auto buy =
            static_cast<int64_t>(static_cast<double>(v) * static_cast<double>(dB) / static_cast<double>(s));
        buy = std::clamp<int64_t>(buy, 0, v);
        result = {buy, v - buy};
      }
      if (result.second < result.first)
        direction = 1;
      else if (result.first < result.second)
        direction = -1;
    }
  } else {
    lastBuyCum = cumBuy;
    lastSellCum = cumSell;
    seeded = true;
    if (volume > 0) result = Classify(v, price, bidPrice, askPrice);
  }
  // Set last, since Classify compares with the previous tick's price.
  if (price > 0) lastPrice = price;
  return result;
}

}  // namespace quorvel::chart
