/*
 * Checks depth quotes and turns them, or rows from the tick server, into T_TickData records.
 * Protobuf pushes are first converted to a DepthQuote, so both forms of a push share the same
 * checks and the same filling code. Checking and filling are separate: the filling functions
 * reject nothing, they clamp what the record can't hold, so a caller that wants bad quotes dropped
 * must run the check itself.
 */
#include "net/market_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "datafeed.pb.h"
#include "ticks.pb.h"

using quorvel::net::DepthQuote;
using quorvel::net::DepthQuoteOf;
using quorvel::net::kEarliestTickSeconds;
using quorvel::net::kLatestTickSeconds;
using quorvel::net::kQuoteLevels;
using quorvel::net::kTickLevels;

namespace {

// Frame fields are outside input: clamp into the record's range, NaN as 0.
int32_t ClampInt32(double value) {
  // Only NaN differs from itself. It must go first, since clamp would hand it on and converting it
  // to an integer is undefined.
  if (!(value == value)) return 0;
  // Clamping before the cast keeps it defined: 3e9 becomes 2147483647, infinities become the
  // limits, and 12.7 is cut to 12.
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

// The prices decide how many levels there are. With five prices and three volumes, the last two
// levels get volume 0; surplus volumes are ignored. Entries past the returned count keep what the
// tick held before, so readers must stop at that count.
int32_t FillLevels(const std::array<double, kQuoteLevels>& prices, int price_count,
                   const std::array<int64_t, kQuoteLevels>& volumes, int volume_count,
                   std::array<float, kTickLevels>& price_out, std::array<int32_t, kTickLevels>& volume_out) {
  for (int level = 0; level < price_count; ++level) {
    price_out[level] = ClampFloat(prices[level]);
    volume_out[level] = level < volume_count ? ClampInt32(volumes[level]) : 0;
  }
  return price_count;
}

}  // namespace

zov::Status quorvel::net::CheckDepthPush(const datafeed::DepthMarketPush& push) {
  return CheckDepthQuote(DepthQuoteOf(push));
}

zov::Status quorvel::net::CheckDepthQuote(const DepthQuote& quote) {
  // The lower bound is included, the upper one is not.
  if (quote.timestamp < kEarliestTickSeconds || quote.timestamp >= kLatestTickSeconds) {
    return zov::Status::Fail(
        22, fmt::format("行情时间超出范围，丢弃：{} 时间 {}", quote.symbol, quote.timestamp));
  }
  // No market this terminal serves trades at or below zero.
  if (!std::isfinite(quote.last_price) || quote.last_price <= 0) {
    return zov::Status::Fail(
        22, fmt::format("行情价格无效或不大于 0，丢弃：{} 价格 {}", quote.symbol, quote.last_price));
  }
  // Zero volume and zero open interest are accepted.
  if (!std::isfinite(quote.open_interest) || quote.open_interest < 0 || quote.volume < 0) {
    return zov::Status::Fail(22, fmt::format("行情成交量或持仓量无效，丢弃：{} 成交量 {} 持仓量 {}",
                                             quote.symbol, quote.volume, quote.open_interest));
  }
  return zov::Status::Ok();
}

T_TickData quorvel::net::TickFromDepthPush(const datafeed::DepthMarketPush& push) {
  T_TickData tick;
  FillTickFromDepthPush(push, tick);
  return tick;
}

void quorvel::net::FillTickFromDepthPush(const datafeed::DepthMarketPush& push, T_TickData& tick) {
  // The temporary quote's symbol points into the push, which outlives this call.
  FillTickFromDepthQuote(DepthQuoteOf(push), tick);
}

void quorvel::net::FillTickFromDepthQuote(const DepthQuote& quote, T_TickData& tick) {
  tick.symbol = quote.symbol;
  // Clamped before the multiplication, which a raw 64-bit value could overflow. 1000 seconds and
  // 250 ms give 1000250; a millisecond part of 1500 counts as 999.
  const int64_t seconds = std::clamp<int64_t>(quote.timestamp, 0, kLatestTickSeconds);
  tick.timestamp = seconds * 1000 + std::clamp(quote.update_millisec, 0, 999);
  tick.price = ClampFloat(quote.last_price);
  tick.volume = ClampInt32(quote.volume);
  tick.position = ClampInt32(quote.open_interest);
  tick.ask_levels = FillLevels(quote.ask_price, quote.ask_prices, quote.ask_volume, quote.ask_volumes,
                               tick.ask_price, tick.ask_volume);
  tick.bid_levels = FillLevels(quote.bid_price, quote.bid_prices, quote.bid_volume, quote.bid_volumes,
                               tick.bid_price, tick.bid_volume);
  tick.pre_close = quote.pre_close;
  tick.open = quote.open;
  tick.high = quote.high;
  tick.low = quote.low;
  tick.turnover = quote.turnover;
  tick.avg_price = quote.avg_price;
  tick.outer_volume = quote.outer_volume;
  tick.inner_volume = quote.inner_volume;
}

T_TickData quorvel::net::TickFromTicksServer(const ticks::Tick& source, const std::string& symbol) {
  T_TickData tick;
  tick.symbol = symbol;
  // Taken over without scaling, unlike a depth quote's seconds.
  tick.timestamp = source.timestamp();
  tick.price = ClampFloat(source.price());
  tick.volume = source.volume();
  tick.position = source.position();
  // These rows carry one ask and one bid, so a single level is filled on each side.
  tick.ask_levels = 1;
  tick.bid_levels = 1;
  tick.ask_volume[0] = source.a1_v();
  tick.ask_price[0] = ClampFloat(source.a1_p());
  tick.bid_price[0] = ClampFloat(source.b1_p());
  tick.bid_volume[0] = source.b1_v();
  return tick;
}
