#include "net/market_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "datafeed.pb.h"
#include "ticks.pb.h"

using quorvel::net::kEarliestTickSeconds;
using quorvel::net::kFilledLevelsMax;
using quorvel::net::kLatestTickSeconds;
using quorvel::net::kTickLevels;

namespace {

// Frame fields are outside input: clamp into the record's range, NaN as 0.
int32_t ClampInt32(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int32_t ClampInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

float ClampFloat(double value) {
  if (!(value == value)) return 0;
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

template <typename Prices, typename Volumes>
int32_t FillLevels(const Prices& prices, const Volumes& volumes, std::array<float, kTickLevels>& price_out,
                   std::array<int32_t, kTickLevels>& volume_out) {
  const int levels = std::min(prices.size(), kFilledLevelsMax);
  for (int level = 0; level < levels; ++level) {
    price_out[level] = ClampFloat(prices.Get(level));
    volume_out[level] = level < volumes.size() ? ClampInt32(volumes.Get(level)) : 0;
  }
  return levels;
}

}  // namespace

zov::Status quorvel::net::CheckDepthPush(const datafeed::DepthMarketPush& push) {
  if (push.timestamp() < kEarliestTickSeconds || push.timestamp() >= kLatestTickSeconds) {
    return zov::Status::Fail(
        22, fmt::format("行情时间超出范围，丢弃：{} 时间 {}", push.symbol(), push.timestamp()));
  }
  if (!std::isfinite(push.lastprice()) || !std::isfinite(push.openinterest())) {
    return zov::Status::Fail(22, fmt::format("行情价格或持仓量无效，丢弃：{}", push.symbol()));
  }
  return zov::Status::Ok();
}

T_TickData quorvel::net::TickFromDepthPush(const datafeed::DepthMarketPush& push) {
  T_TickData tick;
  FillTickFromDepthPush(push, tick);
  return tick;
}

void quorvel::net::FillTickFromDepthPush(const datafeed::DepthMarketPush& push, T_TickData& tick) {
  tick.symbol = push.symbol();
  const int64_t seconds = std::clamp<int64_t>(push.timestamp(), 0, kLatestTickSeconds);
  tick.timestamp = seconds * 1000 + std::clamp(push.updatemillisec(), 0, 999);
  tick.price = ClampFloat(push.lastprice());
  tick.volume = ClampInt32(push.volume());
  tick.position = ClampInt32(push.openinterest());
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
}

T_TickData quorvel::net::TickFromTicksServer(const ticks::Tick& source, const std::string& symbol) {
  T_TickData tick;
  tick.symbol = symbol;
  tick.timestamp = source.timestamp();
  tick.price = ClampFloat(source.price());
  tick.volume = source.volume();
  tick.position = source.position();
  tick.ask_levels = 1;
  tick.bid_levels = 1;
  tick.ask_volume[0] = source.a1_v();
  tick.ask_price[0] = ClampFloat(source.a1_p());
  tick.bid_price[0] = ClampFloat(source.b1_p());
  tick.bid_volume[0] = source.b1_v();
  return tick;
}
