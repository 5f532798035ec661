/*
 * Tests the loading of historical bars and ticks in two parts: which requests a preload sends for
 * an engine's settings, and what the reply readers keep, drop or refuse. For the first part a
 * FakeEngine supplies the settings and records what reaches the cache, while a mock stub answers
 * without a network. The reader tests need neither and pass hand-built replies straight to
 * ReadKLineReply and ReadTicksReply. Many checks search a LogCapture for exact texts, so the
 * wording of the messages is pinned too, and the capture has to exist before the call it observes.
 */
#include "net/ticks_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <random>

#include "detail/ticks_stub.h"
#include "net/reference_data.h"
#include "test_support.h"
#include "ticks_mock.grpc.pb.h"
#include "zov/testing/log_capture.h"

using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

using ::testing::_;
using ::testing::Invoke;
using ::testing::Return;

namespace {

using quorvel::net::IHistoryPreloadHost;

// The settings are public fields that a test changes before the load. puts notes each PutBars in
// order of arrival, as in "rb2405.1m=1" for one bar. It has no lock, so the load must not call
// PutBars from two threads at once.
class FakeEngine final : public IHistoryPreloadHost {
 public:
  std::string TicksServerAddress() const override { return "127.0.0.1:1"; }
  std::vector<std::string> Universe() const override { return universe; }
  int RunType() const override { return run_type; }
  std::string BacktestStartDay() const override { return start_day; }
  int LookbackDays() const override { return lookback; }
  std::tm CurrentLocalTime() const override { return now; }
  bool StopRequested() const override { return stop; }
  void PutBars(const std::string& symbol, const std::string& period, std::vector<stKLineData> bars) override {
    puts.push_back(symbol + "." + period + "=" + std::to_string(bars.size()));
    // Raises the stop from inside the load, at the first put of the chosen period. The counter
    // moves only for that period, so later puts of it do not set the flag again.
    if (period == stop_after_period && ++stop_countdown == 1) stop = true;
  }

  std::vector<std::string> universe = {"rb2405"};
  int run_type = 1;
  std::string start_day = "2024-03-15";
  int lookback = 0;
  std::tm now{};
  bool stop = false;
  std::string stop_after_period;
  int stop_countdown = 0;
  std::vector<std::string> puts;
};

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. Fields
// not set here, such as the weekday, stay 0.
std::tm LocalTime(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return tm;
}

class TicksHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A default action and not an expectation: each test sets its own number of calls with
    // EXPECT_CALL and gets this one-bar answer unless it names another action.
    ON_CALL(stub, GetKLineData(_, _, _))
        .WillByDefault(Invoke([this](auto*, const ticks::KLineDataReq& req, ticks::KLineDataRsp* rsp) {
          // Appended without a lock, so tests on this fixture need the load to send one request at
          // a time. The test with eight at once brings its own stub and mutex.
          requests.push_back(req);
          auto* bar = rsp->add_kline();
          bar->set_timestamp(1710466200);
          bar->set_close(1.5);
          return grpc::Status::OK;
        }));
  }
  ticks::MockTicksStub stub;
  FakeEngine engine;
  std::vector<ticks::KLineDataReq> requests;
};

TEST_F(TicksHistoryTest, BacktestWindowAndPeriods) {
  // One symbol in seven periods makes seven requests.
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(7);
  quorvel::net::testing::LogCapture log;
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
  // The window ends the day before the start day and begins 30 days before it: from 2024-03-15
  // that gives 20240214 to 20240314.
  EXPECT_TRUE(log.Contains("开始加载历史Tick数据日期: 20240214 20240314")) << log.text();
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0].ktype(), "1m");
  // Bars reach further back than the logged window. Each period has a fixed first day, 20230901
  // for 1m and 20230401 for 120m, and here those come before 20240214.
  EXPECT_EQ(requests[0].start_dt(), "20230901");
  EXPECT_EQ(requests[0].end_dt(), "20240314");
  EXPECT_EQ(requests[5].ktype(), "120m");
  EXPECT_EQ(requests[5].start_dt(), "20230401");
  EXPECT_EQ(engine.puts.size(), 7u);
  EXPECT_TRUE(log.Contains("加载 rb2405 1d 1 个K线数据"));
  EXPECT_TRUE(log.Contains("加载历史Tick数据完成。"));
}

TEST_F(TicksHistoryTest, AnEarlyWindowStartsAtItsOwnFirstDay) {
  engine.start_day = "20230315";  // window 20230213..20230314, before the 1m and 5m fixed days
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(7);
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
  ASSERT_EQ(requests.size(), 7u);
  // The request starts at the earlier of the two days: for 1m the window's 20230213 comes before
  // the fixed 20230901, while for 1d the fixed 20221101 wins.
  EXPECT_EQ(requests[0].start_dt(), "20230213");  // 1m: fixed 20230901
  EXPECT_EQ(requests[5].start_dt(), "20230213");  // 120m: fixed 20230401
  EXPECT_EQ(requests[6].start_dt(), "20221101");  // 1d: the fixed day is earlier
}

TEST_F(TicksHistoryTest, LiveRunsIncludeTodayFromSixPm) {
  // Run type 3 takes the last day from the clock and not from start_day. At 17:59 it is still the
  // day before, 20240314; from 18:00 it is the current day.
  engine.run_type = 3;
  struct Row {
    int hour, minute;
    const char* end_day;
  } rows[] = {{17, 59, "20240314"}, {18, 0, "20240315"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.end_day);
    // The record belongs to the fixture. Without this, requests[0] on the second pass would still
    // be the first row's request.
    requests.clear();
    engine.now = LocalTime(2024, 3, 15, row.hour, row.minute);
    // Google Mock tries the newest expectation first, so the second row's seven calls count for
    // its own and do not overrun the first.
    EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(7);
    ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
    EXPECT_EQ(requests[0].end_dt(), row.end_day);
  }
}

TEST_F(TicksHistoryTest, StopBetweenSymbols) {
  engine.universe = {"a", "b", "c"};
  // The load goes period by period and, within a period, symbol by symbol. The stop raised by the
  // 15m bars of "a" is noticed before "b" is asked.
  engine.stop_after_period = "15m";
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(7);  // 3 + 3 + the first 15m one
  quorvel::net::testing::LogCapture log;
  // A stop is not an error: the status stays ok, and the log is what tells it from a complete
  // load.
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
  EXPECT_TRUE(log.Contains("加载历史Tick数据被强制停止（品种循环中）"));
  EXPECT_FALSE(log.Contains("加载历史Tick数据完成。"));
}

// Requests go out several at once, never more than asked, while the cache and
// the log take the replies in table order; a stop still ends it between them.
// The first goes alone: a peer whose replies fail (as one too large for the
// transport does) is asked one request at a time.
TEST(TicksHistoryInFlight, RepliesKeepTableOrderAndTheBound) {
  // most is the number of calls expected to overlap, and also what the stub waits for. Ten symbols
  // in seven periods give 70 puts; a stop at the first 15m put gives 10 + 10 + 1 = 21.
  struct Case {
    const char* name;
    const char* stop_after_period;
    bool replies_fail;
    size_t puts;
    size_t most;
  } cases[] = {{"all", "", false, 70, 8}, {"stop", "15m", false, 21, 8}, {"failing peer", "", true, 70, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEngine engine;
    engine.universe.clear();
    for (int idx = 0; idx < 10; ++idx) engine.universe.push_back("s" + std::to_string(idx));
    engine.stop_after_period = c.stop_after_period;
    // The stub is called from several threads, so its counters and the flag are changed under this
    // mutex.
    std::mutex mutex;
    std::condition_variable all_out;
    size_t in_flight = 0;
    size_t most = 0;
    size_t calls = 0;
    bool bound_seen = false;
    ticks::MockTicksStub stub;
    ON_CALL(stub, GetKLineData(_, _, _))
        .WillByDefault(Invoke([&](auto*, const ticks::KLineDataReq& req, ticks::KLineDataRsp* rsp) {
          std::unique_lock lock(mutex);
          // in_flight counts the calls between entry and return. The wait below releases the
          // mutex, so other calls can enter and raise the number while this one is held.
          most = std::max(most, ++in_flight);
          // The flag stays set once the bound has been reached. Waiting on in_flight itself could
          // miss it, because the number falls again as the first calls leave.
          if (in_flight == c.most) bound_seen = true;
          // Wakes the held calls so that they test the flag again. The first call must not be
          // held, since it goes out alone and no other would come to release it; with a bound of
          // one it sets the flag itself, and later calls pass straight through.
          all_out.notify_all();
          // After the first, calls wait for the bound to fill: proof they overlap.
          if (++calls > 1) all_out.wait_for(lock, std::chrono::seconds(10), [&] { return bound_seen; });
          --in_flight;
          if (c.replies_fail) return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "too large");
          auto* bar = rsp->add_kline();
          bar->set_timestamp(1710466200);
          bar->set_volume(static_cast<int32_t>(req.symbol().back() - '0'));
          return grpc::Status::OK;
        }));
    // Only a lower limit, because after a stop the requests that were already out are counted as
    // well as those whose bars were put.
    EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(::testing::AtLeast(static_cast<int>(c.puts)));
    quorvel::net::testing::LogCapture log;
    ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub, 8).ok());
    EXPECT_TRUE(bound_seen);
    EXPECT_EQ(most, c.most);
    ASSERT_EQ(engine.puts.size(), c.puts);
    // Replies may arrive in any order, but puts follow period and then symbol. Put 23 has to be s3
    // in the period with index 2, as 23 % 10 = 3 and 23 / 10 = 2.
    for (size_t idx = 0; idx < engine.puts.size(); ++idx) {
      const std::string symbol = engine.universe[idx % 10];
      EXPECT_EQ(engine.puts[idx], symbol + "." + quorvel::net::kPreloadPeriods[idx / 10].ktype +
                                      (c.replies_fail ? "=0" : "=1"));
    }
    EXPECT_LE(calls, c.puts + 8);  // a stop leaves at most the bound in flight
    // The closing message belongs to loads that made all 70 puts, and that includes the peer whose
    // replies fail.
    EXPECT_EQ(log.Contains("加载历史Tick数据完成。"), c.puts == 70);
  }
}

TEST_F(TicksHistoryTest, PeriodsTheEngineLeavesOutAreNotAsked) {
  // Forwards to the fixture's engine, so the bars still land in engine.puts, and adds WantsPeriod,
  // which FakeEngine does not override. The engine is held by reference and must outlive the
  // wrapper.
  struct OnlySome final : IHistoryPreloadHost {
    FakeEngine& inner;
    explicit OnlySome(FakeEngine& engine) : inner(engine) {}
    std::string TicksServerAddress() const override { return inner.TicksServerAddress(); }
    std::vector<std::string> Universe() const override { return inner.Universe(); }
    int RunType() const override { return inner.RunType(); }
    std::string BacktestStartDay() const override { return inner.BacktestStartDay(); }
    int LookbackDays() const override { return inner.LookbackDays(); }
    std::tm CurrentLocalTime() const override { return inner.CurrentLocalTime(); }
    bool StopRequested() const override { return inner.StopRequested(); }
    void PutBars(const std::string& symbol, const std::string& period,
                 std::vector<stKLineData> bars) override {
      inner.PutBars(symbol, period, std::move(bars));
    }
    bool WantsPeriod(std::string_view ktype) const override { return ktype == "1d" || ktype == "5m"; }
  } host(engine);
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(2);
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(host, stub).ok());
  ASSERT_EQ(requests.size(), 2u);
  // The order is that of the period table, 5m before 1d, whatever order WantsPeriod tests them in.
  EXPECT_EQ(requests[0].ktype(), "5m");
  EXPECT_EQ(requests[1].ktype(), "1d");
  EXPECT_EQ(engine.puts, (std::vector<std::string>{"rb2405.5m=1", "rb2405.1d=1"}));
}

TEST_F(TicksHistoryTest, BadStartDayFailsBeforeAnyRequest) {
  engine.start_day = "2024-3-15";
  // A month of one digit fits neither accepted format, and the date is checked before anything is
  // sent.
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(0);
  const zov::Status status = LoadHistoricalTicksForBacktest(engine, stub);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "日期格式无效: '2024-3-15'（需要 YYYYMMDD 或 YYYY-MM-DD）");
}

TEST_F(TicksHistoryTest, FailedBarRequestStillFillsTheCacheEmpty) {
  EXPECT_CALL(stub, GetKLineData(_, _, _))
      .WillRepeatedly(Return(grpc::Status(grpc::StatusCode::UNAVAILABLE, "")));
  // A failed request does not fail the load. PutBars is still called for each of the seven periods
  // with an empty list, so the cache gets an entry for each.
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
  ASSERT_EQ(engine.puts.size(), 7u);
  EXPECT_EQ(engine.puts[0], "rb2405.1m=0");
}

TEST(TicksRequests, TicksNarrowPricesAndNameTheMarket) {
  auto data = std::make_shared<ReferenceData>();
  // The market is not an argument of the request functions: it is looked up in the published
  // reference data and sent as text, so it must be published before the request.
  data->marketSymbolMap["rb2405"].market = 3;
  PublishReferenceData(data);
  ticks::MockTicksStub stub;
  ticks::TicksReq sent;
  EXPECT_CALL(stub, GetTicks(_, _, _))
      .WillOnce(Invoke([&](grpc::ClientContext* ctx, const ticks::TicksReq& req, ticks::TicksRsp* rsp) {
        sent = req;
        // A context without a deadline reports a time far in the future, so this fails if the
        // request goes out without a limit.
        EXPECT_LT(ctx->deadline(), std::chrono::system_clock::now() + std::chrono::seconds(21));
        auto* tick = rsp->add_ticks();
        // Tick times are in milliseconds, whereas the bars above carry seconds for the same
        // moment.
        tick->set_timestamp(1710466200000);
        tick->set_price(3500.123456789);
        tick->set_a1_p(3500.2);
        // Only the volume of the first bid is set and no price, which is enough for the level to
        // count: bid_levels is 1 below.
        tick->set_b1_v(9);
        return grpc::Status::OK;
      }));
  std::vector<T_TickData> ticks_out;
  EXPECT_EQ(RequestTicksFromTicksServer(stub, "20240315", "rb2405", ticks_out), 1);
  EXPECT_EQ(sent.market_id(), "3");
  ASSERT_EQ(ticks_out.size(), 1u);
  // Prices are stored as float. The expected value takes the same cast, because the original
  // double has more digits than a float can hold.
  EXPECT_EQ(ticks_out[0].price, static_cast<float>(3500.123456789));
  EXPECT_EQ(ticks_out[0].bid_levels, 1);
  EXPECT_EQ(ticks_out[0].bid_volume[0], 9);
  EXPECT_EQ(ticks_out[0].symbol, "rb2405");

  std::vector<stKLineData> bars;
  ticks::KLineDataReq bar_req;
  EXPECT_CALL(stub, GetKLineData(_, _, _)).WillOnce(Invoke([&](auto*, const ticks::KLineDataReq& req, auto*) {
    bar_req = req;
    return grpc::Status::OK;
  }));
  // A symbol that the reference data does not know is still asked for, and a good reply without
  // bars counts as 0.
  EXPECT_EQ(RequestTicksKLineData(stub, "unknown", "1m", "20240101", "20240102", bars), 0);
  EXPECT_EQ(bar_req.market_id(), "");
  // The published data is shared by the process; withdrawing it keeps this market entry out of
  // later tests.
  PublishReferenceData(nullptr);
}

// Replies are outside input: times past the calendar, prices that are not
// numbers and more entries than a run can use stop where they are read.
TEST(TicksReplies, TimesPricesAndCountsAreBounded) {
  constexpr int64_t kGood = 1710466200;  // 2024-03-15
  // One row feeds both readers, the time as seconds for a bar and as milliseconds for a tick, and
  // kept is the expected outcome for both.
  struct Row {
    const char* name;
    int64_t seconds;
    double price;
    bool kept;
  };
  const Row rows[] = {
      {"a trading day", kGood, 3500, true},
      {"1990-01-01", 631152000, 3500, true},
      {"zero", 0, 3500, false},
      {"negative", -1, 3500, false},
      {"9999-12-31", 253402214400, 3500, false},
      {"2^62", int64_t{1} << 62, 3500, false},
      {"int64 min", std::numeric_limits<int64_t>::min(), 3500, false},
      {"int64 max", std::numeric_limits<int64_t>::max(), 3500, false},
      {"NaN price", kGood, std::nan(""), false},
      {"infinite price", kGood, std::numeric_limits<double>::infinity(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zov::testing::LogCapture log;
    ticks::KLineDataRsp bars_reply;
    auto* bar = bars_reply.add_kline();
    bar->set_timestamp(row.seconds);
    bar->set_open(row.price);
    bar->set_high(row.price);
    bar->set_low(row.price);
    bar->set_close(row.price);
    std::vector<stKLineData> bars;
    EXPECT_EQ(quorvel::net::ReadKLineReply(bars_reply, "rb2505", "1m", bars), row.kept ? 1 : 0);
    EXPECT_EQ(bars.size(), row.kept ? 1u : 0u);

    ticks::TicksRsp ticks_reply;
    auto* tick = ticks_reply.add_ticks();
    // Scaling the largest values by 1000 would overflow, which is undefined for signed integers.
    // They go in unscaled instead and are out of range in either unit; 2^62 is one of them.
    const bool fits = row.seconds > std::numeric_limits<int64_t>::min() / 1000 &&
                      row.seconds < std::numeric_limits<int64_t>::max() / 1000;
    tick->set_timestamp(fits ? row.seconds * 1000 : row.seconds);
    tick->set_price(row.price);
    std::vector<T_TickData> ticks_out;
    EXPECT_EQ(quorvel::net::ReadTicksReply(ticks_reply, "rb2505", "", ticks_out), row.kept ? 1 : 0);
    EXPECT_EQ(ticks_out.size(), row.kept ? 1u : 0u);
    // Each reader reports its dropped entry in one line, so a bad row gives two lines and a good
    // one none.
    EXPECT_EQ(log.Count("已丢弃"), row.kept ? 0u : 2u);
  }
}

// A reply of more entries than its request can bring is refused whole: a
// cut would keep what the peer chose, and nothing of it is appended.
TEST(TicksReplies, RepliesOverWhatWasAskedAreRefusedWhole) {
  // The limit is days times bars per day with both end days included: 8 to 12 December are 5 days,
  // and a day has 1440 / 5 = 288 bars of five minutes.
  EXPECT_EQ(quorvel::net::BarsAsked("5m", "20251208", "20251212"), 5 * 288);
  EXPECT_EQ(quorvel::net::BarsAsked("1d", "20240101", "20240131"), 31);
  EXPECT_EQ(quorvel::net::BarsAsked("1m", "20240101", "20240101"), 1440);
  // Periods in seconds divide the 86400 seconds of a day: 86400 / 5 = 17280.
  EXPECT_EQ(quorvel::net::BarsAsked("5s", "20240101", "20240101"), 17280);
  EXPECT_EQ(quorvel::net::BarsAsked("60m", "20240101", "20240102"), 48);
  // In doubt the limit is generous: weekly bars are allowed one a day, and an unknown period is
  // treated like one-minute bars.
  EXPECT_EQ(quorvel::net::BarsAsked("1w", "20240101", "20240131"), 31);
  EXPECT_EQ(quorvel::net::BarsAsked("junk", "20240101", "20240101"), 1440);
  // A range that is too long ends at the fixed cap, and so does one whose dates cannot be read.
  EXPECT_EQ(quorvel::net::BarsAsked("1m", "19900101", "20991231"), quorvel::net::kMaxBarsPerReply);
  EXPECT_EQ(quorvel::net::BarsAsked("1m", "junk", "20240101"), quorvel::net::kMaxBarsPerReply);

  zov::testing::LogCapture log;
  ticks::KLineDataRsp bars_reply;
  // One entry more than a day of one-minute bars, so the same reply is refused at a limit of 1440
  // and read in full at 1441.
  for (int idx = 0; idx < 1441; ++idx) {
    auto* bar = bars_reply.add_kline();
    bar->set_timestamp(1710466200 + idx * 60);
    bar->set_close(3500);
  }
  std::vector<stKLineData> bars(3);  // held before: kept as it was
  EXPECT_EQ(quorvel::net::ReadKLineReply(bars_reply, "rb2505", "1m", bars, 1440), 0);
  EXPECT_EQ(bars.size(), 3u);
  EXPECT_EQ(quorvel::net::ReadKLineReply(bars_reply, "rb2505", "1m", bars, 1441), 1441);

  ticks::TicksRsp ticks_reply;
  for (int idx = 0; idx < quorvel::net::kMaxTicksPerReply + 5; ++idx) {
    ticks_reply.add_ticks()->set_timestamp(1710466200000 + idx);
  }
  std::vector<T_TickData> ticks_out;
  quorvel::net::TickTally tally;
  EXPECT_EQ(quorvel::net::ReadTicksReply(ticks_reply, "rb2505", "", ticks_out, &tally), 0);
  // A return of 0 could also come from an empty reply; this flag marks the refusal.
  EXPECT_TRUE(tally.refused);
  EXPECT_TRUE(ticks_out.empty());
  // The bar reply at limit 1440 and the tick reply make two refusals. The bar reply read at limit
  // 1441 adds none.
  EXPECT_EQ(log.Count("应答过大，已拒绝"), 2u) << log.text();
  EXPECT_TRUE(log.Contains("K线应答 rb2505 1m：应答过大，已拒绝（1441 条，多于所请求的 1440 条）"));
  EXPECT_TRUE(log.Contains("Tick应答 rb2505：应答过大，已拒绝（172805 条，多于所请求的 172800 条）"));
}

// A clean day of ticks on 2024-03-15: a night session on the evening before,
// then the day's, one tick a second with growing volume.
ticks::TicksRsp CleanDay(int count) {
  ticks::TicksRsp reply;
  // Trading day 20240315 begins on the evening before, so the reader has to accept times from the
  // previous calendar day.
  constexpr int64_t kNight = 1710374400000 + 21 * 3600000;  // 2024-03-14 21:00 as UTC
  for (int idx = 0; idx < count; ++idx) {
    auto* tick = reply.add_ticks();
    tick->set_timestamp(kNight + idx * 1000);
    tick->set_price(3500 + idx % 7);
    // Differs from tick to tick, so no two ticks of one day are exact repeats, although prices and
    // positions recur.
    tick->set_volume(10 * (idx + 1));
    tick->set_position(1000 + idx % 3);
    tick->set_a1_p(3501 + idx % 7);
    tick->set_b1_p(3499 + idx % 7);
    tick->set_a1_v(5);
    tick->set_b1_v(6);
  }
  return reply;
}

// Folds time and volume into one number, so comparing two lists checks their order and also that
// each time still has its own volume.
std::vector<int64_t> TimesOf(const std::vector<T_TickData>& ticks) {
  std::vector<int64_t> times;
  for (const T_TickData& tick : ticks) times.push_back(tick.timestamp * 1000 + tick.volume);
  return times;
}

// Ticks that are wrong without being malformed are data faults: each kind is
// dropped, counted and told in one line; repeats and disorder are put right.
TEST(TicksReplies, BadTicksAreDroppedAndCountedByKind) {
  constexpr int kTicks = 500;
  std::vector<T_TickData> control;
  // The clean day must be accepted whole, or the counts of dropped ticks below would prove
  // nothing.
  ASSERT_EQ(quorvel::net::ReadTicksReply(CleanDay(kTicks), "rb2405", "20240315", control), kTicks);
  struct Row {
    const char* name;
    std::function<void(ticks::Tick&)> spoil;  // applied to every fifth tick
    const char* line;
    // Points to the tally field that has to carry the count for this kind of fault.
    int quorvel::net::TickTally::*counted;
  };
  // The time shifts start from the evening of 2024-03-14: two days on is the 16th, past the
  // trading day, and four days back is the 10th.
  const Row rows[] = {
      {"negative price", [](ticks::Tick& t) { t.set_price(-3500); }, "条价格无效或不大于 0，已丢弃",
       &quorvel::net::TickTally::bad_price},
      {"zero price", [](ticks::Tick& t) { t.set_price(0); }, "条价格无效或不大于 0，已丢弃",
       &quorvel::net::TickTally::bad_price},
      {"negative ask", [](ticks::Tick& t) { t.set_a1_p(-1); }, "条价格无效或不大于 0，已丢弃",
       &quorvel::net::TickTally::bad_price},
      {"volume INT_MIN", [](ticks::Tick& t) { t.set_volume(std::numeric_limits<int32_t>::min()); },
       "条成交量或持仓量为负，已丢弃", &quorvel::net::TickTally::bad_volume},
      {"negative open interest", [](ticks::Tick& t) { t.set_position(-5); }, "条成交量或持仓量为负，已丢弃",
       &quorvel::net::TickTally::bad_volume},
      {"a day later", [](ticks::Tick& t) { t.set_timestamp(t.timestamp() + 2 * 86'400'000); },
       "条时间不在所请求的交易日或超出 1990-2100，已丢弃", &quorvel::net::TickTally::bad_time},
      {"four days before", [](ticks::Tick& t) { t.set_timestamp(t.timestamp() - 4 * 86'400'000); },
       "条时间不在所请求的交易日或超出 1990-2100，已丢弃", &quorvel::net::TickTally::bad_time},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zov::testing::LogCapture log;
    ticks::TicksRsp reply = CleanDay(kTicks);
    // Spoils ticks 0, 5, 10 and so on up to 495: 100 of the 500, which leaves 400 to be kept.
    for (int idx = 0; idx < kTicks; idx += 5) row.spoil(*reply.mutable_ticks(idx));
    std::vector<T_TickData> out;
    quorvel::net::TickTally tally;
    EXPECT_EQ(quorvel::net::ReadTicksReply(reply, "rb2405", "20240315", out, &tally), kTicks - kTicks / 5);
    EXPECT_EQ(tally.*row.counted, kTicks / 5);
    // The total equals the count of the one kind, so no tick is counted twice.
    EXPECT_EQ(tally.Dropped(), kTicks / 5);
    EXPECT_EQ(log.Count("已丢弃"), 1u) << log.text();
    EXPECT_TRUE(log.Contains("Tick应答 rb2405 20240315：100 " + std::string(row.line))) << log.text();
  }

  // Each tick three times, shuffled: the control's ticks, in order, two lines.
  zov::testing::LogCapture log;
  const ticks::TicksRsp clean = CleanDay(kTicks);
  ticks::TicksRsp tripled;
  for (int copy = 0; copy < 3; ++copy) {
    for (const ticks::Tick& tick : clean.ticks()) *tripled.add_ticks() = tick;
  }
  // The seed is fixed, but the order std::shuffle makes of it can differ between standard
  // libraries. The checks hold for any order that is not already sorted.
  std::mt19937 shuffle(7);
  std::shuffle(tripled.mutable_ticks()->begin(), tripled.mutable_ticks()->end(), shuffle);
  std::vector<T_TickData> out;
  quorvel::net::TickTally tally;
  EXPECT_EQ(quorvel::net::ReadTicksReply(tripled, "rb2405", "20240315", out, &tally), kTicks);
  EXPECT_EQ(TimesOf(out), TimesOf(control));
  // One of three copies stays: 1500 - 500 = 1000. Repeats are tallied apart from Dropped(), which
  // stays 0.
  EXPECT_EQ(tally.repeats, 2 * kTicks);
  EXPECT_EQ(tally.Dropped(), 0);
  EXPECT_TRUE(log.Contains("Tick应答 rb2405 20240315：1000 条完全重复，已丢弃")) << log.text();
  EXPECT_EQ(log.Count("条时间乱序，已按时间排列"), 1u) << log.text();

  // Two ticks of one millisecond keep their order by volume; they are no repeat.
  ticks::TicksRsp same_time = CleanDay(2);
  // The two ticks have volumes 10 and 20. After the swap the reader has to bring the one with 10
  // back to the front.
  same_time.mutable_ticks(1)->set_timestamp(same_time.ticks(0).timestamp());
  std::swap(*same_time.mutable_ticks(0), *same_time.mutable_ticks(1));
  // The reader appends, so the ticks of the previous read have to go first.
  out.clear();
  EXPECT_EQ(quorvel::net::ReadTicksReply(same_time, "rb2405", "20240315", out), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_LT(out[0].volume, out[1].volume);
}

// A reply is read alike into an empty list and after ticks already held:
// its repeats dropped, its order put right, what was held left in front.
TEST(TicksReplies, ARepliesTicksAreTheSameReadAloneOrAppended) {
  constexpr int kTicks = 300;
  const ticks::TicksRsp clean = CleanDay(kTicks);
  ticks::TicksRsp doubled;
  for (int copy = 0; copy < 2; ++copy) {
    for (const ticks::Tick& tick : clean.ticks()) *doubled.add_ticks() = tick;
  }
  std::mt19937 shuffle(11);
  std::shuffle(doubled.mutable_ticks()->begin(), doubled.mutable_ticks()->end(), shuffle);
  std::vector<T_TickData> control;
  ASSERT_EQ(quorvel::net::ReadTicksReply(clean, "rb2405", "20240315", control), kTicks);
  struct Row {
    const char* name;
    size_t held;  // ticks of the control already in the list
  };
  for (const Row& row : {Row{"alone", 0}, Row{"after one tick", 1}, Row{"after a whole day", kTicks}}) {
    SCOPED_TRACE(row.name);
    // The held ticks are the same ones the reply brings. They must not be merged or taken for
    // repeats: with 300 held, 300 more are added and the list ends with 600.
    std::vector<T_TickData> out(control.begin(), control.begin() + static_cast<std::ptrdiff_t>(row.held));
    quorvel::net::TickTally tally;
    EXPECT_EQ(quorvel::net::ReadTicksReply(doubled, "rb2405", "20240315", out, &tally), kTicks);
    // Repeats are counted within the reply alone, 600 entries with 300 distinct, whatever was held
    // before.
    EXPECT_EQ(tally.repeats, kTicks);
    std::vector<int64_t> expected =
        TimesOf({control.begin(), control.begin() + static_cast<std::ptrdiff_t>(row.held)});
    for (const int64_t time : TimesOf(control)) expected.push_back(time);
    EXPECT_EQ(TimesOf(out), expected);
    ASSERT_EQ(out.size(), row.held + kTicks);
    // TimesOf leaves out symbol and price, so both are checked on the last tick.
    EXPECT_EQ(out.back().symbol, "rb2405");
    EXPECT_EQ(out.back().price, control.back().price);
  }
}

TEST(StripNonDigits, Cases) {
  // Characters are only removed and nothing is checked as a date: "2024-3-15" would give the seven
  // digits 2024315.
  EXPECT_EQ(StripNonDigits(" 2024-03-15 "), "20240315");
  EXPECT_EQ(StripNonDigits("abc"), "");
  EXPECT_EQ(StripNonDigits(""), "");
}

}  // namespace
