#pragma once
// What the tick-server history preload needs of the strategy engine, read
// from the strategy context and written into a K-line cache.

#include <string>
#include <vector>

#include "net/ticks_history.h"

namespace quorvel::strategy {

class KLineCache;
class StrategyContext;

class HistoryPreloadHost final : public quorvel::net::IHistoryPreloadHost {
 public:
  HistoryPreloadHost(const StrategyContext& context, KLineCache& cache, std::string ticks_server_address);

  std::string TicksServerAddress() const override { return ticks_server_address_; }
  std::vector<std::string> Universe() const override;
  int RunType() const override;
  std::string BacktestStartDay() const override;
  int LookbackDays() const override;
  std::tm CurrentLocalTime() const override;
  bool StopRequested() const override;
  void PutBars(const std::string& symbol, const std::string& period,
               std::vector<::stKLineData> bars) override;

 private:
  const StrategyContext& context_;
  KLineCache& cache_;
  std::string ticks_server_address_;
};

}  // namespace quorvel::strategy
