#include "strategy/market_records.h"

#include <algorithm>
#include <cmath>

namespace quorvel::strategy {

void ClassifyLiveTick(const T_TickData& previous, T_TickData& tick) {
  tick.type = 0;
  tick.volume_delta = 0;
  tick.position_delta = 0;
  if (tick.volume <= 0) return;
  tick.volume_delta = tick.volume - previous.volume;
  tick.position_delta = tick.position - previous.position;

  // Differences in single precision, as the prices are kept.
  constexpr float kEps = 1e-6f;
  const float change = tick.price - previous.price;
  enum Move { kUp, kDown, kNone } move = kNone;
  if (change > kEps) {
    move = kUp;
  } else if (change < -kEps) {
    move = kDown;
  } else if (std::fabs(tick.price - tick.ask_price[0]) < kEps) {
    move = kUp;  // traded at the ask
  } else if (std::fabs(tick.price - tick.bid_price[0]) < kEps) {
    move = kDown;  // traded at the bid
  }
  static constexpr int32_t kTypes[3][3] = {
      {1, 3, 5},  // open interest rose
      {4, 2, 6},  // fell
      {7, 8, 9},  // unchanged
  };
  const int row = tick.position_delta > 0 ? 0 : (tick.position_delta < 0 ? 1 : 2);
  tick.type = kTypes[row][move];
}

}  // namespace quorvel::strategy
