#include "strategy/market_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::strategy {
namespace {

constexpr float kEps = 1e-6f;
enum Move { kUp, kDown, kNone };

// Price change in single precision, as the prices are kept.
Move PriceMove(const T_TickData& previous, const T_TickData& tick) {
  const float change = tick.price - previous.price;
  if (change > kEps) return kUp;
  if (change < -kEps) return kDown;
  return kNone;
}

// Cumulative fields come from a peer and may jump anywhere in their range: the
// difference is taken in 64 bits and kept at the nearest 32-bit value.
int32_t Delta(int32_t now, int32_t before) {
  const int64_t delta = static_cast<int64_t>(now) - before;
  return static_cast<int32_t>(
      std::clamp<int64_t>(delta, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t TickType(int32_t position_delta, Move move) {
  static constexpr int32_t kTypes[3][3] = {
      {1, 3, 5},  // open interest rose
      {4, 2, 6},  // fell
      {7, 8, 9},  // unchanged
  };
  const int row = position_delta > 0 ? 0 : (position_delta < 0 ? 1 : 2);
  return kTypes[row][move];
}

}  // namespace

void ClassifyLiveTick(const T_TickData& previous, T_TickData& tick) {
  tick.type = 0;
  tick.volume_delta = 0;
  tick.position_delta = 0;
  if (tick.volume <= 0) return;
  tick.volume_delta = Delta(tick.volume, previous.volume);
  tick.position_delta = Delta(tick.position, previous.position);
  Move move = PriceMove(previous, tick);
  if (move == kNone) {
    if (std::fabs(tick.price - tick.ask_price[0]) < kEps) {
      move = kUp;  // traded at the ask
    } else if (std::fabs(tick.price - tick.bid_price[0]) < kEps) {
      move = kDown;  // traded at the bid
    }
  }
  tick.type = TickType(tick.position_delta, move);
}

void ClassifyReplayTick(const T_TickData& previous, T_TickData& tick) {
  if (previous.volume == 0 && previous.position == 0) {
    tick.type = 0;
    tick.volume_delta = 0;
    tick.position_delta = 0;
    return;
  }
  if (tick.volume <= 0) {
    tick.type = 0;  // the deltas stay as received
    return;
  }
  tick.volume_delta = Delta(tick.volume, previous.volume);
  tick.position_delta = Delta(tick.position, previous.position);
  tick.type = TickType(tick.position_delta, PriceMove(previous, tick));
}

}  // namespace quorvel::strategy
