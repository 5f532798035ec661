// The strategy core against the in-process sandbox: the quote feed through
// the terminal's feed client, the trading centre through the order client,
// and local backtest replays from the tick server.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <zov/clock.h>
#include <zov/time_text.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "net/channels.h"
#include "net/data_center_client.h"
#include "net/session_token.h"
#include "net/trade_client.h"
#include "quorvel/net/data_feed_client.h"
#include "recording_script_host.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy/backtest_report.h"
#include "strategy/order_forwarding.h"
#include "strategy/replay_tick_source.h"
#include "strategy/strategy_core.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_versions.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {

using quorvel::net::TradeReply;

namespace {

using quorvel::strategy::testing::RecordingPoster;
using quorvel::strategy::testing::RecordingScriptHost;
using quorvel::strategy::testing::Wall;

// Wall() values are exchange wall-clock seconds while a ManualClock takes UTC milliseconds, so the
// tests subtract this offset and multiply by 1000. For example, 09:00 in Shanghai becomes 01:00
// UTC.
constexpr int64_t kUtcOffsetS = zov::kExchangeUtcOffsetSeconds;

// Polls until the predicate holds or the limit passes. The predicate runs at least once and may
// run many times, so one with side effects, like the quote push below, must stand being repeated.
template <typename Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The deadline is looked at only after a failed try, so the predicate gets one more chance
    // after the last sleep.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The context is one instance shared by the whole test binary. Starting it with empty handles
// drops the pointers to a test's own cache, portfolio and window before those objects die, and the
// universe, day count and session token go back to empty for the next test.
void ResetContext() {
  StrategyContext::Instance().Start(EngineHandles{}, StrategyRunParams{}, nullptr);
  StrategyContext::Instance().SetUniverse({});
  StrategyContext::Instance().SetTradingDays(0);
  quorvel::net::ClearSessionToken();
}

// A live world at Monday 2025-01-06 10:00:00 exchange time, pushes on demand.
class LiveWorldTest : public ::testing::Test {
 protected:
  LiveWorldTest() : clock_((Wall(2025, 1, 6, 10, 0, 0) - kUtcOffsetS) * 1000) {
    sandbox::SandboxOptions options = sandbox::SandboxOptions::ForTests();
    options.clock = &clock_;
    world_ = std::make_unique<sandbox::Sandbox>(options);
    sandbox::LiveServicesOptions live_options;
    live_options.quote_feed.push_interval_ms = 0;
    live_options.trading.match_interval_ms = 0;
    // Services are added while the sandbox is not yet running; SetUp starts it afterwards, once
    // its clock and services are in place.
    live_ = sandbox::AddLiveServices(*world_, live_options);
  }
  // Starting here and not in the constructor allows an ASSERT, which returns from the function on
  // failure and so cannot be used in a constructor.
  void SetUp() override { ASSERT_TRUE(world_->Start().ok()); }
  void TearDown() override { ResetContext(); }

  // Declared before the sandbox, which holds a pointer to it through its options: members are
  // destroyed in reverse order, so the clock outlives the sandbox.
  zov::ManualClock clock_;
  std::unique_ptr<sandbox::Sandbox> world_;
  sandbox::LiveServices live_;
};

// Follows a quote along its whole way: the sandbox pushes it, the feed client receives it and
// hands it to the core, and the core posts it to the window and builds bars from it in its cache.
TEST_F(LiveWorldTest, QuoteFeedPushesBecomeTicksAndMinuteBars) {
  RecordingPoster window;
  StrategyCore core;
  core.SetMainWindow(&window);
  ASSERT_TRUE(core.Start(StrategyRunParams{}, nullptr).ok());
  CDataFeedClient feed;
  feed.SetServerUrl(world_->Address("quote_feed"));
  // The core is started and registered before the feed's IO thread runs, so the first push already
  // has a receiver.
  feed.RegisterSpi(&core);
  feed.SetSubscriptions({"rb2505"});
  feed.Start();
  feed.StartIoThread();
  auto ticks = [&] { return window.All<T_TickData>(kMsgTick).size(); };
  // The feed pushes once the subscription has arrived.
  ASSERT_TRUE(WaitFor([&] {
    live_.quote_feed->PushNow();
    // Gives the push time to cross the connection before counting. Several tries may each deliver
    // a tick, which is why the condition is at least one and not exactly one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ticks() >= 1;
  }));
  // The reference for the second wait. The manual clock moves only when told to, so a tick pushed
  // after the 60 second advance is told apart by its timestamp alone.
  const int64_t first_ms = window.All<T_TickData>(kMsgTick).front().timestamp;
  clock_.Advance(60'000);
  live_.quote_feed->PushNow();
  // The feed's end-of-load status posts the last tick again, so only a tick
  // of the next minute shows that the push has arrived.
  ASSERT_TRUE(WaitFor([&] {
    const auto all = window.All<T_TickData>(kMsgTick);
    return std::any_of(all.begin(), all.end(),
                       [&](const T_TickData& tick) { return tick.timestamp >= first_ms + 60'000; });
  }));
  // The feed stops before the core it calls into, and both stop before the results are read, so
  // nothing is still being added while the checks run.
  feed.Stop();
  core.Stop();

  const auto received = window.All<T_TickData>(kMsgTick);
  EXPECT_EQ(received.front().symbol, "rb2505");
  EXPECT_FALSE(received.front().is_backtest);
  EXPECT_GT(received.front().price, 0);
  std::vector<stKLineData> bars;
  core.Cache().GetBars("rb2505", "1m", bars);
  EXPECT_GE(bars.size(), 2u);  // the finished minute and the one under way
}

// Sends an order through the forwarding functions to the sandbox's trading centre and reads the
// position back the same way. The strategy's owner and the session token must belong to the same
// user, here 1001.
TEST_F(LiveWorldTest, ForwardedMarketBuyOpenShowsAmongTheOpenHolds) {
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.name = "forwarding";
  record.init_cash = 1'000'000;
  const int strategy_id = world_->state().CreateStrategy(record).strategy_id;
  quorvel::net::SetSessionToken(world_->state().OpenSession(1001));
  CTradeClient client(CreateLargeMessageChannel(world_->Address("trading_center")),
                      world_->Address("trading_center"), nullptr);
  StrategyCore core;
  // The forwarding functions below take no client argument, so the core is given the client before
  // it starts and the orders are sent only after that.
  core.SetOrderClient(&client);
  ASSERT_TRUE(core.Start(StrategyRunParams{}, nullptr).ok());

  // A market order carries price 0. The holds are queried right after the reply with no wait in
  // between, so this test relies on the fill being booked by the time the reply arrives.
  const TradeReply reply = SubmitBuyOpenOrder(strategy_id, "rb2505", 0, 2, "MKT");
  EXPECT_TRUE(reply.ok()) << reply.message;
  // Queried before the core stops, while the order client is still in place.
  const std::vector<OpenHoldInfo> holds = QueryStrategyOpenHolds(strategy_id, "rb2505", 0);
  core.Stop();
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_EQ(holds[0].symbol, "rb2505");
  EXPECT_EQ(holds[0].open_volume, 2);
}

// ---- replay

struct ReplayRun {
  std::vector<std::string> universe;
  // Dates may be written 2025-01-06 or 20250106, and one run may mix both. The run brings them to
  // the compact form: the New Year test passes 2022-12-26 and reads back 20221226.
  std::string start;
  std::string end;
  // When true, ticks are posted to the window during the run and no chart bars are posted at its
  // end.
  bool live_tick_replay = false;
};

// Points the context and a core at one run: dates, universe, window, host, ticks.
void PrepareReplay(StrategyCore& core, IScriptHost& host, IMainWindowPoster& window, const ReplayRun& run,
                   std::shared_ptr<IReplayTickSource> source) {
  // Call this before each run, also when the core is new, because the context is shared and still
  // holds the run before. It only sets things up; the caller starts the replay and can add
  // handlers or bars in between.
  StrategyRunParams params;
  // An arbitrary id that comes back in the finish message, where the New Year test checks it.
  params.strategy_id = 9;
  params.run_mode = kRunModeLocalBacktest;
  params.start_date = run.start;
  params.end_date = run.end;
  // The context keeps plain pointers to this core's cache and portfolio and to the window. They
  // must stay alive until the context is started again or reset.
  StrategyContext::Instance().Start(EngineHandles{nullptr, &core.Cache(), &core.Portfolio(), &window}, params,
                                    nullptr);
  StrategyContext::Instance().SetUniverse(run.universe);
  StrategyContext::Instance().SetTradingDays(0);
  core.SetScriptHost(&host);
  core.SetMainWindow(&window);
  core.SetReplayTicksToWindow(run.live_tick_replay);
  core.SetReplayTickSource(std::move(source));
  core.Portfolio().SetTradeLineStream(nullptr);
  // The cache is initialised last, so a test that puts in bars of its own or loads history does so
  // after this function returns.
  core.Cache().Init();
}

// Gives each test a running sandbox plus one host, window and core for the common case. Tests that
// need several runs create further cores and windows and share the tick source.
class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world_.Start().ok()); }
  void TearDown() override { ResetContext(); }

  // Runs one replay on the test thread through the recording host.
  void Run(const ReplayRun& run) {
    PrepareReplay(core_, host_, window_, run, Server());
    core_.RunLocalBacktest();
  }
  std::shared_ptr<IReplayTickSource> Server() {
    // Created on first use, because the server's address is asked for only once the sandbox has
    // started. Later calls return the same source, which tests also query directly to learn what a
    // run should have seen.
    if (!source_) source_ = MakeTicksServerTickSource(world_.Address("ticks_server"));
    return source_;
  }
  // Posted messages without the strategy log lines, with their post index.
  std::vector<std::pair<uint32_t, size_t>> Posts() const {
    std::vector<std::pair<uint32_t, size_t>> out;
    for (size_t idx = 0; idx < window_.size(); ++idx) {
      // Log lines can fall between any two other posts. Leaving them out lets tests compare
      // neighbouring messages, while the kept index still finds the payload in the full list.
      if (window_.MessageAt(idx) != kMsgStrategyLog) out.emplace_back(window_.MessageAt(idx), idx);
    }
    return out;
  }
  std::vector<uint32_t> Messages() const {
    std::vector<uint32_t> out;
    for (const auto& post : Posts()) out.push_back(post.first);
    return out;
  }
  size_t CountOf(uint32_t message) const {
    const auto all = Messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), message));
  }

  sandbox::Sandbox world_{sandbox::SandboxOptions::ForTests()};
  std::shared_ptr<IReplayTickSource> source_;
  RecordingScriptHost host_;
  RecordingPoster window_;
  // Declared after the source, host and window it points to, so it is destroyed before them.
  StrategyCore core_;
  quorvel::strategy::testing::LogCapture log_;
};

// The console's "[system]" lines of a local run read the exchange's clock on a machine in
// any zone: the lines before the first tick carry the terminal's clock, the last the run's.
TEST_F(ReplayTest, SystemLinesShowTheExchangeClockInEveryZone) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because the setenv calls below may change or free the memory that getenv
  // returned.
  const std::string saved_tz = saved != nullptr ? saved : "";
  zov::ManualClock clock{(Wall(2025, 1, 8, 9, 0, 0) - kUtcOffsetS) * 1000};  // 09:00 in Shanghai
  // The clock stands on 8 January while the run replays 6 January, so the date in a line's prefix
  // shows which of the two clocks it was written from.
  StrategyContext::Instance().SetClock(&clock);
  std::vector<std::vector<std::string>> per_zone;
  for (const char* zone : {"UTC", "Asia/Shanghai"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    RecordingPoster window;
    StrategyCore core;
    PrepareReplay(core, host_, window, {{"sh600000"}, "2025-01-06", "20250106", false}, Server());
    core.RunLocalBacktest();
    std::vector<std::string> lines;
    for (const auto& update : window.All<T_UpdateStrategyLog>(kMsgStrategyLog)) {
      for (const auto& line : update.logs) {
        // The text without the run's elapsed time.
        const std::string text = RenderStrategyLogLine(line);
        // Elapsed time differs between runs and would spoil the comparison of zones. Where the
        // marker is absent, find returns npos and substr keeps the whole line.
        if (line.level == kLogSystem) lines.push_back(text.substr(0, text.find("用时")));
      }
    }
    ASSERT_GE(lines.size(), 2u);
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text.
    EXPECT_EQ(lines.front().rfind("2025-01-08 09:00:00 [system] 回测区间", 0), 0u) << lines.front();
    // The closing line carries 15:30 of the replayed day, although the terminal's clock still
    // reads 8 January.
    EXPECT_EQ(lines.back().rfind("2025-01-06 15:30:00 [system] 本地回测完成", 0), 0u) << lines.back();
    per_zone.push_back(lines);
  }
  ::setenv("TZ", saved_tz.c_str(), 1);
  ::tzset();
  // The context outlives this test but the clock is a local variable, so the pointer has to be
  // taken back before the function ends.
  StrategyContext::Instance().SetClock(nullptr);
  ASSERT_EQ(per_zone.size(), 2u);
  EXPECT_EQ(per_zone[0], per_zone[1]);
}

// Days after today have no ticks yet: a run that ends after today stops at
// today, and one that starts after it is refused, each said once.
TEST_F(ReplayTest, ARunPastTodayStopsAtTodayOrIsRefused) {
  zov::ManualClock clock{(Wall(2025, 1, 8, 9, 0, 0) - kUtcOffsetS) * 1000};  // 09:00 in Shanghai
  StrategyContext::Instance().SetClock(&clock);
  // Today is Wednesday 8 January, so of Monday the 6th to Friday the 10th only Monday, Tuesday and
  // Wednesday are replayed: three trading days. The end date in the run parameters is moved to
  // today as well.
  Run({{"sh600000"}, "2025-01-06", "20250110", false});
  const char* stopped = "回测结束日期 20250110 晚于今天 20250108，今天之后还没有行情，回测到 20250108 为止";
  EXPECT_EQ(log_.Count(stopped), 1u) << log_.text();
  EXPECT_EQ(StrategyContext::Instance().TradingDays(), 3);
  EXPECT_EQ(StrategyContext::Instance().RunParams().end_date, "20250108");

  RecordingPoster window;
  StrategyCore core;
  // The second run starts tomorrow by this clock. It is refused before any day is counted, so the
  // day count stays at the 0 set during preparation.
  PrepareReplay(core, host_, window, {{"sh600000"}, "2025-01-09", "20250110", false}, Server());
  core.RunLocalBacktest();
  EXPECT_EQ(log_.Count("回测开始日期 20250109 晚于今天 20250108，还没有行情，已拒绝"), 1u) << log_.text();
  EXPECT_EQ(StrategyContext::Instance().TradingDays(), 0);
  StrategyContext::Instance().SetClock(nullptr);
}

// The ticks of today's hours that have not happened yet are not traded on,
// even when the source hands them out: the run stops at the exchange clock.
TEST_F(ReplayTest, ARunEndingTodayStopsAtTheExchangeClocksNow) {
  // Two units meet in this test: the context's Timestamp() is compared as exchange wall seconds,
  // while the clock needs UTC milliseconds.
  const int64_t now_s = Wall(2025, 1, 8, 10, 30, 0);  // exchange wall seconds
  zov::ManualClock clock{(now_s - kUtcOffsetS) * 1000};
  StrategyContext::Instance().SetClock(&clock);
  int64_t latest_data = 0;
  host_.on_call = [&](const std::string& name) {
    // Keeps the latest time at which handle_data ran. Starting from 0, it also fails the lower
    // bound below if the callback never ran.
    if (name == "handle_data") latest_data = std::max(latest_data, StrategyContext::Instance().Timestamp());
  };
  Run({{"sh600000"}, "2025-01-08", "20250108", false});
  auto ticks = source_->DayTicks("20250108", "sh600000");
  ASSERT_TRUE(ticks.ok());
  // Tick timestamps are milliseconds, hence the division. Without ticks later than 10:30 the upper
  // bound below would hold even if the run did not stop at the clock.
  ASSERT_GT(ticks->back().timestamp / 1000, now_s) << "the source must hold the afternoon for this check";
  EXPECT_GT(latest_data, Wall(2025, 1, 8, 9, 30, 0));
  EXPECT_LE(latest_data, now_s);
  // A day cut short at 10:30 still gets its day end, exactly once.
  EXPECT_EQ(host_.Count("after_trading"), 1u);
  StrategyContext::Instance().SetClock(nullptr);
}

// Checks one long run from several sides: the calendar, the number of daily callbacks, one
// handle_data per minute with ticks, the order of the posts, and the report against the last
// summary.
TEST_F(ReplayTest, TwoWeeksOverNewYearFollowTheCalendarAndTheCallbackRules) {
  // Minutes of tick time at which handle_data ran, and a holding so day ends post hold rows.
  std::vector<int64_t> data_minutes;
  host_.on_call = [&](const std::string& name) {
    if (name == "handle_data") data_minutes.push_back(StrategyContext::Instance().Timestamp() / 60);
    // The host counts a call before it runs this handler, so a count of 1 means the first trading
    // day. The purchase is made once and held to the end, which gives each day end a hold row.
    if (name == "before_trading" && host_.Count("before_trading") == 1) {
      core_.Portfolio().set_starting_cash(1'000'000);
      double price = 10;
      ASSERT_TRUE(
          core_.Portfolio().OrderShares(StrategyContext::Instance().Timestamp(), "sh600000", price, 100));
    }
  };
  Run({{"sh600000"}, "2022-12-26", "20230106", false});

  EXPECT_TRUE(log_.Contains(
      "[warning] 回测日期范围 [2022-2023] 超出假期表覆盖年份(2023–2026)，交易日/假期可能不准确"));
  EXPECT_TRUE(log_.Contains("假期 [20230102] 跳过"));
  EXPECT_TRUE(log_.Contains("本地回测完成"));
  // Monday 26 to Friday 30 December gives five days. 2 January is a holiday and the weekends drop
  // out, so 3 to 6 January adds four: nine in all.
  EXPECT_EQ(StrategyContext::Instance().TradingDays(), 9);
  EXPECT_EQ(StrategyContext::Instance().RunParams().start_date, "20221226");
  for (const char* daily : {"before_trading", "open_auction", "close_auction", "after_trading"}) {
    EXPECT_EQ(host_.Count(daily), 9u) << daily;
  }
  // handle_data: once for every minute that has ticks, in order.
  std::set<int64_t> tick_minutes;
  for (const char* day : {"20221226", "20221227", "20221228", "20221229", "20221230", "20230103", "20230104",
                          "20230105", "20230106"}) {
    auto ticks = source_->DayTicks(day, "sh600000");
    ASSERT_TRUE(ticks.ok());
    for (const auto& tick : *ticks) tick_minutes.insert(tick.timestamp / 60000);
  }
  // Equal sizes, sorted order and no duplicates together show one call per minute. Both sides
  // count minutes since the epoch: seconds divided by 60 here, milliseconds divided by 60000
  // there.
  EXPECT_EQ(data_minutes.size(), tick_minutes.size());
  EXPECT_TRUE(std::is_sorted(data_minutes.begin(), data_minutes.end()));
  EXPECT_EQ(std::set<int64_t>(data_minutes.begin(), data_minutes.end()).size(), data_minutes.size());

  // Each day end posts the summary, then the hold row; the run ends with the
  // summary, the chart bars (no live replay) and the finish message.
  const auto messages = Messages();
  size_t day_ends = 0;
  for (size_t idx = 0; idx + 1 < messages.size(); ++idx) {
    // The comparison adds 0 or 1. The summary posted at the end of the run is followed by chart
    // bars and not by a hold row, so it is not counted as a tenth day end.
    day_ends += messages[idx] == kMsgPortfolioSummary && messages[idx + 1] == kMsgHoldRow;
  }
  EXPECT_EQ(day_ends, 9u);
  // Guards the index arithmetic below: with fewer than three messages, size() - 3 would wrap
  // around to a huge unsigned value.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), kMsgBacktestChart);
  EXPECT_EQ(messages[messages.size() - 3], kMsgPortfolioSummary);
  EXPECT_EQ(messages[messages.size() - 2], kMsgBacktestBars);
  EXPECT_EQ(messages.back(), kMsgBacktestFinished);
  const auto posts = Posts();
  // The second member of a post is its index in the window's full list, log lines included; an
  // index into the filtered list would fetch the wrong payload.
  const auto* finished = window_.PayloadAt<BacktestFinished>(posts.back().second);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->strategy_id, 9);
  // The report's days are the day ends, its total the last summary's.
  ASSERT_EQ(finished->report.days.size(), 9u);
  EXPECT_EQ(finished->report.balance.trade_days, 9);
  const auto* last = window_.PayloadAt<PortfolioSummary>(posts[posts.size() - 3].second);
  ASSERT_NE(last, nullptr);
  EXPECT_DOUBLE_EQ(finished->report.balance.equity, last->total_value);
  EXPECT_DOUBLE_EQ(finished->report.days.back().total_value, last->total_value);
  const auto* chart = window_.PayloadAt<BacktestChartBars>(posts[posts.size() - 2].second);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->symbol, "sh600000");
  EXPECT_FALSE(chart->bars.at("1m").empty());
  // For mktime a negative tm_isdst means that it is not known whether daylight saving applies.
  EXPECT_EQ(chart->bars.at("1m").front().tm_isdst, -1);
  EXPECT_GT(core_.PreviousCloses().at("sh600000"), 0);
}

// A window that takes only the log and the report (the console's) gets no
// summaries, hold rows or chart bars made for it, and the same report.
TEST_F(ReplayTest, AWindowGetsOnlyWhatItTakes) {
  host_.on_call = [&](const std::string& name) {
    if (name == "before_trading" && host_.Count("before_trading") == 1) {
      core_.Portfolio().set_starting_cash(1'000'000);
      double price = 10;
      ASSERT_TRUE(
          core_.Portfolio().OrderShares(StrategyContext::Instance().Timestamp(), "sh600000", price, 100));
    }
  };
  Run({{"sh600000"}, "20230103", "20230104", false});
  ASSERT_EQ(CountOf(kMsgBacktestFinished), 1u);
  BacktestReport full = window_.All<BacktestFinished>(kMsgBacktestFinished).front().report;
  // Elapsed time is the one part expected to differ between two equal runs, so it is cleared in
  // both reports before they are compared.
  full.balance.backtest_times.clear();  // the run's elapsed time
  // The product is above zero only if all three messages were posted. It shows that the full
  // window did get what the console window must go without.
  EXPECT_GT(CountOf(kMsgBacktestBars) * CountOf(kMsgPortfolioSummary) * CountOf(kMsgHoldRow), 0u);

  RecordingPoster console;
  // Lists the messages this window accepts; the run should leave out work for the others.
  console.takes = {kMsgStrategyLog, kMsgBacktestFinished};
  StrategyCore core;
  PrepareReplay(core, host_, console, {{"sh600000"}, "20230103", "20230104", false}, Server());
  // The handler is replaced because the first one trades in the fixture's core, while this run
  // uses its own.
  host_.on_call = [&](const std::string& name) {
    // The host is shared and its counts go on: the first run had two trading days, so the third
    // before_trading is the first day of this run.
    if (name == "before_trading" && host_.Count("before_trading") == 3) {
      core.Portfolio().set_starting_cash(1'000'000);
      double price = 10;
      ASSERT_TRUE(
          core.Portfolio().OrderShares(StrategyContext::Instance().Timestamp(), "sh600000", price, 100));
    }
  };
  core.RunLocalBacktest();
  for (uint32_t left_out : {kMsgBacktestBars, kMsgPortfolioSummary, kMsgHoldRow}) {
    EXPECT_TRUE(console.All<PortfolioSummary>(left_out).empty()) << left_out;
    EXPECT_TRUE(console.All<Position>(left_out).empty()) << left_out;
    EXPECT_TRUE(console.All<BacktestChartBars>(left_out).empty()) << left_out;
  }
  auto finished = console.All<BacktestFinished>(kMsgBacktestFinished);
  ASSERT_EQ(finished.size(), 1u);
  finished.front().report.balance.backtest_times.clear();
  EXPECT_EQ(finished.front().report.closes.size(), full.closes.size());
  // Comparing the formatted text checks the figures a user sees in one step, without naming each
  // field.
  EXPECT_EQ(FormatBacktestReportBlock(finished.front().report), FormatBacktestReportBlock(full));
  EXPECT_FALSE(console.All<T_UpdateStrategyLog>(kMsgStrategyLog).empty());
}

TEST_F(ReplayTest, LiveTickReplayPostsTicksAndNoChartBars) {
  Run({{"sh600000"}, "20230103", "20230103", true});
  EXPECT_EQ(CountOf(kMsgBacktestBars), 0u);
  EXPECT_EQ(CountOf(kMsgBacktestFinished), 1u);
  const auto ticks = window_.All<T_TickData>(kMsgTick);
  ASSERT_FALSE(ticks.empty());  // unpaced: ticks 0, 1000, 2000, ... of the day
  EXPECT_TRUE(ticks.front().is_backtest);
  EXPECT_EQ(ticks.front().type, 0);  // the first tick of the day is never classified
  // The first tick of a day has no earlier tick to take a difference from, so its volume delta is
  // 0.
  EXPECT_EQ(ticks.front().volume_delta, 0);
}

TEST_F(ReplayTest, PacedReplayPostsEveryTickAndSleepsBetween) {
  struct Row {
    const char* name;
    int32_t speed;
    // The pause is 1000 ms divided by the speed: 250 ms at 4 ticks a second. At 2000 a second that
    // would be half a millisecond, and the expected pause is a whole 1 ms.
    int32_t sleep_ms;  // per tick; 0: no pause
  };
  const Row rows[] = {{"unpaced", 0, 0}, {"2000 ticks a second", 2000, 1}, {"4 ticks a second", 4, 250}};
  auto day = Server()->DayTicks("20230103", "sh600000");
  ASSERT_TRUE(day.ok());
  const size_t day_ticks = day->size();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingPoster window;
    StrategyCore core;
    std::vector<int32_t> sleeps;
    // The sleeper only records the pauses asked for, so the slow row does not really wait 250 ms
    // for each tick.
    core.SetReplaySleeper([&](int32_t ms) { sleeps.push_back(ms); });
    core.SetReplaySpeed(row.speed);
    PrepareReplay(core, host_, window, {{"sh600000"}, "20230103", "20230103", true}, Server());
    core.RunLocalBacktest();
    const size_t posted = window.All<T_TickData>(kMsgTick).size();
    if (row.speed == 0) {
      // Rounds up, since tick 0 is posted too: 2500 ticks would give (2500 + 999) / 1000 = 3
      // posts, for ticks 0, 1000 and 2000.
      EXPECT_EQ(posted, (day_ticks + 999) / 1000);  // ticks 0, 1000, 2000, ...
      EXPECT_TRUE(sleeps.empty());
    } else {
      EXPECT_EQ(posted, day_ticks);
      ASSERT_EQ(sleeps.size(), day_ticks);
      EXPECT_EQ(sleeps.front(), row.sleep_ms);
    }
  }
}

TEST_F(ReplayTest, NightTicksOfTheEveningBeforeFireNoAuction) {
  std::vector<int64_t> auction_times;
  host_.on_call = [&](const std::string& name) {
    if (name == "open_auction" || name == "close_auction") {
      auction_times.push_back(StrategyContext::Instance().Timestamp());
    }
  };
  Run({{"rb2505"}, "20250106", "20250107", false});
  // The case is real: the trading date's list starts with the evening before.
  auto ticks = Server()->DayTicks("20250106", "rb2505");
  ASSERT_TRUE(ticks.ok());
  ASSERT_FALSE(ticks->empty());
  EXPECT_LT(ticks->front().timestamp, Wall(2025, 1, 6) * 1000);
  // Two trading days give one opening and one closing auction each, with none added by the night
  // ticks.
  EXPECT_EQ(host_.Count("open_auction"), 2u);
  EXPECT_EQ(host_.Count("close_auction"), 2u);
  ASSERT_EQ(auction_times.size(), 4u);
  const int64_t day1 = Wall(2025, 1, 6);
  // Entries 0 and 1 are the first day's opening and closing auction. An auction fired by a tick of
  // the evening before would lie before this day's midnight and fail the lower bound of 09:26.
  EXPECT_GE(auction_times[0], day1 + 9 * 3600 + 26 * 60);
  EXPECT_LT(auction_times[0], day1 + 10 * 3600);
  EXPECT_GE(auction_times[1], day1 + 14 * 3600 + 58 * 60);
}

// What a trader checks first: the calendar, the clock of night trades, the
// session's last bar and the account's value from the first callback on.
TEST_F(ReplayTest, ClockCalendarAndValueAreWhatTheMarketSaid) {
  struct Seen {
    std::vector<std::pair<int64_t, int64_t>> bars_1m;  // (bar end, clock when it arrived)
    int64_t first_data_clock = 0;
    // -1 marks that handle_data has not run yet; the handler below uses it to record the first
    // call only.
    double first_data_total = -1;
    std::string first_order_time;
    const quorvel::strategy::testing::LogCapture* log = nullptr;
  };
  struct Row {
    const char* name;
    ReplayRun run;
    bool trade_at_first_data;  // a 1-lot buy_open of the first symbol
    // Runs after the replay but before the context is reset, so a check may still read the
    // context's day count.
    std::function<void(const Seen&)> check;
  };
  const int64_t jan2 = Wall(2024, 1, 2);
  const Row rows[] = {
      {"2026's holidays are skipped",
       {{}, "2026-01-26", "2026-02-27"},
       false,
       [&](const Seen& seen) {
         // The range has 25 weekdays. The holiday week of 16 to 20 February and Monday the 23rd
         // take away six, which leaves 19. The universe is empty, so days are counted without any
         // ticks.
         EXPECT_EQ(StrategyContext::Instance().TradingDays(), 19);
         EXPECT_TRUE(seen.log->Contains("假期 [20260216] 跳过"));
         EXPECT_TRUE(seen.log->Contains("假期 [20260223] 跳过"));
         EXPECT_FALSE(seen.log->Contains("超出假期表覆盖年份"));
       }},
      {"night bars show their own times",
       {{"rb2405"}, "20240103", "20240103"},
       true,
       [&](const Seen& seen) {
         // The trading day 2024-01-03 starts with the night of 2024-01-02, 21:00-23:00.
         EXPECT_GE(seen.first_data_clock, jan2 + 21 * 3600);
         EXPECT_LT(seen.first_data_clock, jan2 + 21 * 3600 + 60);
         // Sixteen characters reach as far as the minute, so the seconds of the fill do not
         // matter.
         EXPECT_EQ(seen.first_order_time.substr(0, 16), "2024-01-02 21:00");
         ASSERT_FALSE(seen.bars_1m.empty());
         // A bar is stamped with its end, so the minute that opens at 21:00 carries 21:01.
         EXPECT_EQ(seen.bars_1m.front().first, jan2 + 21 * 3600 + 60);
         size_t night_bars = 0;
         for (const auto& [end, clock] : seen.bars_1m) {
           // The bars of the day session end later than 23:00 of the evening before, so this keeps
           // just the two night hours: 120 bars of one minute.
           if (end <= jan2 + 23 * 3600) {
             ++night_bars;
             EXPECT_GE(clock, end);
             EXPECT_LT(clock, end + 60);  // with the next minute's first tick, or at the session's end
           }
         }
         EXPECT_EQ(night_bars, 120u);  // 21:01 .. 23:00
       }},
      {"the session's last bar arrives at its end on the last day",
       {{"sh600000"}, "20240102", "20240102"},
       false,
       [&](const Seen& seen) {
         ASSERT_FALSE(seen.bars_1m.empty());
         EXPECT_EQ(seen.bars_1m.back().first, jan2 + 15 * 3600);
         // No tick follows to close the last minute, so the end of the session has to do it: the
         // bar ending at 15:00 arrives with the clock at 15:00.
         EXPECT_EQ(seen.bars_1m.back().second, jan2 + 15 * 3600);
         // The morning's last bar comes at the lunch break, not at 13:00.
         const auto morning_end =
             std::find_if(seen.bars_1m.begin(), seen.bars_1m.end(),
                          [&](const auto& bar) { return bar.first == jan2 + 11 * 3600 + 1800; });
         ASSERT_NE(morning_end, seen.bars_1m.end());
         EXPECT_EQ(morning_end->second, jan2 + 11 * 3600 + 1800);
       }},
      {"the account is worth its cash at the first callback",
       {{"sh600000"}, "20240102", "20240102"},
       false,
       [&](const Seen& seen) { EXPECT_DOUBLE_EQ(seen.first_data_total, 1'000'000); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    quorvel::strategy::testing::LogCapture log;
    RecordingScriptHost host;
    StrategyCore core;
    core.Portfolio().set_starting_cash(1'000'000);
    if (!row.run.universe.empty()) {
      // Contract terms are set before the run, so the order in handle_data is priced with them:
      // one lot at 3500 with multiplier 10 and ratio 0.1 ties up 3500 of margin.
      const PositionPtr pos = core.Portfolio().GetPosition(row.run.universe.front());
      pos->multiplier = 10;
      pos->long_margin_ratio = 0.1;
    }
    Seen seen;
    seen.log = &log;
    host.on_bar = [&](const Py_stKLineData& bar) {
      if (bar.type == "1m")
        seen.bars_1m.emplace_back(bar.kdata.timestamp, StrategyContext::Instance().Timestamp());
    };
    host.on_call = [&](const std::string& name) {
      // Only the first handle_data is of interest; once the total is recorded, later calls return
      // here.
      if (name != "handle_data" || seen.first_data_total >= 0) return;
      seen.first_data_clock = StrategyContext::Instance().Timestamp();
      seen.first_data_total = core.Portfolio().total_value;
      if (!row.trade_at_first_data) return;
      double price = 3500;
      const OrderPtr order =
          core.Portfolio().BuyOpen(seen.first_data_clock, row.run.universe.front(), price, 1);
      if (order) seen.first_order_time = order->datetime;
    };
    PrepareReplay(core, host, window_, row.run, Server());
    core.RunLocalBacktest();
    row.check(seen);
    // This row's core is about to go out of scope, and the context still points into it.
    ResetContext();
  }
}

TEST_F(ReplayTest, AMondayStartTakesFridaysCloseAsThePreviousClose) {
  PrepareReplay(core_, host_, window_, {{"sh600000"}, "20230109", "20230109", false}, Server());
  // After the timestamp come open, close, high, low and volume, so the two closes are 10.2 for
  // Thursday and 10.5 for Friday.
  stKLineData thursday{Wall(2023, 1, 5), 10.0, 10.2, 10.3, 9.9, 1000};
  stKLineData friday{Wall(2023, 1, 6), 10.2, 10.5, 10.6, 10.1, 1200};
  // Put in after the preparation has initialised the cache, and before the run looks for a
  // previous close.
  core_.Cache().PutBars("sh600000", "1d", {thursday, friday});
  std::vector<double> pre_closes;
  host_.on_tick = [&](const T_TickData& tick) { pre_closes.push_back(tick.pre_close); };
  core_.RunLocalBacktest();
  ASSERT_FALSE(pre_closes.empty());
  // 9 January 2023 is a Monday, so the previous close must reach back over the weekend to Friday's
  // 10.5 and not to Thursday's 10.2.
  EXPECT_DOUBLE_EQ(pre_closes.front(), 10.5);
}

TEST_F(ReplayTest, HistoryFromTheTickServerGivesTheFirstPreviousClose) {
  PrepareReplay(core_, host_, window_, {{"sh600000"}, "20230109", "20230109", false}, Server());
  core_.SetTicksServerAddress(world_.Address("ticks_server"));
  // Loaded between preparation and run: the previous close of the first day comes from the daily
  // bars this puts into the cache.
  core_.LoadHistory();
  std::vector<stKLineData> days;
  core_.Cache().GetBars("sh600000", "1d", days);
  ASSERT_FALSE(days.empty());
  EXPECT_LT(days.back().timestamp, Wall(2023, 1, 9));  // history ends the day before the run
  std::vector<double> pre_closes;
  host_.on_tick = [&](const T_TickData& tick) { pre_closes.push_back(tick.pre_close); };
  core_.RunLocalBacktest();
  ASSERT_FALSE(pre_closes.empty());
  EXPECT_DOUBLE_EQ(pre_closes.front(), days.back().close);
}

TEST_F(ReplayTest, TwoSymbolsAreMergedInTimeOrder) {
  std::vector<int64_t> times;
  host_.on_tick = [&](const T_TickData& tick) { times.push_back(tick.timestamp); };
  Run({{"sh600000", "sh600519"}, "20230103", "20230103", false});
  ASSERT_FALSE(times.empty());
  // is_sorted accepts equal neighbours, so ticks of both symbols at the same time may come in
  // either order.
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

// Gives some of the server's ticks more than the server sends (deeper levels,
// outer and inner volume, received deltas, another name), keeping what it sent.
class RicherTicks final : public IReplayTickSource {
 public:
  explicit RicherTicks(std::shared_ptr<IReplayTickSource> inner) : inner_(std::move(inner)) {}
  zov::Result<std::vector<T_TickData>> DayTicks(const std::string& day, const std::string& symbol) override {
    auto ticks = inner_->DayTicks(day, symbol);
    if (!ticks.ok()) return ticks;
    // Taken only after the inner fetch, so a slow request does not hold the lock. The lock guards
    // the record of sent ticks, which the test reads through Sent().
    std::lock_guard lock(mutex_);
    for (size_t idx = 0; idx < ticks->size(); ++idx) {
      T_TickData& tick = (*ticks)[idx];
      if (idx % 3 == 1) {
        tick.ask_levels = 5;
        tick.ask_price[4] = tick.price + 0.05f;
        tick.bid_volume[2] = 700;
        tick.outer_volume = 1000 + static_cast<int64_t>(idx);
        tick.inner_volume = 900;
      }
      // -0.0f compares equal to 0.0f, so == would not notice if it were replaced by plain zero;
      // the test compares these arrays with memcmp for that reason.
      if (idx % 7 == 3) tick.bid_price[9] = -0.0f;  // a zero that is not all zero bits
      // Ticks 5, 16, 27 and so on come back under a name that was not asked for, such as
      // sh600000x. With two symbols requested, four names reach the script.
      if (idx % 11 == 5) tick.symbol = symbol + "x";
      if (idx % 13 == 6) tick.volume = 0;  // the received deltas stand
      if (idx % 13 == 6) tick.volume_delta = 17;
      // Recorded after all the changes and under the final name, so the record is exactly what the
      // replay receives.
      sent_[tick.symbol].push_back(tick);
    }
    return ticks;
  }
  std::map<std::string, std::vector<T_TickData>> Sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::shared_ptr<IReplayTickSource> inner_;
  std::mutex mutex_;
  std::map<std::string, std::vector<T_TickData>> sent_;
};

TEST_F(ReplayTest, EveryTickReachesTheScriptWithTheFieldsTheSourceSent) {
  auto source = std::make_shared<RicherTicks>(Server());
  std::map<std::string, std::vector<T_TickData>> got;
  host_.on_tick = [&](const T_TickData& tick) { got[tick.symbol].push_back(tick); };
  PrepareReplay(core_, host_, window_, {{"sh600000", "sh600519"}, "20230103", "20230104", false}, source);
  core_.RunLocalBacktest();
  const auto sent = source->Sent();
  ASSERT_EQ(got.size(), 4u);
  for (const auto& [symbol, ticks] : sent) {
    SCOPED_TRACE(symbol);
    // operator[] creates an empty list for a name that never arrived, so a missing symbol fails
    // here on its size.
    ASSERT_EQ(got[symbol].size(), ticks.size());
    for (size_t idx = 0; idx < ticks.size(); ++idx) {
      const T_TickData& want = ticks[idx];
      const T_TickData& tick = got[symbol][idx];
      SCOPED_TRACE(idx);
      EXPECT_EQ(tick.timestamp, want.timestamp);
      EXPECT_EQ(tick.price, want.price);
      EXPECT_EQ(tick.volume, want.volume);
      EXPECT_EQ(tick.position, want.position);
      EXPECT_EQ(tick.bid_levels, want.bid_levels);
      EXPECT_EQ(tick.ask_levels, want.ask_levels);
      EXPECT_EQ(tick.ask_volume, want.ask_volume);
      EXPECT_EQ(tick.bid_volume, want.bid_volume);
      // Compares the bytes, which also catches a lost sign on a zero price level.
      EXPECT_EQ(0, std::memcmp(tick.ask_price.data(), want.ask_price.data(), sizeof want.ask_price));
      EXPECT_EQ(0, std::memcmp(tick.bid_price.data(), want.bid_price.data(), sizeof want.bid_price));
      EXPECT_EQ(tick.outer_volume, want.outer_volume);
      EXPECT_EQ(tick.inner_volume, want.inner_volume);
      // Against the name's tick before it that day; the day's first has none.
      const bool first_of_day =
          idx == 0 || ticks[idx - 1].timestamp / 86'400'000 != want.timestamp / 86'400'000;
      // With no positive volume to work from, the source's own delta must survive: tick 6 is sent
      // with volume 0 and delta 17 and has to arrive with 17. The day's first tick is left out, as
      // it has nothing before it.
      if (want.volume <= 0 && !first_of_day) {
        EXPECT_EQ(tick.volume_delta, want.volume_delta);
      }
      EXPECT_TRUE(tick.is_backtest);
    }
  }
}

class StopWhileFetching final : public IReplayTickSource {
 public:
  explicit StopWhileFetching(std::shared_ptr<IReplayTickSource> inner) : inner_(std::move(inner)) {}
  zov::Result<std::vector<T_TickData>> DayTicks(const std::string& day, const std::string& symbol) override {
    // Only the second day's request stops the run; the ticks of the first are passed on unchanged.
    if (day == "20230104") {
      // The stop comes while the replay waits for this day: the day may be
      // asked for ahead, while the one before still replays.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Waits until the replay has really reached the second day, so an early request does not
      // abort the first. The ten second limit keeps the test from hanging if that day never
      // begins.
      while (StrategyContext::Instance().TradingDays() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      StrategyContext::Instance().RequestAbort();
    }
    // The ticks are still returned, so the interruption comes from the stop request and not from a
    // failed fetch.
    return inner_->DayTicks(day, symbol);
  }

 private:
  std::shared_ptr<IReplayTickSource> inner_;
};

class FailingSource final : public IReplayTickSource {
 public:
  zov::Result<std::vector<T_TickData>> DayTicks(const std::string&, const std::string&) override {
    // The message text has to reappear in the log line that the failed request row expects.
    return zov::Error{14, "failed to connect to all addresses"};
  }
};

TEST_F(ReplayTest, AStopOrAFailedRequestEndsTheRunAsInterrupted) {
  struct Row {
    const char* name;
    bool fail;
    const char* skipped_day;
    // The day under way when the run breaks off is already counted: 2 when stopped on the second
    // day, 1 when the first request fails.
    size_t trading_days;
    const char* extra_line;
  };
  const Row rows[] = {
      {"stop while fetching", false, "20230104", 2, ""},
      {"failed request", true, "20230103", 1,
       "[20230103] [sh600000] Tick 请求失败: failed to connect to all addresses"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what the row before left in the shared context, such as a stop request and the day
    // count.
    ReplayTest::TearDown();
    RecordingPoster window;
    StrategyCore core;
    RecordingScriptHost host;
    std::shared_ptr<IReplayTickSource> source;
    if (row.fail) {
      source = std::make_shared<FailingSource>();
    } else {
      source = std::make_shared<StopWhileFetching>(Server());
    }
    PrepareReplay(core, host, window, {{"sh600000"}, "20230103", "20230106", false}, source);
    quorvel::strategy::testing::LogCapture log;
    core.RunLocalBacktest();
    EXPECT_TRUE(log.Contains(std::string("回测因停止/异常中断，跳过日期 [") + row.skipped_day + "]"));
    EXPECT_TRUE(log.Contains("本地回测中断，用时"));
    EXPECT_FALSE(log.Contains("本地回测完成"));
    EXPECT_TRUE(log.Contains(row.extra_line));
    EXPECT_EQ(StrategyContext::Instance().TradingDays(), static_cast<int>(row.trading_days));
    const auto bars = window.All<BacktestChartBars>(kMsgBacktestBars);
    EXPECT_TRUE(bars.empty());
    // An interrupted run posts no chart bars but still exactly one finish message, so the window
    // learns that the run is over.
    EXPECT_EQ(window.All<BacktestFinished>(kMsgBacktestFinished).size(), 1u);
  }
}

TEST_F(ReplayTest, RaisingCallbacksFollowTheErrorTable) {
  struct Row {
    const char* name;
    const char* callback;
    const char* label;
    // The call that raises is counted too, which is why the after_trading row expects 1.
    size_t after_trading;  // after_trading calls of the run
    // True where the error leaves the trading day early and the log says that its settlement was
    // skipped. Errors in before_trading and after_trading end the run without that line.
    bool day_end_skipped;
  };
  const Row rows[] = {
      {"handle_tick skips to the day end", "handle_tick", "回测 handle_tick/Tick回调", 0, true},
      {"before_trading ends the run", "before_trading", "回测 before_trading", 0, false},
      {"after_trading ends the run", "after_trading", "回测 after_trading", 1, false},
      {"open_auction skips to the day end", "open_auction", "回测 open_auction", 0, true},
      {"handle_data skips to the day end", "handle_data", "回测 handle_data", 0, true},
      {"a bar handler stops the run", "handle_bar 5s", "回测 handle_bar/K线回调", 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReplayTest::TearDown();
    RecordingScriptHost host;
    host.raise_on[row.callback] = 1;
    RecordingPoster window;
    StrategyCore core;
    PrepareReplay(core, host, window, {{"sh600000"}, "20230103", "20230104", false}, Server());
    quorvel::strategy::testing::LogCapture log;
    core.RunLocalBacktest();
    EXPECT_TRUE(log.Contains(row.label));
    if (std::string(row.callback) == "handle_tick") {
      EXPECT_EQ(host.Count("handle_tick"), 1u);
    }
    EXPECT_EQ(host.Count("after_trading"), row.after_trading);
    // Compares with the flag and does not just look for the line, so rows that expect no skipped
    // settlement also fail if it shows up.
    EXPECT_EQ(log.Contains("回测因停止/异常中断，跳过日终结算 [20230103]"), row.day_end_skipped);
    // Whatever the callback, the second day must not begin after an error on the first.
    EXPECT_FALSE(log.Contains("回测日期 [20230104]"));
    EXPECT_TRUE(log.Contains("本地回测中断"));
  }
}

TEST_F(ReplayTest, VersionSummariesComeFromTheDataCentre) {
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.name = "summary";
  const int strategy_id = world_.state().CreateStrategy(record).strategy_id;
  // The data centre client below is given no user, so the session of the strategy's owner is put
  // in place before the first request.
  quorvel::net::SetSessionToken(world_.state().OpenSession(1001));
  world_.state().UpdateRecords(strategy_id, [](sandbox::StrategyRecords& records) {
    datacenter::StrategyBalance balance;
    balance.set_init_cash(100000);
    balance.set_equity(110000);
    balance.set_profit(10000);
    balance.set_start_dt("2025-01-02");
    records.balance = balance;
  });
  CDataCenterClient::Instance()->Connect(world_.Address("data_center"));
  const StrategyVersionSummary summary = FetchStrategyBalanceSummary(strategy_id);
  EXPECT_EQ(summary.profit, 10000);
  EXPECT_EQ(summary.equity, 110000);
  EXPECT_EQ(summary.strategy_returns, 0);
  EXPECT_EQ(summary.start_dt, "2025-01-02");
  // The stored returns field was not set and reads 0, yet the label shows 10.00%: that is 10000 of
  // profit on 100000 of initial cash.
  EXPECT_EQ(FormatVersionBacktestLabel(summary), "收益 10.00% | 盈亏 10000.00");
  EXPECT_EQ(FetchBacktestBalanceSummary(strategy_id).equity, 0);  // no backtest stored
  // Strategy id 0 gives an empty summary with zero equity.
  EXPECT_EQ(FetchStrategyBalanceSummary(0).equity, 0);
}

}  // namespace
}  // namespace quorvel::strategy
