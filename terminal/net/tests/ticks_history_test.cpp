#include "net/ticks_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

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
    ON_CALL(stub, GetKLineData(_, _, _))
        .WillByDefault(Invoke([this](auto*, const ticks::KLineDataReq& req, ticks::KLineDataRsp* rsp) {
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
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(7);
  quorvel::net::testing::LogCapture log;
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
  EXPECT_TRUE(log.Contains("开始加载历史Tick数据日期: 20240214 20240314")) << log.text();
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0].ktype(), "1m");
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
  EXPECT_EQ(requests[0].start_dt(), "20230213");  // 1m: fixed 20230901
  EXPECT_EQ(requests[5].start_dt(), "20230213");  // 120m: fixed 20230401
  EXPECT_EQ(requests[6].start_dt(), "20221101");  // 1d: the fixed day is earlier
}

TEST_F(TicksHistoryTest, LiveRunsIncludeTodayFromSixPm) {
  engine.run_type = 3;
  struct Row {
    int hour, minute;
    const char* end_day;
  } rows[] = {{17, 59, "20240314"}, {18, 0, "20240315"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.end_day);
    requests.clear();
    engine.now = LocalTime(2024, 3, 15, row.hour, row.minute);
    EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(7);
    ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
    EXPECT_EQ(requests[0].end_dt(), row.end_day);
  }
}

TEST_F(TicksHistoryTest, StopBetweenSymbols) {
  engine.universe = {"a", "b", "c"};
  engine.stop_after_period = "15m";
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(7);  // 3 + 3 + the first 15m one
  quorvel::net::testing::LogCapture log;
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
  EXPECT_TRUE(log.Contains("加载历史Tick数据被强制停止（品种循环中）"));
  EXPECT_FALSE(log.Contains("加载历史Tick数据完成。"));
}

// Requests go out several at once, never more than asked, while the cache and
// the log take the replies in table order; a stop still ends it between them.
// The first goes alone: a peer whose replies fail (as one too large for the
// transport does) is asked one request at a time.
TEST(TicksHistoryInFlight, RepliesKeepTableOrderAndTheBound) {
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
          most = std::max(most, ++in_flight);
          if (in_flight == c.most) bound_seen = true;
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
    EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(::testing::AtLeast(static_cast<int>(c.puts)));
    quorvel::net::testing::LogCapture log;
    ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub, 8).ok());
    EXPECT_TRUE(bound_seen);
    EXPECT_EQ(most, c.most);
    ASSERT_EQ(engine.puts.size(), c.puts);
    for (size_t idx = 0; idx < engine.puts.size(); ++idx) {
      const std::string symbol = engine.universe[idx % 10];
      EXPECT_EQ(engine.puts[idx], symbol + "." + quorvel::net::kPreloadPeriods[idx / 10].ktype +
                                      (c.replies_fail ? "=0" : "=1"));
    }
    EXPECT_LE(calls, c.puts + 8);  // a stop leaves at most the bound in flight
    EXPECT_EQ(log.Contains("加载历史Tick数据完成。"), c.puts == 70);
  }
}

TEST_F(TicksHistoryTest, PeriodsTheEngineLeavesOutAreNotAsked) {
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
  EXPECT_EQ(requests[0].ktype(), "5m");
  EXPECT_EQ(requests[1].ktype(), "1d");
  EXPECT_EQ(engine.puts, (std::vector<std::string>{"rb2405.5m=1", "rb2405.1d=1"}));
}

TEST_F(TicksHistoryTest, BadStartDayFailsBeforeAnyRequest) {
  engine.start_day = "2024-3-15";
  EXPECT_CALL(stub, GetKLineData(_, _, _)).Times(0);
  const zov::Status status = LoadHistoricalTicksForBacktest(engine, stub);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "日期格式无效: '2024-3-15'（需要 YYYYMMDD 或 YYYY-MM-DD）");
}

TEST_F(TicksHistoryTest, FailedBarRequestStillFillsTheCacheEmpty) {
  EXPECT_CALL(stub, GetKLineData(_, _, _))
      .WillRepeatedly(Return(grpc::Status(grpc::StatusCode::UNAVAILABLE, "")));
  ASSERT_TRUE(LoadHistoricalTicksForBacktest(engine, stub).ok());
  ASSERT_EQ(engine.puts.size(), 7u);
  EXPECT_EQ(engine.puts[0], "rb2405.1m=0");
}

TEST(TicksRequests, TicksNarrowPricesAndNameTheMarket) {
  auto data = std::make_shared<ReferenceData>();
  data->marketSymbolMap["rb2405"].market = 3;
  PublishReferenceData(data);
  ticks::MockTicksStub stub;
  ticks::TicksReq sent;
  EXPECT_CALL(stub, GetTicks(_, _, _))
      .WillOnce(Invoke([&](grpc::ClientContext* ctx, const ticks::TicksReq& req, ticks::TicksRsp* rsp) {
        sent = req;
        EXPECT_LT(ctx->deadline(), std::chrono::system_clock::now() + std::chrono::seconds(21));
        auto* tick = rsp->add_ticks();
        tick->set_timestamp(1710466200000);
        tick->set_price(3500.123456789);
        tick->set_a1_p(3500.2);
        tick->set_b1_v(9);
        return grpc::Status::OK;
      }));
  std::vector<T_TickData> ticks_out;
  EXPECT_EQ(RequestTicksFromTicksServer(stub, "20240315", "rb2405", ticks_out), 1);
  EXPECT_EQ(sent.market_id(), "3");
  ASSERT_EQ(ticks_out.size(), 1u);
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
  EXPECT_EQ(RequestTicksKLineData(stub, "unknown", "1m", "20240101", "20240102", bars), 0);
  EXPECT_EQ(bar_req.market_id(), "");
  PublishReferenceData(nullptr);
}

// Replies are outside input: times past the calendar, prices that are not
// numbers and more entries than a run can use stop where they are read.
TEST(TicksReplies, TimesPricesAndCountsAreBounded) {
  constexpr int64_t kGood = 1710466200;  // 2024-03-15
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
    const bool fits = row.seconds > std::numeric_limits<int64_t>::min() / 1000 &&
                      row.seconds < std::numeric_limits<int64_t>::max() / 1000;
    tick->set_timestamp(fits ? row.seconds * 1000 : row.seconds);
    tick->set_price(row.price);
    std::vector<T_TickData> ticks_out;
    EXPECT_EQ(quorvel::net::ReadTicksReply(ticks_reply, "rb2505", ticks_out), row.kept ? 1 : 0);
    EXPECT_EQ(ticks_out.size(), row.kept ? 1u : 0u);
    EXPECT_EQ(log.Count("已丢弃"), row.kept ? 0u : 2u);
  }
}

TEST(TicksReplies, LongRepliesAreCutWithOneWarning) {
  zov::testing::LogCapture log;
  ticks::KLineDataRsp bars_reply;
  const int bar_count = quorvel::net::kMaxBarsPerReply + 10;
  for (int idx = 0; idx < bar_count; ++idx) {
    auto* bar = bars_reply.add_kline();
    bar->set_timestamp(1710466200 + idx * 60);
    bar->set_close(3500);
  }
  std::vector<stKLineData> bars;
  EXPECT_EQ(quorvel::net::ReadKLineReply(bars_reply, "rb2505", "1m", bars), quorvel::net::kMaxBarsPerReply);
  ASSERT_EQ(bars.size(), static_cast<size_t>(quorvel::net::kMaxBarsPerReply));
  EXPECT_EQ(bars.front().timestamp, 1710466200 + 10 * 60) << "the latest bars are kept";

  ticks::TicksRsp ticks_reply;
  for (int idx = 0; idx < quorvel::net::kMaxTicksPerReply + 5; ++idx) {
    ticks_reply.add_ticks()->set_timestamp(1710466200000 + idx);
  }
  std::vector<T_TickData> ticks_out;
  EXPECT_EQ(quorvel::net::ReadTicksReply(ticks_reply, "rb2505", ticks_out), quorvel::net::kMaxTicksPerReply);
  EXPECT_EQ(log.Count("条上限"), 2u);
  EXPECT_TRUE(log.Contains("K线应答 rb2505 1m：超过 500000 条上限，10 条未读取"));
  EXPECT_TRUE(log.Contains("Tick应答 rb2505：超过 200000 条上限，5 条未读取"));
}

TEST(StripNonDigits, Cases) {
  EXPECT_EQ(StripNonDigits(" 2024-03-15 "), "20240315");
  EXPECT_EQ(StripNonDigits("abc"), "");
  EXPECT_EQ(StripNonDigits(""), "");
}

}  // namespace
