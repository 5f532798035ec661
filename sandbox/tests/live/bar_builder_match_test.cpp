// The services' K-lines against the terminal's own bar builder: bars of the
// tick server and the quote feed equal, bar by bar, what the strategy
// engine's K-line cache builds from the same day's ticks.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "datafeed.pb.h"
#include "live_world.h"
#include "net/market_records.h"
#include "strategy/kline_cache.h"
#include "ticks.grpc.pb.h"

namespace sandbox::testing {
namespace {

// Replays one day's ticks through the strategy engine's KLineCache, then asks the tick server and
// the quote feed for bars of the same symbol, period and day. Both answers are reduced to this one
// struct, so a single comparison serves both services. The fixture has to set the clock and log in
// to the feed before any request. The ticks come from the tick server too, so all sides describe
// the same day.
struct Bar {
  int64_t timestamp = 0;
  double open = 0, high = 0, low = 0, close = 0;
  int64_t volume = 0;
};

class BarBuilderMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // After the days compared: no service hands out hours that have not happened.
    world_.clock.SetWallMs(1736424000000);  // 2025-01-09 20:00 in Shanghai
    ticks_ = ticks::Ticks::NewStub(
        grpc::CreateChannel(world_.world->Address("ticks_server"), grpc::InsecureChannelCredentials()));
    feed_.Connect(world_.world->Address("quote_feed"));
    datafeed::DF_ApiRequest login;
    login.set_api(datafeed::USER_LOGIN);
    login.mutable_user_login()->set_login_id("zov");
    login.mutable_user_login()->set_password("63917058");
    feed_.Send(login.SerializeAsString());
    // Takes the login's answer off the connection, so that the next message read in QuoteFeedBars
    // belongs to the K-line request.
    feed_.Collect(1);
  }

  ticks::TicksRsp DayTicks(const std::string& symbol, const std::string& date) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    ticks::TicksReq request;
    request.set_symbol(symbol);
    request.set_date(date);
    ticks::TicksRsp reply;
    // A non-fatal check, since fatal assertions need a void function. After a failure the caller's
    // minimum tick count stops the test.
    EXPECT_TRUE(ticks_->GetTicks(&context, request, &reply).ok());
    return reply;
  }

  std::vector<Bar> TickServerBars(const std::string& symbol, const std::string& ktype,
                                  const std::string& date) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    ticks::KLineDataReq request;
    request.set_symbol(symbol);
    request.set_ktype(ktype);
    // Start and end are the same date, which limits the answer to the single day that was
    // replayed.
    request.set_start_dt(date);
    request.set_end_dt(date);
    ticks::KLineDataRsp reply;
    EXPECT_TRUE(ticks_->GetKLineData(&context, request, &reply).ok());
    std::vector<Bar> out;
    for (const auto& k : reply.kline())
      out.push_back({k.timestamp(), k.open(), k.high(), k.low(), k.close(), k.volume()});
    return out;
  }

  std::vector<Bar> QuoteFeedBars(const std::string& symbol, const std::string& ktype,
                                 const std::string& date) {
    datafeed::DF_ApiRequest request;
    request.set_api(datafeed::KLINE_DATA_REQ);
    auto* req = request.mutable_kline_data_req();
    req->set_symbol(symbol);
    req->set_ktype(ktype);
    req->set_start_dt(date);
    req->set_end_dt(date);
    feed_.Send(request.SerializeAsString());
    datafeed::DF_ApiReply reply;
    // Replies are taken in order of arrival, so requests go out one at a time. If nothing comes
    // within ten seconds, this check or the later comparison of bar counts fails.
    EXPECT_TRUE(reply.ParseFromString(feed_.Next(std::chrono::seconds(10)).value_or("")));
    std::vector<Bar> out;
    for (const auto& k : reply.kline_data_rsp().kline()) {
      out.push_back({k.timestamp(), k.open(), k.high(), k.low(), k.close(), k.volume()});
    }
    return out;
  }

  // Declared before the clients and so destroyed after them, which keeps the servers alive while
  // the connections close.
  LiveWorld world_;
  std::unique_ptr<ticks::Ticks::Stub> ticks_;
  WsTestClient feed_;
};

void ExpectSameBars(const std::vector<Bar>& got, const std::vector<::stKLineData>& built) {
  // The loop indexes both lists with one counter, so the sizes must agree first. The fatal check
  // leaves only this function; the caller goes on to the next comparison.
  ASSERT_EQ(got.size(), built.size());
  for (size_t idx = 0; idx < got.size(); ++idx) {
    SCOPED_TRACE("bar " + std::to_string(idx));
    // The builder keeps the tick's price in single precision.
    const double tolerance = 1e-6 * std::max(1.0, std::abs(built[idx].close));
    // Fatal, because prices of bars that start at different times are not worth comparing.
    // Timestamps and volumes are integers and must match exactly.
    ASSERT_EQ(got[idx].timestamp, built[idx].timestamp);
    EXPECT_NEAR(got[idx].open, built[idx].open, tolerance);
    EXPECT_NEAR(got[idx].high, built[idx].high, tolerance);
    EXPECT_NEAR(got[idx].low, built[idx].low, tolerance);
    EXPECT_NEAR(got[idx].close, built[idx].close, tolerance);
    EXPECT_EQ(got[idx].volume, built[idx].volume);
  }
}

TEST_F(BarBuilderMatchTest, ServicesCutBarsAsTheTerminalBuilds) {
  struct Case {
    const char* name;
    std::string symbol;
    std::optional<int32_t> market;  // as the data centre lists it
    std::string date;
    std::vector<std::string> periods;
  };
  const Case cases[] = {
      {"futures with night session", "rb2505", std::nullopt, "20250106", {"5m"}},
      {"futures across midnight", "au2506", std::nullopt, "20250107", {"15m"}},
      {"A-share", "sh600519", std::nullopt, "20250106", {"1m", "30m"}},
      {"HK stock", "00700", 2002, "20250106", {"1m", "30m"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new cache for each case keeps the ticks of different symbols apart. The lookup ignores the
    // symbol it is asked for and answers with the row's market, empty where none is listed.
    quorvel::strategy::KLineCache cache([&](const std::string&) { return row.market; });
    const auto day = DayTicks(row.symbol, row.date);
    // Guards against a nearly empty day, on which matching bars would prove little.
    ASSERT_GT(day.ticks_size(), 1000);
    for (const auto& tick : day.ticks()) {
      // The per-tick callback does nothing, since the finished bars are fetched from the cache
      // after the whole day has been replayed.
      cache.OnReplayTick(quorvel::net::TickFromTicksServer(tick, row.symbol), [](auto) {});
    }
    for (const auto& period : row.periods) {
      SCOPED_TRACE(period);
      std::vector<::stKLineData> built;
      // One replay serves every period of the row: the A-share case reads both 1m and 30m bars
      // from the same cache.
      cache.GetBars(row.symbol, period, built);
      // Two empty lists would compare as equal, so the builder must have produced bars before the
      // services are held against it.
      ASSERT_FALSE(built.empty());
      ExpectSameBars(TickServerBars(row.symbol, period, row.date), built);
      ExpectSameBars(QuoteFeedBars(row.symbol, period, row.date), built);
    }
  }
}

}  // namespace
}  // namespace sandbox::testing
