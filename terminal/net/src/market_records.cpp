#include "net/market_records.h"

#include <algorithm>

#include "datafeed.pb.h"
#include "ticks.pb.h"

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

