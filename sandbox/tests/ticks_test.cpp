// The tick server: deterministic days of ticks shaped by trading sessions,
// and bars consistent with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "datacenter.grpc.pb.h"
#include "sandbox/market/kline_period.h"
#include "sandbox/market/trading_sessions.h"
#include "sandbox/sandbox.h"
#include "sandbox/testing/session_channel.h"
#include "test_support.h"
#include "ticks.grpc.pb.h"

namespace sandbox {
namespace {

using testing::OwnChannel;

// Seconds of an exchange wall time with no zone offset applied: 09:30 is the day's midnight plus
// 34200. Tick and bar timestamps are compared on this scale; the clock tests below subtract eight
// hours to set the world clock.
int64_t WallSeconds(int yyyymmdd, int hh, int mm) {
  return DaysFromCivil(yyyymmdd) * 86400 + hh * 3600 + mm * 60;
}

ticks::TicksRsp FetchTicks(Sandbox& world, const std::string& symbol, const std::string& date) {
  auto stub = ticks::Ticks::NewStub(OwnChannel(world.Address("ticks_server")));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
  ticks::TicksReq request;
  request.set_date(date);
  request.set_symbol(symbol);
  ticks::TicksRsp reply;
  // EXPECT rather than ASSERT, since googletest's ASSERT macros cannot be used in a function that
  // returns a value. After a failed call the test is marked failed but goes on with whatever the
  // reply holds, so callers should check sizes before indexing.
  EXPECT_TRUE(stub->GetTicks(&context, request, &reply).ok());
  return reply;
}

// rb2505's bars of `ktype` for days start..end.
ticks::KLineDataRsp FetchBars(Sandbox& world, const std::string& ktype, const std::string& start,
                              const std::string& end) {
  auto stub = ticks::Ticks::NewStub(OwnChannel(world.Address("ticks_server")));
  grpc::ClientContext context;
  // Longer than the deadline for ticks, because one test asks for three years of bars, from three
  // threads at once.
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(120));
  ticks::KLineDataReq request;
  request.set_symbol("rb2505");
  request.set_ktype(ktype);
  request.set_start_dt(start);
  request.set_end_dt(end);
  ticks::KLineDataRsp reply;
  EXPECT_TRUE(stub->GetKLineData(&context, request, &reply).ok());
  return reply;
}

// Googletest builds a new fixture for each test, so no test sees what another made the sandbox
// compute. A failed start in SetUp keeps the test body from running.
class TicksTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world_.Start().ok()); }
  Sandbox world_{SandboxOptions::ForTests()};
};

TEST_F(TicksTest, TwoRunsGiveByteIdenticalTicks) {
  Sandbox second(SandboxOptions::ForTests());
  ASSERT_TRUE(second.Start().ok());
  for (const char* symbol : {"sh600519", "rb2505", "EURUSD"}) {
    SCOPED_TRACE(symbol);
    const auto first = FetchTicks(world_, symbol, "20250106").SerializeAsString();
    const auto again = FetchTicks(second, symbol, "20250106").SerializeAsString();
    // Guards the comparison below: two empty replies would be equal too.
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, again);
  }
  // Another day is another walk.
  EXPECT_NE(FetchTicks(world_, "sh600519", "20250107").ticks(0).price(),
            FetchTicks(world_, "sh600519", "20250106").ticks(100).price());
}

TEST_F(TicksTest, DaysFollowTheTradingSessions) {
  struct Row {
    const char* name;
    std::string symbol;
    std::string date;
    size_t count;
    int64_t first_s;  // wall clock of the first tick
    // Exclusive end of the last session; unused, like first_s, when count is 0.
    int64_t last_before_s;
  };
  // The night adds to the 27000 ticks of the day: rb2505 has 2 h more, 14400 ticks, which makes
  // 41400; au2506 has 5.5 h from 21:00, 39600 ticks, which makes 66600.
  const Row rows[] = {
      // 2 x 2 h at one tick per 3 s
      {"A-share", "sh600519", "20250106", 4800, WallSeconds(20250106, 9, 30), WallSeconds(20250106, 15, 0)},
      // Monday: the night session ran on Friday evening, 21:00-23:00, then 3.75 h by day, 2 ticks a second
      {"futures with night", "rb2505", "20250106", 41400, WallSeconds(20250103, 21, 0),
       WallSeconds(20250106, 15, 0)},
      {"futures past midnight", "au2506", "20250107", 27000 + 5 * 3600 * 2 + 1800 * 2,
       WallSeconds(20250106, 21, 0), WallSeconds(20250107, 15, 0)},
      {"futures without night", "AP505", "20250106", 27000, WallSeconds(20250106, 9, 0),
       WallSeconds(20250106, 15, 0)},
      {"index", "sh000300", "20250106", 4800, WallSeconds(20250106, 9, 30), WallSeconds(20250106, 15, 0)},
      {"Saturday", "sh600519", "20250104", 0, 0, 0},
      {"unknown futures form", "zz2601", "20250106", 27000, WallSeconds(20250106, 9, 0),
       WallSeconds(20250106, 15, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto reply = FetchTicks(world_, row.symbol, row.date);
    // Fatal on a mismatch, so the indexing below stays within the reply.
    ASSERT_EQ(static_cast<size_t>(reply.ticks_size()), row.count);
    if (row.count == 0) continue;
    // Tick timestamps are in milliseconds; the division drops the fraction, so the first tick may
    // fall anywhere in the opening second.
    EXPECT_EQ(reply.ticks(0).timestamp() / 1000, row.first_s);
    // Strictly less: a session's closing second belongs to no tick.
    EXPECT_LT(reply.ticks(reply.ticks_size() - 1).timestamp() / 1000, row.last_before_s);
    for (int idx = 1; idx < reply.ticks_size(); ++idx) {
      ASSERT_GT(reply.ticks(idx).timestamp(), reply.ticks(idx - 1).timestamp());
      // Volume is the running total of the trading day, so it may stand still but not fall, even
      // from the night session into the day.
      ASSERT_GE(reply.ticks(idx).volume(), reply.ticks(idx - 1).volume());
    }
    // One tick from the middle of the day stands for the quotes: the ask lies above the bid and
    // the price between them, ends included.
    const auto& t = reply.ticks(row.count / 2);
    EXPECT_GT(t.a1_p(), t.b1_p());
    EXPECT_GE(t.price(), t.b1_p());
    EXPECT_LE(t.price(), t.a1_p());
  }
}

TEST_F(TicksTest, FuturesTicksCarryOpenInterestAndPriceSteps) {
  const auto reply = FetchTicks(world_, "i2505", "20250106");
  ASSERT_GT(reply.ticks_size(), 0);
  for (const auto& t : reply.ticks()) {
    ASSERT_GT(t.position(), 0);
    // The price step here is 0.5, so the quotient must be whole: 780.5 gives 1561, while 780.3
    // would give 1560.6 and fail. The tolerance only absorbs floating-point error.
    const double steps = t.price() / 0.5;
    ASSERT_NEAR(steps, std::round(steps), 1e-6) << t.price();
  }
}

TEST_F(TicksTest, BarsAgreeWithTheTicks) {
  auto bars = [&](const std::string& ktype, const std::string& start, const std::string& end) {
    return FetchBars(world_, ktype, start, end);
  };
  const auto day_ticks = FetchTicks(world_, "rb2505", "20250106");
  const auto minutes = bars("1m", "20250106", "20250106");
  const auto daily = bars("1d", "20250101", "20250110");

  // 345 minutes of sessions: 120 at night, 225 by day; a bar carries its end.
  ASSERT_EQ(minutes.kline_size(), 345);
  // The bar stamped 21:01 covers the minute from 21:00 on Friday evening, where Monday's trading
  // day begins.
  EXPECT_EQ(minutes.kline(0).timestamp(), WallSeconds(20250103, 21, 1));
  EXPECT_DOUBLE_EQ(minutes.kline(0).open(), day_ticks.ticks(0).price());
  int64_t minute_volume = 0;
  for (const auto& bar : minutes.kline()) {
    ASSERT_GE(bar.high(), std::max(bar.open(), bar.close()));
    ASSERT_LE(bar.low(), std::min(bar.open(), bar.close()));
    // Bar volumes are increments while tick volumes are running totals, so the sum over the day
    // must come to the last total less the first.
    minute_volume += bar.volume();
  }
  // The day's first tick is the volume reference, as in a bar builder.
  EXPECT_EQ(minute_volume,
            day_ticks.ticks(day_ticks.ticks_size() - 1).volume() - day_ticks.ticks(0).volume());

  // Jan 1 2025 is a holiday and weekends are closed: 2-3, 6-10.
  ASSERT_EQ(daily.kline_size(), 7);
  // The open days are the 2nd, 3rd, 6th and so on, so index 2 is Monday the 6th.
  const auto& monday = daily.kline(2);
  // A day bar is stamped with midnight of its trading day, unlike a minute bar, which carries its
  // end. Its open still comes from Friday's night session, as the next check shows.
  EXPECT_EQ(monday.timestamp(), WallSeconds(20250106, 0, 0));
  EXPECT_DOUBLE_EQ(monday.open(), day_ticks.ticks(0).price());
  EXPECT_DOUBLE_EQ(monday.close(), day_ticks.ticks(day_ticks.ticks_size() - 1).price());
  // Each day opens its walk from the previous close.
  const auto tuesday_ticks = FetchTicks(world_, "rb2505", "20250107");
  // The first tick may already be a step away from the previous close, hence a tolerance of 1% and
  // not equality.
  EXPECT_NEAR(tuesday_ticks.ticks(0).price(), monday.close(), monday.close() * 0.01);

  // 345 session minutes divided by 5.
  EXPECT_EQ(bars("5m", "20250106", "20250106").kline_size(), 69);
  // The week of the 2nd and 3rd, and the week of the 6th to the 10th.
  EXPECT_EQ(bars("1w", "20250101", "20250110").kline_size(), 2);
}

// Years of day, week and month bars, asked at once or one by one, in any
// order: the same bars, and the ones the walk gave before it was kept.
TEST_F(TicksTest, LongRangesOfDailyBarsDoNotDependOnWhatWasAskedBefore) {
  auto bars = [](Sandbox& world, const std::string& ktype, const std::string& start, const std::string& end) {
    return FetchBars(world, ktype, start, end).SerializeAsString();
  };
  // Folds a whole reply into one number, so that years of bars can be pinned by a constant.
  // Multiplication wraps modulo 2^64, which is well defined for unsigned types. The bytes must be
  // read as unsigned char: sign extension of values from 0x80 up would change the result.
  auto fingerprint = [](const std::string& bytes) {
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
    return hash;
  };
  const std::vector<std::string> periods = {"1d", "1w", "1M"};
  // Sized before the threads start, so each one writes its own element and no lock is needed.
  std::vector<std::string> together(periods.size());
  {
    std::vector<std::thread> askers;
    // The index is captured by value because the loop changes it while threads run; the rest is
    // captured by reference and outlives them, thanks to the joins below.
    for (size_t i = 0; i < periods.size(); ++i)
      askers.emplace_back([&, i] { together[i] = bars(world_, periods[i], "20220103", "20250110"); });
    for (auto& asker : askers) asker.join();
  }
  // A new sandbox, so that nothing the threads made the first one compute can help or distort
  // these answers.
  Sandbox second(SandboxOptions::ForTests());
  ASSERT_TRUE(second.Start().ok());
  // Backwards, a recent day first: the walk to it is made before the older days.
  EXPECT_FALSE(bars(second, "1d", "20250106", "20250106").empty());
  // Testing before decrementing lets an unsigned index run 2, 1, 0 and stop: months first, then
  // weeks, then days.
  for (size_t i = periods.size(); i-- > 0;) {
    SCOPED_TRACE(periods[i]);
    EXPECT_EQ(bars(second, periods[i], "20220103", "20250110"), together[i]);
  }
  // Pinned results: a change to the generated walk, the trading calendar or the serialized fields
  // of a bar alters these numbers, even when both sandboxes still agree with each other.
  EXPECT_EQ(fingerprint(together[0]), 131600070857433837ULL) << "1d";
  EXPECT_EQ(fingerprint(together[2]), 17087640913058236915ULL) << "1M";
}

TEST_F(TicksTest, SecondBarsRollUpIntoTheMinuteBars) {
  // Asks the generator directly, without the server, since the comparison needs both kinds of bar
  // from the same profile.
  const TickGenerator& generator = world_.generator();
  const MarketProfile profile = world_.demo().ProfileOf("rb2505");
  // Friday and Monday: the weekend between has no bars of either kind.
  const auto minutes = generator.MinuteBars("rb2505", profile, 20250103, 20250106, 60);
  const auto quarters = generator.SecondBars("rb2505", profile, 20250103, 20250106, 15);
  ASSERT_FALSE(minutes.empty());
  // Runs on across all minutes and is not reset, so a quarter that belongs to no minute shows up
  // as a wrong start in the next one or as a remainder at the end.
  size_t quarter_idx = 0;
  for (const GenBar& minute : minutes) {
    SCOPED_TRACE(minute.timestamp_s);
    ASSERT_LT(quarter_idx, quarters.size());
    // Bars carry their end: the minute stamped 21:01:00 is made of quarters stamped 21:00:15,
    // 21:00:30, 21:00:45 and 21:01:00, and the first of these lies 45 s before the minute's stamp.
    ASSERT_EQ(quarters[quarter_idx].timestamp_s, minute.timestamp_s - 45);
    // The first quarter supplies the open, which the loop below leaves alone; close, high, low and
    // volume are then updated from the later ones.
    GenBar rolled = quarters[quarter_idx++];
    while (quarter_idx < quarters.size() && quarters[quarter_idx].timestamp_s <= minute.timestamp_s) {
      const GenBar& quarter = quarters[quarter_idx++];
      rolled.close = quarter.close;
      rolled.high = std::max(rolled.high, quarter.high);
      rolled.low = std::min(rolled.low, quarter.low);
      rolled.volume += quarter.volume;
    }
    EXPECT_DOUBLE_EQ(rolled.open, minute.open);
    EXPECT_DOUBLE_EQ(rolled.close, minute.close);
    EXPECT_DOUBLE_EQ(rolled.high, minute.high);
    EXPECT_DOUBLE_EQ(rolled.low, minute.low);
    EXPECT_EQ(rolled.volume, minute.volume);
  }
  // No quarter may be left over after the last minute.
  EXPECT_EQ(quarter_idx, quarters.size());
}

// Today's later hours have not happened: neither their ticks nor their bars
// are served before the world clock gets there (the sandbox's --clock).
TEST(TicksClockTest, TodayEndsAtTheWorldClocksNow) {
  const int64_t now_s = WallSeconds(20250108, 11, 0);  // exchange wall time, in the morning session
  // The world clock takes milliseconds and runs eight hours behind exchange wall time: 11:00 there
  // is 03:00 here. The clock is declared before the sandbox that is given its address, so it is
  // destroyed after it.
  zov::ManualClock clock{(now_s - 8 * 3600) * 1000};
  SandboxOptions options = SandboxOptions::ForTests();
  options.clock = &clock;
  Sandbox world(options);
  ASSERT_TRUE(world.Start().ok());
  const auto today = FetchTicks(world, "rb2505", "20250108");
  ASSERT_GT(today.ticks_size(), 0);
  for (const auto& tick : today.ticks()) ASSERT_LE(tick.timestamp() / 1000, now_s);
  // The upper bound alone would also accept a day cut far too early; the last tick must lie within
  // ten minutes of now.
  EXPECT_GT(today.ticks(today.ticks_size() - 1).timestamp() / 1000, now_s - 600);
  const auto yesterday = FetchTicks(world, "rb2505", "20250107");
  ASSERT_GT(yesterday.ticks_size(), 0);
  // The clock cuts today only: the day before still runs into its last minute.
  EXPECT_GE(yesterday.ticks(yesterday.ticks_size() - 1).timestamp() / 1000, WallSeconds(20250107, 14, 59));
  const auto bars = FetchBars(world, "1m", "20250107", "20250108");
  ASSERT_GT(bars.kline_size(), 0);
  // As a bar carries its end, this also rules out a minute still in progress; one ending exactly
  // at 11:00 is allowed.
  for (const auto& bar : bars.kline()) ASSERT_LE(bar.timestamp(), now_s);
  EXPECT_GT(bars.kline(bars.kline_size() - 1).timestamp(), now_s - 600);
}

// Today's bar is the day so far: its high, low and close are those of the
// ticks served up to the world clock's now, never the afternoon's still to come;
// the week and the month that hold today end there too.
TEST(TicksClockTest, TodaysDayBarEndsAtTheWorldClocksNow) {
  const int64_t now_s = WallSeconds(20250108, 11, 0);
  zov::ManualClock clock{(now_s - 8 * 3600) * 1000};
  SandboxOptions options = SandboxOptions::ForTests();
  options.clock = &clock;
  Sandbox world(options);
  ASSERT_TRUE(world.Start().ok());
  const auto served = FetchTicks(world, "rb2505", "20250108");
  ASSERT_GT(served.ticks_size(), 0);
  // Both extremes start from the first tick, not from zero, which would stay the low for good.
  double high = served.ticks(0).price(), low = high;
  for (const auto& tick : served.ticks()) {
    high = std::max(high, tick.price());
    low = std::min(low, tick.price());
  }
  const double close = served.ticks(served.ticks_size() - 1).price();
  // The generator gives the full day regardless of the clock, so it holds the afternoon that the
  // server must keep back.
  const auto whole = world.generator().DayTicks("rb2505", world.demo().ProfileOf("rb2505"), 20250108);
  double whole_high = whole.front().price, whole_low = whole_high;
  for (const auto& tick : whole) {
    whole_high = std::max(whole_high, tick.price);
    whole_low = std::min(whole_low, tick.price);
  }
  // A precondition of the test: if the afternoon changed neither high, low nor close, a bar built
  // wrongly from the whole day would pass the checks below.
  ASSERT_TRUE(whole_high > high || whole_low < low || whole.back().price != close)
      << "the afternoon must move the day's bar for this check";

  // The range runs to Friday, but the bars stop at the clock's day, Wednesday.
  const auto days = FetchBars(world, "1d", "20250106", "20250110");
  ASSERT_EQ(days.kline_size(), 3);  // Monday to today
  const auto& today = days.kline(2);
  EXPECT_EQ(today.timestamp(), DaysFromCivil(20250108) * 86400);
  EXPECT_DOUBLE_EQ(today.high(), high);
  EXPECT_DOUBLE_EQ(today.low(), low);
  EXPECT_DOUBLE_EQ(today.close(), close);
  for (const char* group : {"1w", "1M"}) {
    SCOPED_TRACE(group);
    const auto bars = FetchBars(world, group, "20250101", "20250110");
    ASSERT_GT(bars.kline_size(), 0);
    const auto& last = bars.kline(bars.kline_size() - 1);
    // The last group holds today, so its close is the latest served tick and not the day's final
    // price.
    EXPECT_DOUBLE_EQ(last.close(), close);
    EXPECT_LE(last.high(), std::max({high, days.kline(0).high(), days.kline(1).high()}));
  }

  // The data centre's day bars are the same bars.
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  auto centre = datacenter::DataCenter::NewStub(
      testing::SessionChannel(world.Address("data_center"), world.state().OpenSession(1001), args));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
  datacenter::GetKLineDataReq request;
  request.set_symbol("rb2505");
  request.set_ktype("1d");
  // This service takes its range in seconds, at midnight of each day, where the tick server takes
  // dates as strings.
  request.set_start_time(DaysFromCivil(20250106) * 86400);
  request.set_stop_time(DaysFromCivil(20250110) * 86400);  // the days to come are not there yet
  datacenter::GetKLineDataRsp reply;
  const grpc::Status status = centre->GetKLineData(&context, request, &reply);
  ASSERT_TRUE(status.ok()) << status.error_message();
  ASSERT_EQ(reply.klinedata_size(), 3);
  const auto& centre_today = reply.klinedata(2).datas();  // open, high, low, close, volume
  // The expected doubles are narrowed to float first, as the comparison is made in single
  // precision.
  EXPECT_FLOAT_EQ(centre_today[1], static_cast<float>(high));
  EXPECT_FLOAT_EQ(centre_today[2], static_cast<float>(low));
  EXPECT_FLOAT_EQ(centre_today[3], static_cast<float>(close));
}

TEST_F(TicksTest, BadRequestsGetAClearStatus) {
  auto stub = ticks::Ticks::NewStub(OwnChannel(world_.Address("ticks_server")));
  struct Row {
    const char* name;
    std::string ktype;
    std::string start;
    std::string end;
  };
  const Row rows[] = {
      {"unknown period", "7x", "20250106", "20250106"},
      {"bad date", "1d", "2025-13-01", "20250106"},
      {"empty date", "1d", "", "20250106"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A gRPC client context serves a single call, so each row needs a new one.
    grpc::ClientContext context;
    ticks::KLineDataReq request;
    request.set_symbol("sh600519");
    request.set_ktype(row.ktype);
    request.set_start_dt(row.start);
    request.set_end_dt(row.end);
    ticks::KLineDataRsp reply;
    auto status = stub->GetKLineData(&context, request, &reply);
    // A bad period or date must be refused as such, not answered with an empty list of bars, which
    // is what a closed day looks like.
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_FALSE(status.error_message().empty());
  }
}

TEST(TradingSessionsTest, NightSessionRunsOnThePreviousBusinessEvening) {
  auto sessions = TradingSessions::Parse({"21:00-02:30", "09:00-10:15"}, false, 500);
  ASSERT_TRUE(sessions.ok());
  EXPECT_TRUE(sessions->has_night());
  // Spans come in time order, with the night that opens the trading day first.
  const auto monday = sessions->SpansOn(20250106);
  ASSERT_EQ(monday.size(), 2u);
  EXPECT_EQ(monday[0].start_s, WallSeconds(20250103, 21, 0));  // Friday
  // The end, 02:30, is earlier on the clock than the start, so it falls on the next calendar day,
  // here Saturday, though the span counts towards Monday.
  EXPECT_EQ(monday[0].end_s, WallSeconds(20250104, 2, 30));
  EXPECT_EQ(monday[1].start_s, WallSeconds(20250106, 9, 0));
  // A Sunday has no spans at all, not even a night one.
  EXPECT_TRUE(sessions->SpansOn(20250105).empty());
  // Hours without minutes are refused.
  EXPECT_FALSE(TradingSessions::Parse({"9-10"}, false, 500).ok());
  // Weekdays count from Monday as 1; the first day of 1970 was a Thursday, 4.
  EXPECT_EQ(Weekday(20250106), 1);
  EXPECT_EQ(Weekday(19700101), 4);
  // A leap day must survive the round trip through the day count.
  EXPECT_EQ(CivilFromDays(DaysFromCivil(20240229)), 20240229);
}

}  // namespace
}  // namespace sandbox
