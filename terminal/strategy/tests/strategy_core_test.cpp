/*
 * Drives StrategyCore in two ways. Some tests call Start and let its threads run, with a
 * ManualClock, a recording window and a recording script host standing at the edges; they wait on
 * conditions because results arrive from other threads. Others skip Start, initialise the cache by
 * hand and call the Handle methods directly, so ticks, posts and log lines are there when the call
 * returns. Cores publish their handles through the shared StrategyContext, which the fixture
 * clears after each test.
 */
#include "strategy/strategy_core.h"

#include <gtest/gtest.h>
#include <zov/clock.h>
#include <zov/time_text.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "datafeed.pb.h"
#include "net/reference_data.h"
#include "recording_script_host.h"
#include "strategy/kline_reply.h"
#include "strategy/symbol_data.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {

using quorvel::net::CurrentReferenceData;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

namespace {

using quorvel::strategy::testing::RecordingPoster;
using quorvel::strategy::testing::RecordingScriptHost;
using quorvel::strategy::testing::Wall;

// Local 12:00:00 of 2024-12-02 in the tests' zone (UTC+8) as Unix milliseconds.
constexpr int64_t kUtcOffsetMs = zov::kExchangeUtcOffsetSeconds * 1000;
// Wall gives seconds as if the wall time were UTC, so the zone offset is taken off to get the real
// instant: 12:00 at UTC+8 is 04:00 UTC, 28,800,000 ms earlier.
int64_t LocalNoonMs() {
  return Wall(2024, 12, 2, 12, 0, 0) * 1000 - kUtcOffsetMs;
}

// Restores the process-wide context after each test.
class CoreTest : public ::testing::Test {
 protected:
  // The core was a local of the test body and is destroyed by now, while the context may still
  // point at its cache and portfolio. Start with empty handles drops those pointers; the universe
  // is emptied as well because one test fills it.
  void TearDown() override {
    StrategyContext::Instance().Start(EngineHandles{}, StrategyRunParams{}, nullptr);
    StrategyContext::Instance().SetUniverse({});
  }

  // Waits until `done` holds, at most five seconds.
  template <typename Pred>
  static bool WaitFor(Pred done) {
    // The deadline runs on the real steady clock, not on a test's ManualClock, which stands still
    // unless a test advances it and would never let the wait expire.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

// Collects the times handed to the timer observer. The observer runs while the test thread polls,
// so both sides take the mutex, and Get returns a copy that stays valid after the lock is
// released.
class TimerEvents {
 public:
  void Add(int64_t wall_ms) {
    std::lock_guard lock(mutex_);
    events_.push_back(wall_ms);
  }
  std::vector<int64_t> Get() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  size_t size() const { return Get().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<int64_t> events_;
};

TEST_F(CoreTest, ClockTimerFiresAtTheNextWholeSecondThenEverySecond) {
  // Starting 400 ms past a whole second puts the first event 600 ms away: advancing by 599 ms must
  // give nothing, one more millisecond gives the first event. Later events then fall on whole
  // seconds, not on the start time plus multiples of 1000.
  zov::ManualClock clock(LocalNoonMs() + 400);
  TimerEvents events;
  StrategyCore core(clock);
  core.SetTimerWaitSliceMs(1);
  core.SetTimerObserver([&](int64_t wall_ms) { events.Add(wall_ms); });
  ASSERT_TRUE(core.Start(StrategyRunParams{}, nullptr).ok());
  const int64_t noon_wall_s = Wall(2024, 12, 2, 12, 0, 0);
  EXPECT_EQ(StrategyContext::Instance().Timestamp(), noon_wall_s);

  clock.Advance(599);
  // A real pause, many times the 1 ms wait slice, gives the timer thread the chance to fire too
  // early. Without it the check for zero events would pass simply because the thread had not run
  // yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(events.size(), 0u);
  clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
  clock.Advance(1000);
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
  clock.Advance(1000);
  ASSERT_TRUE(WaitFor([&] { return events.size() == 3; }));
  EXPECT_EQ(events.Get(),
            (std::vector<int64_t>{LocalNoonMs() + 1000, LocalNoonMs() + 2000, LocalNoonMs() + 3000}));
  // Waited for separately, because seeing the event in the observer does not mean the context's
  // timestamp has been moved yet.
  ASSERT_TRUE(WaitFor([&] { return StrategyContext::Instance().Timestamp() == noon_wall_s + 3; }));

  // A local backtest's replay owns the clock; the live count is written back after it.
  StrategyRunParams backtest;
  backtest.run_mode = kRunModeLocalBacktest;
  const auto saved = StrategyContext::Instance().BeginLocalBacktest(backtest, nullptr, nullptr);
  StrategyContext::Instance().SetTimestamp(1000);
  clock.Advance(1000);
  // The timer keeps firing during the backtest and the observer still sees it, but the context's
  // timestamp must stay at the 1000 set by the replay.
  ASSERT_TRUE(WaitFor([&] { return events.size() == 4; }));
  EXPECT_EQ(StrategyContext::Instance().Timestamp(), 1000);
  StrategyContext::Instance().RestoreAfterLocalBacktest(saved);
  clock.Advance(1000);
  // Three seconds passed before the backtest, one during it and one after the restore. The
  // expected noon + 5 shows that the second spent in the backtest is counted, although it was not
  // visible at the time.
  ASSERT_TRUE(WaitFor([&] { return StrategyContext::Instance().Timestamp() == noon_wall_s + 5; }));

  // Stop cancels the waiting timer: no further event however far the clock goes.
  core.Stop();
  clock.Advance(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(events.size(), 5u);
}

TEST_F(CoreTest, StopCancelsALongTimerWaitAtOnce) {
  zov::ManualClock clock(LocalNoonMs());
  StrategyCore core(clock);
  core.SetTimerWaitSliceMs(60'000);  // the timer thread sleeps far longer than the test may take
  ASSERT_TRUE(core.Start(StrategyRunParams{}, nullptr).ok());
  // Stop runs on its own thread so that the wait for it can be limited. It has to wake the
  // sleeping timer; waiting out the slice would take up to a minute and miss the five-second
  // limit.
  auto stopped = std::async(std::launch::async, [&] { core.Stop(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(CoreTest, TerminalCoreInitialisesTheCacheWithoutAnInterpreter) {
  RecordingScriptHost host;
  RecordingPoster window;
  StrategyCore core;
  core.SetScriptHost(&host);
  core.SetMainWindow(&window);
  StrategyRunParams params;
  params.trade_account_password = "secret";
  ASSERT_TRUE(core.Start(params, nullptr).ok());
  // Start returns before the loading is done, so the loaded message is waited for. With the
  // default run mode the script host is set but must not be called, which is checked after Stop,
  // when nothing can add a call any more.
  ASSERT_TRUE(WaitFor([&] { return window.size() == 1; }));
  EXPECT_EQ(window.MessageAt(0), kMsgStrategyLoaded);
  EXPECT_FALSE(core.Start(params, nullptr).ok());  // once only
  core.Stop();
  EXPECT_TRUE(host.Calls().empty());
  // The published handles are this core's; the password is not published.
  EXPECT_EQ(StrategyContext::Instance().Cache(), &core.Cache());
  EXPECT_EQ(StrategyContext::Instance().Portfolio(), &core.Portfolio());
  EXPECT_TRUE(StrategyContext::Instance().RunParams().trade_account_password.empty());
}

TEST_F(CoreTest, BacktestCoreStartsTheInterpreterLoadsAndReportsTheEnd) {
  struct Row {
    const char* name;
    std::string start_failure;
    std::vector<std::string> calls;
    std::string log_line;
  };
  const Row rows[] = {
      {"interpreter starts", "", {"StartInterpreter", "LoadStrategy", "ReleaseScript", "ReleaseScript"}, ""},
      {"interpreter fails: no load",
       "Failed to init CPython",
       {"StartInterpreter", "ReleaseScript"},
       "Python 策略线程异常: Failed to init CPython"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    quorvel::strategy::testing::LogCapture log;
    RecordingScriptHost host;
    host.start_failure = row.start_failure;
    zov::ManualClock clock(LocalNoonMs());
    TimerEvents events;
    StrategyCore core(clock);
    core.SetTimerWaitSliceMs(1);
    core.SetTimerObserver([&](int64_t wall_ms) { events.Add(wall_ms); });
    core.SetScriptHost(&host);
    core.SetPythonHome(L"/usr");
    // A promise can be fulfilled once only; a second set_value throws. The handler may therefore
    // run just once per run, and each row needs a fresh promise. The handler has to run after a
    // failed interpreter start too, or the wait below times out.
    std::promise<void> finished;
    core.SetRunFinishedHandler([&] { finished.set_value(); });
    StrategyRunParams params;
    params.run_mode = kRunModeLocalBacktest;
    ASSERT_TRUE(core.Start(params, nullptr).ok());
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Three whole seconds with 1 ms slices would be plenty for a clock timer to show itself, so
    // zero events afterwards means that none is running.
    clock.Advance(3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    core.Stop();
    EXPECT_EQ(events.size(), 0u);  // a backtest core has no clock timer
    // Compared after Stop, so calls made while shutting down are in the list. A failed start skips
    // LoadStrategy and leaves one ReleaseScript; a successful one ends with two.
    EXPECT_EQ(host.Calls(), row.calls);
    EXPECT_EQ(host.started_home, L"/usr");
    EXPECT_TRUE(log.Contains(row.log_line));
  }
}

TEST_F(CoreTest, StopFromTheStrategyThreadIsRefused) {
  StrategyCore core;
  ASSERT_TRUE(core.Start(StrategyRunParams{}, nullptr).ok());
  std::promise<std::error_code> refused;
  // The posted task runs on the strategy thread, where Stop would have to wait for the very thread
  // it is called from. It throws resource_deadlock_would_occur instead, and the error code travels
  // back through the promise.
  core.Post([&] {
    try {
      core.Stop();
      // Reached only if Stop did not throw. The empty code then fails the comparison below, where
      // an unfulfilled promise would leave the test waiting.
      refused.set_value({});
    } catch (const std::system_error& error) {
      refused.set_value(error.code());
    }
  });
  EXPECT_EQ(refused.get_future().get(), std::make_error_code(std::errc::resource_deadlock_would_occur));
  // The refused call must leave the core stoppable: the same Stop from the test thread succeeds
  // and leaves the abort flag raised.
  core.Stop();
  EXPECT_TRUE(StrategyContext::Instance().AbortRequested());
}

// ---- live path

datafeed::DepthMarketPush Push(const std::string& symbol, double price, int64_t volume, double open_interest,
                               int ask_levels = 1) {
  datafeed::DepthMarketPush push;
  push.set_symbol(symbol);
  push.set_timestamp(Wall(2025, 1, 6, 10, 0, 5));
  push.set_updatemillisec(500);
  push.set_lastprice(price);
  push.set_volume(volume);
  push.set_openinterest(open_interest);
  // Ask prices step up and bid prices step down by 1 per level from the last price: at 3502 the
  // asks are 3503, 3504 and so on. The volumes start at 10 and 20, so sides and levels can be told
  // apart.
  for (int level = 0; level < ask_levels; ++level) {
    push.add_askprice(price + level + 1);
    push.add_askvolume(10 + level);
    push.add_bidprice(price - level - 1);
    push.add_bidvolume(20 + level);
  }
  return push;
}

TEST_F(CoreTest, DepthPushesBecomeClassifiedTicksForTheWindow) {
  RecordingPoster window;
  StrategyCore core;
  core.SetMainWindow(&window);
  // Start is not called here, so the cache must be initialised by hand before the first push. The
  // Handle calls then run on the test thread and need no waiting.
  core.Cache().Init();
  core.HandleDepthMarket(Push("rb2505", 3500, 1000, 50));
  core.HandleDepthMarket(Push("rb2505", 3499, 0, 50));  // no volume: unclassified, still the last tick
  core.HandleDepthMarket(Push("rb2505", 3502, 1010, 48, 7));

  const auto ticks = window.All<T_TickData>(kMsgTick);
  ASSERT_EQ(ticks.size(), 3u);
  // With no earlier tick for the symbol, the whole cumulative volume and open interest count as
  // the change.
  EXPECT_EQ(ticks[0].volume_delta, 1000);
  EXPECT_EQ(ticks[0].position_delta, 50);
  EXPECT_EQ(ticks[0].type, 1);
  EXPECT_FALSE(ticks[0].is_backtest);
  EXPECT_EQ(ticks[0].timestamp, Wall(2025, 1, 6, 10, 0, 5) * 1000 + 500);
  EXPECT_EQ(ticks[1].type, 0);
  EXPECT_EQ(ticks[1].volume_delta, 0);
  EXPECT_EQ(ticks[2].volume_delta, 1010);  // against the zero-volume tick that replaced the first
  EXPECT_EQ(ticks[2].ask_levels, 5);
  // Seven levels were pushed and five are kept. The fifth ask is 3502 + 4 + 1 = 3507, and the next
  // array slot stays 0.
  EXPECT_FLOAT_EQ(ticks[2].ask_price[4], 3507);
  EXPECT_EQ(ticks[2].ask_price[5], 0);
  EXPECT_EQ(core.LastTicks().at("rb2505").volume, 1010);
  // The core's own portfolio is marked.
  const auto position = core.Portfolio().GetPosition("rb2505");
  ASSERT_NE(position, nullptr);
  std::vector<stKLineData> bars;
  core.Cache().GetBars("rb2505", "1m", bars);
  EXPECT_FALSE(bars.empty());
}

TEST_F(CoreTest, PushesTheRecordsCannotHoldPostNothing) {
  RecordingPoster window;
  StrategyCore core;
  core.SetMainWindow(&window);
  core.Cache().Init();
  datafeed::DepthMarketPush bad_time = Push("rb2505", 3500, 1000, 50);
  bad_time.set_timestamp(-5);
  datafeed::DepthMarketPush bad_interest = Push("rb2505", 3500, 1000, 50);
  bad_interest.set_openinterest(std::nan(""));
  core.HandleDepthMarket(bad_time);
  core.HandleDepthMarket(bad_interest);
  EXPECT_TRUE(window.All<T_TickData>(kMsgTick).empty());
  // A rejected push must not become the last tick either, or the next valid push would compute its
  // changes against it.
  EXPECT_EQ(core.LastTicks().count("rb2505"), 0u);
  core.HandleDepthMarket(Push("rb2505", 3500, 1000, 50));  // the next valid push as before
  EXPECT_EQ(window.All<T_TickData>(kMsgTick).size(), 1u);
}

TEST_F(CoreTest, PushStatusCompleteRepostsTheUniverseLastTicks) {
  struct Row {
    const char* name;
    std::vector<std::string> universe;
    size_t posts;
  };
  const Row rows[] = {
      {"empty universe: only the log line", {}, 0},
      {"universe with one known symbol", {"rb2505", "sh600000"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingPoster window;
    StrategyCore core;
    core.Cache().Init();
    core.HandleDepthMarket(Push("rb2505", 3500, 1000, 50));
    // The window is attached after the push, so the tick posted for the push itself is not
    // counted. The one post in the second row is the repost for rb2505; sh600000 has no last tick
    // and is skipped.
    core.SetMainWindow(&window);
    StrategyContext::Instance().SetUniverse(row.universe);
    quorvel::strategy::testing::LogCapture log;
    datafeed::ChangePushStatus status;
    status.set_status(2);
    core.HandlePushStatus(status);
    EXPECT_TRUE(log.Contains("行情数据加载完毕。"));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(window.size(), row.posts);
  }
}

TEST_F(CoreTest, RepeatPushStatusLogsWithItsCount) {
  StrategyCore core;
  core.Cache().Init();
  quorvel::strategy::testing::LogCapture log;
  datafeed::ChangePushStatus status;
  status.set_symbol("rb2505");
  status.set_status(1);
  status.set_count(240);
  core.HandlePushStatus(status);
  // The message is reused with its symbol and count unchanged, so the 240 appears in the
  // completion line as well as in the start line.
  status.set_status(0);
  core.HandlePushStatus(status);
  // Once per symbol and resubscription: debug lines.
  EXPECT_TRUE(log.Contains("[debug] 开始重复推送今日Tick行情数据，[rb2505] 240..."));
  EXPECT_TRUE(log.Contains("[debug] 重复推送已完成，[rb2505] 记录数=240。"));
}

TEST_F(CoreTest, KLineRepliesGoStraightToTheWindow) {
  RecordingPoster window;
  StrategyCore core;
  datafeed::KLineDataRsp reply;
  reply.set_symbol("rb2505");
  reply.set_ktype("1m");
  core.OnKLineDataRsp(reply);  // no window yet: ignored
  core.SetMainWindow(&window);
  core.OnKLineDataRsp(reply);
  ASSERT_EQ(window.size(), 1u);
  const auto* posted = window.PayloadAt<T_UpdateKLineDataRsp>(0);
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->symbol, "rb2505");
  EXPECT_TRUE(posted->bars.empty());
}

TEST_F(CoreTest, FeedCallbacksOnlyQueueCopies) {
  RecordingPoster window;
  StrategyCore core;
  core.SetMainWindow(&window);
  ASSERT_TRUE(core.Start(StrategyRunParams{}, nullptr).ok());
  {
    const datafeed::DepthMarketPush push = Push("rb2505", 3500, 1000, 50);
    // Unlike HandleDepthMarket, this callback queues the work for the strategy thread, so it needs
    // a started core and has to copy the message.
    core.OnDepthMarketPush(push);
  }  // the caller's message is gone before the task runs
  ASSERT_TRUE(WaitFor([&] { return window.All<T_TickData>(kMsgTick).size() == 1; }));
  core.Stop();
  EXPECT_EQ(window.All<T_TickData>(kMsgTick)[0].symbol, "rb2505");
}

// Loading the universe's instruments says nothing at info level: the line
// per futures contract is a diagnostic.
TEST(UniverseInstrumentsTest, FuturesContractsAreLoggedAtDebugOnly) {
  // Reference data is process-wide and no fixture restores it here, so the current set is kept and
  // published again at the end.
  const auto saved = CurrentReferenceData();
  auto data = std::make_shared<ReferenceData>();
  stInstrumentData contract;
  contract.symbol = "rb2601";
  contract.name = "螺纹钢2601";
  contract.price_tick = 1;
  data->instrumentMap[contract.symbol] = contract;
  stStocks stock;
  stock.symbol = "sh600000";
  stock.code = "600000";
  stock.name = "浦发银行";
  data->stockMap[stock.symbol] = stock;
  PublishReferenceData(data);
  {
    quorvel::strategy::testing::LogCapture log;
    // One futures contract, one stock and one symbol found in neither map: only the contract
    // writes the debug line, and the unknown symbol is left out without an entry.
    StrategyCore::LoadUniverseInstruments({"rb2601", "sh600000", "unknown"});
    EXPECT_EQ(log.Count("[info]"), 0u) << log.text();
    EXPECT_EQ(log.Count("[debug] future rb2601---->0"), 1u) << log.text();
  }
  const auto loaded = UniverseInstruments();
  EXPECT_EQ(loaded.count("rb2601"), 1u);
  EXPECT_EQ(loaded.count("sh600000"), 1u);
  EXPECT_EQ(loaded.count("unknown"), 0u);
  PublishReferenceData(saved);
}

}  // namespace
}  // namespace quorvel::strategy
