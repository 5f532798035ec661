#pragma once
// Where a local backtest gets a day's ticks: the tick server in the
// product, a stub in tests and benchmarks. Unlike the plain count of the
// service client, a failed call comes back as an error, so the replay can
// tell a broken request from a day without ticks.

#include <zov/result.h>

#include <memory>
#include <string>
#include <vector>

#include "strategy/market_records.h"

namespace quorvel::strategy {

class IReplayTickSource {
 public:
  virtual ~IReplayTickSource() = default;
  // The ticks of `symbol` on `day` ("YYYYMMDD"), in the server's order. The
  // replay asks for a day's symbols from several threads at once.
  virtual zov::Result<std::vector<T_TickData>> DayTicks(const std::string& day,
                                                        const std::string& symbol) = 0;
};

// The tick server at "host:port" over a channel that takes whole days.
std::unique_ptr<IReplayTickSource> MakeTicksServerTickSource(const std::string& address);

}  // namespace quorvel::strategy
