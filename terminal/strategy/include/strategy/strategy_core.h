#pragma once
// The engine's execution unit: one strategy thread with its task queue, the
// K-line cache, the last tick of every symbol and the core's own simulated
// portfolio. Two roles: the terminal core turns the live quote feed into
// ticks and bars and keeps the engine clock with a one-second timer; a
// local-backtest core runs the script (behind IScriptHost) and its replay.
//
// A core is started once and stopped once; a new run uses a new core.

#include <zov/clock.h>
#include <zov/result.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/net/data_feed_interfaces.h"
#include "strategy/feed_backlog.h"
#include "strategy/kline_cache.h"
#include "strategy/market_records.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/strategy_thread.h"

class IStrategyReq;

namespace quorvel::strategy {

class IMainWindowPoster;
class IReplayTickSource;
class IScriptHost;

inline constexpr const char* kDefaultTicksServerAddress = "127.0.0.1:8090";
inline constexpr const char* kDefaultDataCenterAddress = "127.0.0.1:19000";

class StrategyCore final : public IDataFeedSpi {
 public:
  using Sleeper = std::function<void(int32_t ms)>;
  // Told the wall time (ms) each timer expiry stands for; strategy thread.
  using TimerObserver = std::function<void(int64_t expiry_wall_ms)>;

  explicit StrategyCore(const zov::IClock& clock = zov::SystemClock::Instance());
  ~StrategyCore() override;
  StrategyCore(const StrategyCore&) = delete;
  StrategyCore& operator=(const StrategyCore&) = delete;

  // ---- set by the creator before Start
  void SetTicksServerAddress(std::string address) { ticks_server_address_ = std::move(address); }
  void SetDataCenterAddress(std::string address) { data_center_address_ = std::move(address); }
  void SetPythonHome(std::wstring home) { python_home_ = std::move(home); }
  void SetQuoteFeedRequests(IDataFeedReq* requests) { quote_feed_requests_ = requests; }
  void SetOrderClient(IStrategyReq* client) { order_client_ = client; }
  void SetMainWindow(IMainWindowPoster* window) { main_window_ = window; }
  void SetReplaySpeed(int32_t ticks_per_second) { replay_speed_ = ticks_per_second; }
  void SetReplayTicksToWindow(bool on) { replay_ticks_to_window_ = on; }
  void SetScriptHost(IScriptHost* host) { script_host_ = host; }
  // Called once when a local backtest's work is over (however it ended).
  void SetRunFinishedHandler(std::function<void()> on_finished) { on_finished_ = std::move(on_finished); }
  // The replay's tick source; the tick server at the core's address when unset.
  void SetReplayTickSource(std::shared_ptr<IReplayTickSource> source) { tick_source_ = std::move(source); }
  // The replay's pause between ticks; a real sleep when unset.
  void SetReplaySleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
  // Longest single wait of the timer thread; tests on a manual clock shorten it.
  void SetTimerWaitSliceMs(int32_t ms) { timer_wait_slice_ms_ = ms; }
  void SetTimerObserver(TimerObserver observer) { timer_observer_ = std::move(observer); }

  // Publishes clock, handles and parameters into the strategy context, arms
  // the clock timer (not in a local backtest) and starts the strategy thread.
  zov::Status Start(const StrategyRunParams& params, std::shared_ptr<std::condition_variable> run_signal);
  // Asks the run to stop, lets the queued tasks run, ends the thread and
  // waits. From the strategy thread itself: std::system_error
  // (resource_deadlock_would_occur).
  void Stop();
  // Queues work on the strategy thread (never runs it inline).
  bool Post(std::function<void()> task);
  bool OnStrategyThread() const { return thread_.OnThisThread(); }

  // ---- quote feed, on its I/O thread: checked and made a record in its
  // queue slot (no copy of the message, no allocation per push once the
  // queues have grown). Until the feed first marks a batch's end each push is
  // handed to the strategy thread by itself; from then on the feed thread
  // gathers its pushes and hands them over once per batch.
  void OnDepthMarketPush(const datafeed::DepthMarketPush& quote) override;
  // Quotes read from their frames: checked and made into the record in its slot.
  bool TakesDepthQuotes() const override { return true; }
  void OnDepthQuote(const quorvel::net::DepthQuote& quote) override;
  void OnChangePushStatus(const datafeed::ChangePushStatus& status) override;
  void OnFeedBatchEnd() override;
  // The feed's way to the strategy thread: its waits and drops (diagnostics, tests).
  FeedBacklog& feed_backlog() { return feed_; }
  // Built and posted right here; touches nothing but the main window.
  void OnKLineDataRsp(const datafeed::KLineDataRsp& reply) override;

  using LiveQuote = quorvel::strategy::LiveQuote;
  // Whether `push` may become a record (a warning when not), and the quote.
  static bool QuoteFromPush(const datafeed::DepthMarketPush& push, LiveQuote* quote);

  // ---- strategy-thread tasks
  void HandleDepthMarket(const datafeed::DepthMarketPush& push);
  void HandleLiveQuote(LiveQuote& quote);
  void HandlePushStatus(const datafeed::ChangePushStatus& status);
  // Replays the run's dates through the script (inside the host's LoadStrategy).
  void RunLocalBacktest();
  // Why the last replay ended early for want of its ticks; empty when it did not.
  const std::string& LocalBacktestFailure() const { return local_backtest_failure_; }
  // The history preload of a local backtest into the cache.
  void LoadHistory();
  // Start-up: the windows' SymbolData of every symbol the reference data knows
  // (UniverseInstruments, symbol_data.h); unknown symbols are skipped.
  static void LoadUniverseInstruments(const std::vector<std::string>& symbols);
  // WM_USER+108 to the main window, when there is one.
  void PostStrategyLoaded();

  // Script callbacks the replay drives; they throw ScriptCallError.
  void CallBeforeTrading();
  void CallOpenAuction();
  void CallCloseAuction();
  // handle_data, then the portfolio summary (whether or not it is defined).
  void CallHandleData();
  // The finished-bar callback of the replay's builders; reports errors itself.
  void CallBarHandlers(const Py_stKLineData& bar);
  // End of a replayed session: the symbol's bars under construction that end
  // by `ends_by` finish and reach the bar handlers, the clock at the session's end.
  void FinishSessionBars(const std::string& symbol, const T_TickData& last_tick, int64_t ends_by);
  // End of a replayed day: each symbol's day bar is marked, closed and, when
  // it traded, handed to `on_bar` (handle_1d) with its last trade; then every
  // symbol is `closed` for orders.
  void CloseDayBars(const std::vector<std::string>& universe, const DayLastTrades& last_trades,
                    const BarCallback& on_bar, ClosedMarkets& closed);

  // ---- state (strategy thread, or after Stop)
  KLineCache& Cache() { return cache_; }
  StrategyPortfolio& Portfolio() { return portfolio_; }
  const std::map<std::string, T_TickData>& LastTicks() const { return last_ticks_; }
  const std::map<std::string, double>& PreviousCloses() const { return previous_closes_; }
  const std::string& TicksServerAddress() const { return ticks_server_address_; }
  const std::string& DataCenterAddress() const { return data_center_address_; }
  const std::wstring& PythonHome() const { return python_home_; }
  IMainWindowPoster* MainWindow() const { return main_window_; }
  IDataFeedReq* QuoteFeedRequests() const { return quote_feed_requests_; }
  int32_t ReplaySpeed() const { return replay_speed_; }
  bool ReplayTicksToWindow() const { return replay_ticks_to_window_; }

 private:
  // One replay run's steps and state (strategy_replay.cpp).
  class LocalReplay;

  // The strategy thread's first task: starts the interpreter (backtest) and loads.
  void RunStrategyThread(bool local_backtest);
  void LoadStrategy(bool local_backtest);
  void NotifyRunFinished();
  void MarkPosition(const T_TickData& tick);
  void TimerLoop(int64_t first_expiry_steady_ms, int64_t wall_minus_steady_ms);
  void OnSecondTimer(int64_t expiry_wall_ms);
  void StopTimer();
  // A checked push into a default-constructed queue slot.
  static void FillLiveQuote(const quorvel::net::DepthQuote& push, LiveQuote& quote);
  void DrainFeedEvents();

  const zov::IClock& clock_;
  StrategyThread thread_{"strategy"};
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stopped_{false};
  bool local_backtest_ = false;

  // The one-second timer: its own waiting thread, handler on the strategy thread.
  std::thread timer_thread_;
  std::mutex timer_mutex_;
  std::condition_variable timer_wake_;
  bool timer_cancelled_ = false;
  int32_t timer_wait_slice_ms_ = 1000;
  TimerObserver timer_observer_;
  int64_t live_clock_s_ = 0;  // the terminal core's clock, strategy thread after Start

  IDataFeedReq* quote_feed_requests_ = nullptr;
  IStrategyReq* order_client_ = nullptr;
  IMainWindowPoster* main_window_ = nullptr;
  IScriptHost* script_host_ = nullptr;
  std::function<void()> on_finished_;
  std::shared_ptr<IReplayTickSource> tick_source_;
  Sleeper sleeper_;
  std::string ticks_server_address_ = kDefaultTicksServerAddress;
  std::string data_center_address_ = kDefaultDataCenterAddress;
  std::wstring python_home_;
  int32_t replay_speed_ = 0;
  bool replay_ticks_to_window_ = true;

  FeedBacklog feed_{[this] { return thread_.Post([this] { DrainFeedEvents(); }); },
                    [this] { return thread_.OnThisThread(); }};

  KLineCache cache_;
  StrategyPortfolio portfolio_;
  std::map<std::string, T_TickData> last_ticks_;
  std::map<std::string, double> previous_closes_;
  std::string local_backtest_failure_;  // strategy thread
};

}  // namespace quorvel::strategy
