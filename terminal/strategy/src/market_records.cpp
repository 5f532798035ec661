#include "strategy/market_records.h"

#include <algorithm>
#include <cmath>

#include "datafeed.pb.h"
#include "net/market_records.h"
#include "ticks.pb.h"

namespace quorvel::strategy {
namespace {

template <typename Prices, typename Volumes>
int32_t FillLevels(const Prices& prices, const Volumes& volumes, std::array<float, kTickLevels>& price_out,
                   std::array<int32_t, kTickLevels>& volume_out) {
  const int levels = std::min(prices.size(), kFilledLevelsMax);
  for (int level = 0; level < levels; ++level) {
    price_out[level] = static_cast<float>(prices.Get(level));
    volume_out[level] = level < volumes.size() ? static_cast<int32_t>(volumes.Get(level)) : 0;
  }
  return levels;
}

}  // namespace

T_TickData TickFromDepthPush(const datafeed::DepthMarketPush& push) {
  T_TickData tick;
  tick.symbol = push.symbol();
  tick.timestamp = push.timestamp() * 1000 + push.updatemillisec();
  tick.price = static_cast<float>(push.lastprice());
  tick.volume = static_cast<int32_t>(push.volume());
  tick.position = static_cast<int32_t>(push.openinterest());
  tick.ask_levels = FillLevels(push.askprice(), push.askvolume(), tick.ask_price, tick.ask_volume);
  tick.bid_levels = FillLevels(push.bidprice(), push.bidvolume(), tick.bid_price, tick.bid_volume);
  tick.pre_close = push.precloseprice();
  tick.open = push.openprice();
  tick.high = push.highprice();
  tick.low = push.lowprice();
  tick.turnover = push.turnover();
  tick.avg_price = push.avgprice();
  tick.outer_volume = push.outervolume();
  tick.inner_volume = push.innervolume();
  return tick;
}

T_TickData TickFromTicksServer(const ticks::Tick& source, const std::string& symbol) {
  T_TickData tick;
  tick.symbol = symbol;
  tick.timestamp = source.timestamp();
  tick.price = static_cast<float>(source.price());
  tick.volume = source.volume();
  tick.position = source.position();
  tick.ask_levels = 1;
  tick.bid_levels = 1;
  tick.ask_volume[0] = source.a1_v();
  tick.ask_price[0] = static_cast<float>(source.a1_p());
  tick.bid_price[0] = static_cast<float>(source.b1_p());
  tick.bid_volume[0] = source.b1_v();
  return tick;
}

stKLineData BarFromNetBar(const ::stKLineData& bar) {
  stKLineData out;
  out.timestamp = bar.timestamp;
  out.open = bar.open;
  out.close = bar.close;
  out.high = bar.high;
  out.low = bar.low;
  out.volume = bar.volume;
  return out;
}

T_TickData TickFromNetTick(const ::T_TickData& tick) {
  T_TickData out;
  out.symbol = tick.symbol;
  out.timestamp = tick.timestamp;
  out.price = tick.price;
  out.volume = tick.volume;
  out.position = tick.position;
  out.type = tick.type;
  out.volume_delta = tick.volume_delta;
  out.position_delta = tick.position_delta;
  out.bid_levels = tick.bid_levels;
  out.ask_levels = tick.ask_levels;
  for (int level = 0; level < 5; ++level) {
    out.ask_volume[level] = tick.a1_v[level];
    out.ask_price[level] = tick.a1_p[level];
    out.bid_price[level] = tick.b1_p[level];
    out.bid_volume[level] = tick.b1_v[level];
  }
  return out;
}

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
