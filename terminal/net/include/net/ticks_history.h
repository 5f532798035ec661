#pragma once
// History from the tick server for local runs: bars and single-day ticks,
// and the preload of bars of seven periods for a strategy's universe.

#include <zov/result.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/call_options.h"
#include "net/channels.h"
#include "net/market_records.h"

namespace ticks {
class KLineDataRsp;
class TicksRsp;
}  // namespace ticks

// Bars appended to `bars` (as ReadKLineReply keeps them); their count, 0 when the call failed.
int RequestTicksKLineData(const std::shared_ptr<grpc::Channel>& channel, const std::string& symbol,
                          const std::string& ktype, const std::string& start_day, const std::string& end_day,
                          std::vector<stKLineData>& bars,
                          std::chrono::milliseconds timeout = quorvel::net::timeouts::kBulkLoad);
// Ticks of one day appended to `ticks_out` (as ReadTicksReply keeps them); the count, 0 when
// the call failed or the reply was refused.
int RequestTicksFromTicksServer(const std::shared_ptr<grpc::Channel>& channel, const std::string& day,
                                const std::string& symbol, std::vector<T_TickData>& ticks_out,
                                std::chrono::milliseconds timeout = quorvel::net::timeouts::kTicks);

std::string StripNonDigits(std::string_view text);

namespace quorvel::net {

// What one reply may bring: more bars than a chart shows or a run reads in a
// year of one-minute bars, or more ticks than a whole day at the finest grain
// any exchange sends (one every 500 ms), is a fault of the peer.
inline constexpr int kMaxBarsPerReply = 500'000;
inline constexpr int kMaxTicksPerReply = 2 * 86'400;

// The bars a request of `ktype` from `start_day` to `end_day` (YYYYMMDD, both
// included) can bring: every minute of every day at the period's grain, at
// most kMaxBarsPerReply. A reply beyond it is refused whole.
int BarsAsked(std::string_view ktype, std::string_view start_day, std::string_view end_day);

// The reply's bars with a time from 1990 to 2100 and finite prices; one
// warning names the symbol when any is left out. A reply of more than `most`
// entries is refused whole (nothing appended, one warning with the count): a
// cut of it would keep what the peer chose.
int ReadKLineReply(const ticks::KLineDataRsp& reply, const std::string& symbol, const std::string& ktype,
                   std::vector<stKLineData>& bars, int most = kMaxBarsPerReply);

// What became of a day's ticks, kind by kind.
struct TickTally {
  int received = 0;
  int kept = 0;
  int bad_time = 0;    // outside the day asked for, or 1990-2100
  int bad_price = 0;   // not finite, or at or below zero (no market served trades there)
  int bad_volume = 0;  // a volume, open interest or level volume below zero
  int repeats = 0;     // exact repeats of a tick kept
  int reordered = 0;   // ticks that came before an earlier one and were put in place
  bool refused = false;
  // Ticks dropped as bad data; repeats are not, they lose nothing.
  int Dropped() const { return bad_time + bad_price + bad_volume; }
};

// The ticks (milliseconds) of `day` ("YYYYMMDD"; empty: any day) the reply
// holds as data: in time order (the cumulative volume breaking ties, as the
// exchange's sequence does), exact repeats and bad ticks left out, each kind
// told in one warning with its count. A reply of more than kMaxTicksPerReply
// entries is refused whole. Answers the count kept.
int ReadTicksReply(const ticks::TicksRsp& reply, const std::string& symbol, const std::string& day,
                   std::vector<T_TickData>& ticks_out, TickTally* tally = nullptr);

// Of a day's ticks, the share dropped as bad data past which the day's reply
// is not replayed: a day that lost more than one tick in a hundred would give
// a result the ticks never made.
inline constexpr double kMostDroppedShare = 0.01;

struct TradingDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// What the preload needs of the strategy engine.
class IHistoryPreloadHost {
 public:
  virtual ~IHistoryPreloadHost() = default;
  virtual std::string TicksServerAddress() const = 0;
  virtual std::vector<std::string> Universe() const = 0;
  virtual int RunType() const = 0;  // 1 is backtest
  virtual std::string BacktestStartDay() const = 0;
  virtual int LookbackDays() const = 0;          // 0 unless a run sets it
  virtual std::tm CurrentLocalTime() const = 0;  // kept by the engine's one-second timer
  virtual bool StopRequested() const = 0;
  virtual void PutBars(const std::string& symbol, const std::string& period,
                       std::vector<stKLineData> bars) = 0;
  // Periods of the table left out of this preload (the engine fetches them later, or never).
  virtual bool WantsPeriod(std::string_view /*ktype*/) const { return true; }
};

// Preload periods and the first day fetched for each.
struct PreloadPeriod {
  const char* ktype;
  const char* first_day;
};
extern const PreloadPeriod kPreloadPeriods[7];
// Bar requests of the preload under way at once: each reply is mostly the
// server's work, so a long universe is not fetched one request at a time.
inline constexpr size_t kPreloadInFlight = 8;
// Bars the replies under way may bring together, judged by the largest reply so far.
inline constexpr size_t kPreloadBarsInFlight = 1'000'000;
}  // namespace quorvel::net

// A "YYYYMMDD" or "YYYY-MM-DD" day; an error with the user-facing text otherwise.
zov::Result<quorvel::net::TradingDate> ParseTradingDate(std::string_view text);

// Fetches bars of the seven periods for every universe symbol. Fails only
// when the backtest's start day does not parse (before any request).
zov::Status LoadHistoricalTicksForBacktest(quorvel::net::IHistoryPreloadHost& engine);
