#include "strategy/strategy_core.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <future>
#include <string_view>
#include <system_error>

#include "datafeed.pb.h"
#include "net/ticks_history.h"
#include "strategy/history_preload_host.h"
#include "strategy/kline_reply.h"
#include "strategy/script_host.h"
#include "strategy/window_poster.h"
#include "zov/log_setup.h"

namespace quorvel::strategy {

using quorvel::net::CheckDepthQuote;
using quorvel::net::FillTickFromDepthQuote;

namespace {
// The period whose history a run needs before its first tick.
constexpr std::string_view kFirstHistoryPeriod = "1d";
}  // namespace

ScriptCallError::ScriptCallError(std::shared_ptr<const IScriptError> error)
    : std::runtime_error(error ? error->Message() : std::string()), error_(std::move(error)) {}

StrategyCore::StrategyCore(const zov::IClock& clock) : clock_(clock) {}

StrategyCore::~StrategyCore() {
  try {
    Stop();
  } catch (const std::exception& error) {
    spdlog::error("策略核心析构时停止失败: {}", error.what());
  }
}

zov::Status StrategyCore::Start(const StrategyRunParams& params,
                                std::shared_ptr<std::condition_variable> run_signal) {
  if (started_.exchange(true)) return zov::Status::Fail(-1, "策略核心只能启动一次");
  local_backtest_ = params.run_mode == kRunModeLocalBacktest;

  // The published copy carries no trade-account password: scripts and pages read it.
  StrategyRunParams published = params;
  published.trade_account_password.clear();
  auto& context = StrategyContext::Instance();
  const int64_t wall_ms = clock_.WallMs();
  context.Start(EngineHandles{order_client_, &cache_, &portfolio_, main_window_}, published,
                std::move(run_signal));
  live_clock_s_ = LocalWallSeconds(wall_ms / 1000);
  context.SetTimestamp(live_clock_s_);
  if (local_backtest_) {
    // A backtest's clock is the run's from `init` on, never the machine's.
    if (const auto start = ParseTradingDate(params.start_date); start.ok()) {
      using namespace std::chrono;
      const sys_days day{
          year_month_day{year(start->year), month(start->month), std::chrono::day(start->day)}};
      context.SetReplayClock(static_cast<int64_t>(day.time_since_epoch().count()) * 86400);
    }
  }

  thread_.Start();
  if (!local_backtest_) {
    // First expiry at the next whole second, then every second from the previous expiry.
    const int64_t steady_ms = clock_.SteadyMs();
    const int64_t first_expiry = steady_ms + (1000 - wall_ms % 1000);
    timer_thread_ =
        std::thread([this, first_expiry, offset = wall_ms - steady_ms] { TimerLoop(first_expiry, offset); });
  }
  thread_.Post([this, backtest = local_backtest_] { RunStrategyThread(backtest); });
  return {};
}

bool StrategyCore::Post(std::function<void()> task) {
  return thread_.Post(std::move(task));
}

void StrategyCore::Stop() {
  if (!started_.load() || stopped_.load()) return;
  stopping_.store(true);
  StrategyContext::Instance().RequestAbort();
  StopTimer();
  if (thread_.OnThisThread())
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  if (stopped_.exchange(true)) return;

  // The stop task runs after the tasks queued before it.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> stopped = done->get_future();
  const bool queued = thread_.Post([this, done] {
    if (local_backtest_ && script_host_ != nullptr) {
      try {
        script_host_->ReleaseScript();
      } catch (...) {
      }
    }
    spdlog::info("停止Python策略线程");
    done->set_value();
  });
  if (queued) stopped.wait();
  thread_.Stop();
  feed_.Close();  // a drain queued after the stop task never runs; a waiting feed thread goes on
}

void StrategyCore::StopTimer() {
  {
    std::lock_guard lock(timer_mutex_);
    timer_cancelled_ = true;
  }
  timer_wake_.notify_all();
  if (timer_thread_.joinable()) timer_thread_.join();
}

void StrategyCore::TimerLoop(int64_t first_expiry_steady_ms, int64_t wall_minus_steady_ms) {
  int64_t expiry = first_expiry_steady_ms;
  std::unique_lock lock(timer_mutex_);
  while (!timer_cancelled_) {
    const int64_t now = clock_.SteadyMs();
    if (now >= expiry) {
      const int64_t expiry_wall_ms = expiry + wall_minus_steady_ms;
      expiry += 1000;  // from the previous expiry: no drift from handler latency
      lock.unlock();
      thread_.Post([this, expiry_wall_ms] { OnSecondTimer(expiry_wall_ms); });
      lock.lock();
      continue;
    }
    const int64_t wait_ms = std::min<int64_t>(expiry - now, timer_wait_slice_ms_);
    timer_wake_.wait_for(lock, std::chrono::milliseconds(wait_ms));
  }
}

void StrategyCore::OnSecondTimer(int64_t expiry_wall_ms) {
  if (stopping_.load()) return;
  // While a local backtest runs its replay owns the engine clock; the live
  // count goes on here and is written back once the run has restored the context.
  ++live_clock_s_;
  auto& context = StrategyContext::Instance();
  if (context.RunMode() != kRunModeLocalBacktest) context.SetWallClock(live_clock_s_);
  if (timer_observer_) timer_observer_(expiry_wall_ms);
}

void StrategyCore::NotifyRunFinished() {
  if (on_finished_) on_finished_();
}

void StrategyCore::RunStrategyThread(bool local_backtest) {
  spdlog::info("启动Python策略线程");
  if (local_backtest) {
    try {
      if (script_host_ == nullptr) throw std::runtime_error("未设置脚本解释器");
      script_host_->StartInterpreter(python_home_);
    } catch (const std::exception& error) {
      spdlog::error("Python 策略线程异常: {}", error.what());
      NotifyRunFinished();
      return;
    } catch (...) {
      spdlog::error("Python 策略线程未知异常");
      NotifyRunFinished();
      return;
    }
  }
  LoadStrategy(local_backtest);
}

void StrategyCore::LoadStrategy(bool local_backtest) {
  if (!local_backtest) {
    cache_.Init();
    PostStrategyLoaded();
    return;
  }
  // However the run ends, the script is dropped and the manager told.
  struct EndOfRun {
    StrategyCore* core;
    ~EndOfRun() {
      try {
        core->script_host_->ReleaseScript();
      } catch (...) {
      }
      // What the log held back of this run is told with it, not a minute later.
      if (spdlog::logger* logger = spdlog::default_logger_raw()) zov::TellHeldBackLines(*logger);
      core->NotifyRunFinished();
    }
  } end_of_run{this};
  try {
    script_host_->LoadStrategy(*this);
  } catch (const ScriptCallError& error) {
    ReportScriptError("本地回测", error.error());
  } catch (const std::exception& error) {
    spdlog::error("本地回测异常: {}", error.what());
    CStrategyLog::Instance().error(std::string("本地回测异常: ") + error.what());
  } catch (...) {
    spdlog::error("本地回测未知异常");
    CStrategyLog::Instance().error("本地回测未知异常（可能是 pandas/numpy/talib 原生库加载失败）");
  }
}

void StrategyCore::PostStrategyLoaded() {
  if (main_window_ != nullptr) main_window_->Post(kMsgStrategyLoaded, nullptr);
}

void StrategyCore::LoadHistory() {
  // The daily bars give the run its first previous closes and come before it;
  // each other period comes on its first read, for the whole universe at once:
  // a strategy reads one or two periods, and 50 symbols' seven took seconds.
  std::vector<std::string> later;
  for (const net::PreloadPeriod& period : net::kPreloadPeriods) {
    if (std::string_view(period.ktype) != kFirstHistoryPeriod) later.emplace_back(period.ktype);
  }
  HistoryPreloadHost host(StrategyContext::Instance(), cache_, ticks_server_address_,
                          {std::string(kFirstHistoryPeriod)}, false);
  const zov::Status loaded = LoadHistoricalTicksForBacktest(host);
  if (!loaded.ok()) throw std::invalid_argument(loaded.message());
  cache_.SetHistoryLoader(
      later, StrategyContext::Instance().Universe(),
      [this](const std::vector<std::string>& periods, const std::vector<std::string>& symbols) {
        HistoryPreloadHost on_read(StrategyContext::Instance(), cache_, ticks_server_address_, periods, true);
        on_read.SetUniverse(symbols);
        const zov::Status read = LoadHistoricalTicksForBacktest(on_read);
        if (!read.ok()) spdlog::warn("历史K线未能加载: {}", read.message());
      });
}

// ---- live path

bool StrategyCore::QuoteFromPush(const datafeed::DepthMarketPush& push, LiveQuote* quote) {
  // A push whose time or figures the records cannot hold goes no further.
  const quorvel::net::DepthQuote read = quorvel::net::DepthQuoteOf(push);
  if (auto checked = CheckDepthQuote(read); !checked) {
    spdlog::warn("{}", checked.message());
    return false;
  }
  *quote = LiveQuote{};
  FillLiveQuote(read, *quote);
  return true;
}

void StrategyCore::FillLiveQuote(const quorvel::net::DepthQuote& push, LiveQuote& quote) {
  FillTickFromDepthQuote(push, quote.tick);
  quote.price = push.last_price;
  quote.volume = push.volume;
  quote.open_interest = push.open_interest;
}

void StrategyCore::OnDepthMarketPush(const datafeed::DepthMarketPush& push) {
  OnDepthQuote(quorvel::net::DepthQuoteOf(push));
}

void StrategyCore::OnDepthQuote(const quorvel::net::DepthQuote& quote) {
  if (auto checked = CheckDepthQuote(quote); !checked) {
    spdlog::warn("{}", checked.message());
    return;
  }
  feed_.Add([&quote](FeedEvent& slot) { FillLiveQuote(quote, slot.quote); });
}

void StrategyCore::OnChangePushStatus(const datafeed::ChangePushStatus& status) {
  auto copy = std::make_shared<const datafeed::ChangePushStatus>(status);
  feed_.Add([&copy](FeedEvent& slot) { slot.status = std::move(copy); });
}

void StrategyCore::OnFeedBatchEnd() {
  feed_.EndBatch();
}

void StrategyCore::DrainFeedEvents() {
  feed_.Drain([this](FeedEvent& event) {
    if (event.status)
      HandlePushStatus(*event.status);
    else
      HandleLiveQuote(event.quote);
  });
}

void StrategyCore::OnKLineDataRsp(const datafeed::KLineDataRsp& reply) {
  HandleKLineDataRsp(reply, main_window_, clock_);
}

void StrategyCore::MarkPosition(const T_TickData& tick) {
  // One lookup for both marks, and no reference count traffic for a known symbol.
  const auto found = portfolio_.position_map.find(tick.symbol);
  StkStrategyPosition* const position = found != portfolio_.position_map.end()
                                            ? found->second.get()
                                            : portfolio_.GetPosition(tick.symbol).get();
  if (position == nullptr) return;
  portfolio_.MarkToMarket(*position, tick);
  portfolio_.UpdateLastPrice(*position, tick);
}

void StrategyCore::HandleDepthMarket(const datafeed::DepthMarketPush& push) {
  LiveQuote quote;
  if (QuoteFromPush(push, &quote)) HandleLiveQuote(quote);
}

void StrategyCore::HandleLiveQuote(LiveQuote& quote) {
  T_TickData& tick = quote.tick;
  // Finished live bars stay in the cache for the windows.
  cache_.OnLiveQuote(tick.symbol, quote.price, tick.timestamp / 1000, quote.volume, quote.open_interest,
                     BarCallback());
  T_TickData& last = last_ticks_[tick.symbol];
  ClassifyLiveTick(last, tick);
  last = tick;
  MarkPosition(tick);
  PostRecord(main_window_, kMsgTick, std::move(tick));
}

void StrategyCore::HandlePushStatus(const datafeed::ChangePushStatus& status) {
  switch (status.status()) {
    case 1:
      cache_.SetRepeatPush(status.symbol(), 1);
      // Per symbol and per (re)subscription: diagnostics.
      spdlog::debug("开始重复推送今日Tick行情数据，[{}] {}...", status.symbol(), status.count());
      break;
    case 0: {
      cache_.SetRepeatPush(status.symbol(), 0);
      spdlog::debug("重复推送已完成，[{}] 记录数={}。", status.symbol(), status.count());
      const auto it = last_ticks_.find(status.symbol());
      if (it != last_ticks_.end()) MarkPosition(it->second);
      break;
    }
    case 2:
      spdlog::info("行情数据加载完毕。");
      for (const std::string& symbol : StrategyContext::Instance().Universe()) {
        const auto it = last_ticks_.find(symbol);
        if (it == last_ticks_.end()) continue;
        MarkPosition(it->second);
        PostRecord(main_window_, kMsgTick, it->second);
      }
      break;
    default:
      cache_.SetRepeatPush(status.symbol(), status.status());
      break;
  }
}

// ---- script callbacks

void StrategyCore::CallBeforeTrading() {
  script_host_->CallBeforeTrading();
}
void StrategyCore::CallOpenAuction() {
  script_host_->CallOpenAuction();
}
void StrategyCore::CallCloseAuction() {
  script_host_->CallCloseAuction();
}

void StrategyCore::CallHandleData() {
  script_host_->CallHandleData();
  PostPortfolioSummary(portfolio_, main_window_, StrategyContext::Instance().TradingDays());
}

void StrategyCore::CallBarHandlers(const Py_stKLineData& bar) {
  if (script_host_ == nullptr) return;
  try {
    script_host_->CallBarHandlers(bar);
  } catch (const ScriptCallError& error) {
    ReportScriptError("回测 handle_bar/K线回调", error.error());
  }
}

}  // namespace quorvel::strategy
