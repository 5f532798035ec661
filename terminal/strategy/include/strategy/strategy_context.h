#pragma once
// The run parameters a caller hands a strategy core, and the process-wide
// strategy context: stop request, strategy clock, the current run's
// parameters and the handles the running core publishes (order client,
// K-line cache, portfolio, main window). Reference data lives in the
// service clients' snapshot (net/reference_data.h), not here.
//
// Each core owns its portfolio; the context only points at the running
// core's one, so a local backtest never books into the live account.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "strategy/fill_rule.h"

namespace zov {
class IClock;
}
class IStrategyReq;

namespace quorvel::strategy {

class IMainWindowPoster;
class KLineCache;
class StrategyPortfolio;

inline constexpr int32_t kRunModeLocalBacktest = 1;
inline constexpr int32_t kDefaultHistoryDays = 30;

struct StrategyRunParams {
  std::wstring python_home;
  std::string ticks_server_address;  // "host:port"
  std::string data_center_address;   // "host:port"
  std::string quote_feed_address;
  std::string trading_center_address;  // the order client connects to "ws://" + this
  std::string trade_account_name;
  std::string trade_account_password;          // never logged or shown
  int32_t history_days = kDefaultHistoryDays;  // below 1 means 30
  int32_t strategy_id = 0;
  int32_t run_mode = 0;    // 1 local backtest, else live
  std::string start_date;  // "YYYYMMDD" or "YYYY-MM-DD"
  std::string end_date;
  double starting_cash = 0;     // applied only above 1e-6
  std::string strategy_source;  // UTF-8
  // The name tracebacks give the source: its file; empty: "strategy_{id}.py".
  std::string strategy_source_name;

  int32_t EffectiveHistoryDays() const { return history_days < 1 ? kDefaultHistoryDays : history_days; }
};

// The script's `g`: a bag of attributes, fresh for every load.
struct StrategyGlobal {};

// What a running core publishes into the context.
struct EngineHandles {
  IStrategyReq* order_client = nullptr;  // null without a live order client
  KLineCache* kline_cache = nullptr;
  StrategyPortfolio* portfolio = nullptr;
  IMainWindowPoster* main_window = nullptr;  // null: post nothing
};

class StrategyContext {
 public:
  static StrategyContext& Instance();
  StrategyContext();

  // Start of a run: clock from the local wall clock, handles, signal and
  // parameters published, stop request cleared.
  void Start(const EngineHandles& handles, const StrategyRunParams& params,
             std::shared_ptr<std::condition_variable> run_signal);
  // Live one-second timer: the clock grows by exactly one second.
  void AdvanceClockOneSecond();
  // The live clock's value, written back after a replay drove the clock.
  void SetWallClock(int64_t seconds);
  // Replay: the clock follows the ticks (milliseconds), forward only.
  void FollowReplayTick(int64_t tick_ms);
  // Replay: sets the clock (seconds) whichever way it moves; a run's start.
  void SetReplayClock(int64_t seconds);

  // Local backtest: the run's parameters, window and portfolio replace the
  // live ones until Restore puts them back.
  struct SavedRun {
    StrategyRunParams params;
    EngineHandles handles;
  };
  SavedRun BeginLocalBacktest(const StrategyRunParams& params, IMainWindowPoster* window,
                              StrategyPortfolio* backtest_portfolio);
  void RestoreAfterLocalBacktest(const SavedRun& saved);

  // ---- stop request
  void RequestAbort() { abort_.store(true); }
  void ClearAbort() { abort_.store(false); }
  bool AbortRequested() const { return abort_.load(); }

  // ---- clock: local wall time counted as if it were UTC, seconds
  int64_t Timestamp() const { return timestamp_.load(); }
  void SetTimestamp(int64_t seconds) { timestamp_.store(seconds); }
  // The timestamp broken down as UTC; the daylight flag is -1 while a replay drives the clock.
  std::tm CalendarTime() const;
  // Reads the wall clock for Start and for undated log lines.
  void SetClock(const zov::IClock* clock);
  const zov::IClock& Clock() const;

  // ---- run parameters (copies; replaced only by the start functions)
  StrategyRunParams RunParams() const;
  // The replay writes its normalised dates back.
  void SetRunDates(const std::string& start_date, const std::string& end_date);
  int32_t StrategyId() const;
  int32_t RunMode() const;

  // ---- published handles; readers take one copy and use it
  IStrategyReq* OrderClient() const { return order_client_.load(); }
  KLineCache* Cache() const { return kline_cache_.load(); }
  StrategyPortfolio* Portfolio() const { return portfolio_.load(); }
  IMainWindowPoster* MainWindow() const { return main_window_.load(); }
  void SetMainWindow(IMainWindowPoster* window) { main_window_.store(window); }
  EngineHandles Handles() const;

  // ---- run state
  int32_t TradingDays() const { return trading_days_.load(); }
  void SetTradingDays(int32_t days) { trading_days_.store(days); }
  void CountTradingDay() { trading_days_.fetch_add(1); }
  std::string Benchmark() const;
  void SetBenchmark(const std::string& symbol);
  std::vector<std::string> Universe() const;
  void SetUniverse(std::vector<std::string> symbols);
  // The running replay's last trades of the trading day (null outside a
  // replay's days, e.g. in `init`); read on the strategy thread.
  const strategy::DayLastTrades* LastTrades() const { return day_last_trades_.load(); }
  void SetLastTrades(const strategy::DayLastTrades* trades) { day_last_trades_.store(trades); }
  // The symbols that have closed for the trading day (null: none).
  const strategy::ClosedMarkets* ClosedMarkets() const { return closed_markets_.load(); }
  void SetClosedMarkets(const strategy::ClosedMarkets* closed) { closed_markets_.store(closed); }
  int32_t ChartMarkerSwitch() const { return chart_marker_switch_.load(); }
  void SetChartMarkerSwitch(int32_t value) { chart_marker_switch_.store(value); }

 private:
  void PublishHandles(const EngineHandles& handles);

  std::atomic<bool> abort_{false};
  std::atomic<int64_t> timestamp_{0};
  std::atomic<int32_t> daylight_flag_{0};
  std::atomic<const zov::IClock*> clock_{nullptr};
  mutable std::mutex mutex_;  // guards the texts and lists below
  StrategyRunParams params_;
  std::shared_ptr<std::condition_variable> run_signal_;
  std::string benchmark_;
  std::vector<std::string> universe_;
  std::atomic<int32_t> trading_days_{0};
  std::atomic<int32_t> chart_marker_switch_{1};
  std::atomic<IStrategyReq*> order_client_{nullptr};
  std::atomic<KLineCache*> kline_cache_{nullptr};
  std::atomic<StrategyPortfolio*> portfolio_{nullptr};
  std::atomic<IMainWindowPoster*> main_window_{nullptr};
  std::atomic<const strategy::DayLastTrades*> day_last_trades_{nullptr};
  std::atomic<const strategy::ClosedMarkets*> closed_markets_{nullptr};
};

// Applies the run's starting cash to a portfolio when it is above 1e-6.
void ApplyStartingCash(const StrategyRunParams& params, StrategyPortfolio& portfolio);

// The exchange's wall time (UTC+8) of a Unix time, counted as if it were UTC.
int64_t LocalWallSeconds(int64_t unix_seconds);

}  // namespace quorvel::strategy
