#pragma once
// What the tick-server history preload needs of the strategy engine, read
// from the strategy context and written into a K-line cache.

#include <string>
#include <string_view>
#include <vector>

#include "net/ticks_history.h"

namespace quorvel::strategy {

class KLineCache;
class StrategyContext;

class HistoryPreloadHost final : public quorvel::net::IHistoryPreloadHost {
 public:
  HistoryPreloadHost(const StrategyContext& context, KLineCache& cache, std::string ticks_server_address);
  // Only `periods` (empty: all), put before the bars the cache has built
  // when `before_built` (a period fetched on its first read during the run).
  HistoryPreloadHost(const StrategyContext& context, KLineCache& cache, std::string ticks_server_address,
                     std::vector<std::string> periods, bool before_built);

  std::string TicksServerAddress() const override { return ticks_server_address_; }
  std::vector<std::string> Universe() const override;
  int RunType() const override;
  std::string BacktestStartDay() const override;
  int LookbackDays() const override;
  std::tm CurrentLocalTime() const override;
  bool StopRequested() const override;
  void PutBars(const std::string& symbol, const std::string& period,
               std::vector<::stKLineData> bars) override;
  bool WantsPeriod(std::string_view ktype) const override;
  // These symbols instead of the run's universe.
  void SetUniverse(std::vector<std::string> symbols) {
    universe_ = std::move(symbols);
    universe_set_ = true;
  }

 private:
  const StrategyContext& context_;
  KLineCache& cache_;
  std::string ticks_server_address_;
  std::vector<std::string> periods_;
  bool before_built_ = false;
  std::vector<std::string> universe_;
  bool universe_set_ = false;
};

}  // namespace quorvel::strategy
