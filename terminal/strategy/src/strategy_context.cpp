/*
 * Keeps the state that a running strategy shares with the engine in one process-wide object:
 * engine handles, clock, abort flag, run parameters, benchmark and symbols. Handles, clock and
 * abort flag are atomics used without the mutex, which guards the parameters, benchmark and
 * symbols. Start sets up a run; a local backtest swaps in its own settings with BeginLocalBacktest
 * and passes the saved state to RestoreAfterLocalBacktest afterwards.
 */
#include "strategy/strategy_context.h"

#include <zov/clock.h>
#include <zov/time_text.h>

#include "strategy/kline_cache.h"
#include "strategy/strategy_portfolio.h"

namespace quorvel::strategy {

StrategyContext& StrategyContext::Instance() {
  static StrategyContext context;
  return context;
}

StrategyContext::StrategyContext() = default;

int64_t LocalWallSeconds(int64_t unix_seconds) {
  // The exchange's clock, not the machine's zone: a terminal on a UTC machine
  // would otherwise stamp its console lines and sessions eight hours early.
  return zov::ExchangeWallSeconds(unix_seconds);
}

void StrategyContext::SetClock(const zov::IClock* clock) {
  clock_.store(clock);
}

// Falls back to the system clock while none is set. The pointer is not owned, so a clock that was
// set must outlive its use here.
const zov::IClock& StrategyContext::Clock() const {
  const zov::IClock* clock = clock_.load();
  return clock != nullptr ? *clock : zov::SystemClock::Instance();
}

std::tm StrategyContext::CalendarTime() const {
  const std::time_t t = static_cast<std::time_t>(timestamp_.load());
  std::tm parts{};
  // The timestamp is already shifted to exchange wall time, so it is split as if UTC; localtime_r
  // would shift it a second time.
  gmtime_r(&t, &parts);
  // 0 after the live clock was set, -1 (unknown) after a replay set it.
  parts.tm_isdst = daylight_flag_.load();
  return parts;
}

void StrategyContext::PublishHandles(const EngineHandles& handles) {
  order_client_.store(handles.order_client);
  kline_cache_.store(handles.kline_cache);
  portfolio_.store(handles.portfolio);
  main_window_.store(handles.main_window);
}

EngineHandles StrategyContext::Handles() const {
  return EngineHandles{order_client_.load(), kline_cache_.load(), portfolio_.load(), main_window_.load()};
}

void StrategyContext::Start(const EngineHandles& handles, const StrategyRunParams& params,
                            std::shared_ptr<std::condition_variable> run_signal) {
  timestamp_.store(LocalWallSeconds(Clock().WallMs() / 1000));
  daylight_flag_.store(0);
  PublishHandles(handles);
  {
    std::lock_guard lock(mutex_);
    run_signal_ = std::move(run_signal);
    params_ = params;
  }
  abort_.store(false);
}

void StrategyContext::AdvanceClockOneSecond() {
  timestamp_.fetch_add(1);
}

void StrategyContext::SetWallClock(int64_t seconds) {
  daylight_flag_.store(0);
  timestamp_.store(seconds);
}

// Moves the clock forward only: at second 100, a tick at 99,500 ms changes nothing and one at
// 101,999 ms sets 101. A failed exchange reloads `current`, so the loop also ends when another
// thread has got that far.
void StrategyContext::FollowReplayTick(int64_t tick_ms) {
  const int64_t seconds = tick_ms / 1000;
  // Once a second of replay: no locked store when the flag is set already.
  if (daylight_flag_.load() != -1) daylight_flag_.store(-1);
  int64_t current = timestamp_.load();
  while (seconds > current && !timestamp_.compare_exchange_weak(current, seconds)) {
  }
}

// Unlike FollowReplayTick this may also move the clock back, as a new replay's start date needs.
void StrategyContext::SetReplayClock(int64_t seconds) {
  daylight_flag_.store(-1);
  timestamp_.store(seconds);
}

StrategyContext::SavedRun StrategyContext::BeginLocalBacktest(const StrategyRunParams& params,
                                                              IMainWindowPoster* window,
                                                              StrategyPortfolio* backtest_portfolio) {
  SavedRun saved;
  // Must be read before the window and portfolio are replaced below, or the restore would bring
  // back the backtest's own.
  saved.handles = Handles();
  {
    std::lock_guard lock(mutex_);
    saved.params = params_;
    params_ = params;
    universe_.clear();
  }
  main_window_.store(window);
  portfolio_.store(backtest_portfolio);
  if (backtest_portfolio != nullptr) backtest_portfolio->strategy_id = params.strategy_id;
  abort_.store(false);
  trading_days_.store(0);
  return saved;
}

// Handles go back before the parameters: once the run mode is no longer a local backtest, the
// strategy core's second timer writes its live time into the clock again.
void StrategyContext::RestoreAfterLocalBacktest(const SavedRun& saved) {
  PublishHandles(saved.handles);
  {
    std::lock_guard lock(mutex_);
    params_ = saved.params;
  }
  abort_.store(false);
}

StrategyRunParams StrategyContext::RunParams() const {
  std::lock_guard lock(mutex_);
  return params_;
}

void StrategyContext::SetRunDates(const std::string& start_date, const std::string& end_date) {
  std::lock_guard lock(mutex_);
  params_.start_date = start_date;
  params_.end_date = end_date;
}

int32_t StrategyContext::RunMode() const {
  std::lock_guard lock(mutex_);
  return params_.run_mode;
}

int32_t StrategyContext::StrategyId() const {
  std::lock_guard lock(mutex_);
  return params_.strategy_id;
}

std::string StrategyContext::Benchmark() const {
  std::lock_guard lock(mutex_);
  return benchmark_;
}

void StrategyContext::SetBenchmark(const std::string& symbol) {
  std::lock_guard lock(mutex_);
  benchmark_ = symbol;
}

std::vector<std::string> StrategyContext::Universe() const {
  std::lock_guard lock(mutex_);
  return universe_;
}

// The cache is told first, because the move below leaves `symbols` without its contents.
void StrategyContext::SetUniverse(std::vector<std::string> symbols) {
  // The running strategy's symbols keep their bars in the cache longest.
  if (KLineCache* cache = Cache()) cache->SetSymbolsInUse("universe", symbols);
  std::lock_guard lock(mutex_);
  universe_ = std::move(symbols);
}

void ApplyStartingCash(const StrategyRunParams& params, StrategyPortfolio& portfolio) {
  // Zero, negative or negligible cash leaves the portfolio's own figures in place.
  if (params.starting_cash > 1e-6) {
    portfolio.starting_cash = params.starting_cash;
    portfolio.available_cash = params.starting_cash;
  }
}

}  // namespace quorvel::strategy
