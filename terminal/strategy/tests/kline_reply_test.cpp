#include "strategy/kline_reply.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <zov/clock.h>
#include <zov/time_text.h>

#include "datafeed.pb.h"
#include "strategy/window_poster.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Wall;

class KLineReplyTest : public ::testing::Test {
 protected:
  // Now: 2024-12-02 10:00 in Shanghai (02:00 UTC).
  KLineReplyTest() : clock_((Wall(2024, 12, 2, 10, 0, 0) - zov::kExchangeUtcOffsetSeconds) * 1000) {}

  datafeed::KLineDataRsp Reply(const std::string& symbol, const std::string& ktype,
                               const std::vector<int64_t>& times) {
    datafeed::KLineDataRsp reply;
    reply.set_symbol(symbol);
    reply.set_ktype(ktype);
    reply.set_market_id("1");
    for (const int64_t t : times) {
      datafeed::KLine* k = reply.add_kline();
      k->set_timestamp(t);
      k->set_open(10);
      k->set_close(11);
      k->set_high(12);
      k->set_low(9);
      k->set_volume(100);
      k->set_buy_volume(60);
      k->set_sell_volume(40);
    }
    return reply;
  }

  zov::ManualClock clock_;
  quorvel::strategy::testing::RecordingPoster window_;
  quorvel::strategy::testing::LogCapture log_;
};

// Times past what the calendar breakdown holds come from a broken server:
// the bars are dropped with one warning, the others still reach the chart.
TEST_F(KLineReplyTest, TimesOutsideTheHeldRangeAreRefused) {
  // A quote-feed reply seen in the field: a mangled symbol and one bar at about 8.7e18.
  const std::string wire =
      "\x0a\x0a\x06r41:0\x12\x02"
      "5m\x1a\x09\x08\xbf\xf3\xa2\xb4\xda\xd3\xb0\x78";
  datafeed::KLineDataRsp reply;
  ASSERT_TRUE(reply.ParseFromString(wire));
  ASSERT_EQ(reply.kline_size(), 1);
  const int64_t kept = Wall(2024, 11, 29, 14, 55, 0);
  for (const int64_t t : {int64_t{-5'000'000'000'000}, int64_t{4'102'444'800}}) {
    reply.add_kline()->set_timestamp(t);
  }
  reply.add_kline()->set_timestamp(kept);
  HandleKLineDataRsp(reply, &window_, clock_);
  EXPECT_EQ(log_.Count("有 3 根K线时间超出可处理范围"), 1u);
  ASSERT_EQ(window_.size(), 1u);
  const auto* update = window_.PayloadAt<T_UpdateKLineDataRsp>(0);
  ASSERT_NE(update, nullptr);
  ASSERT_EQ(update->bars.size(), 1u);
  EXPECT_EQ(update->bars[0].time, kept);
}

TEST_F(KLineReplyTest, DuplicateTimestampIsSummarisedAndListed) {
  const int64_t t = Wall(2024, 11, 29, 14, 55, 0);
  // The diagnostics are debug lines.
  spdlog::set_level(spdlog::level::debug);
  HandleKLineDataRsp(Reply("rb2501", "5m", {t, t, t + 300}), &window_, clock_);
  spdlog::set_level(spdlog::level::info);
  EXPECT_TRUE(log_.Contains("total=3 "));
  EXPECT_TRUE(log_.Contains(" dup_ts=1 non_mono=0 close_1500_bars=1"));
  EXPECT_EQ(log_.Count("[debug] [KLINE_HIST_DIAG] dup_ts"), 1u);
  EXPECT_TRUE(
      log_.Contains("[KLINE_HIST_DIAG] dup_ts wall=20241129 14:55:00 ts=" + std::to_string(t) + " count=2"));
  EXPECT_EQ(log_.Count("[KLINE_HIST_DIAG] tail["), 3u);

  ASSERT_EQ(window_.size(), 1u);
  EXPECT_EQ(window_.MessageAt(0), kMsgKLineReply);
  const auto* update = window_.PayloadAt<T_UpdateKLineDataRsp>(0);
  ASSERT_NE(update, nullptr);
  ASSERT_EQ(update->bars.size(), 3u);
  const ChartBarRecord& bar = update->bars[2];
  EXPECT_EQ(bar.time, t + 300);
  EXPECT_EQ(bar.tm_hour, 15);
  EXPECT_EQ(bar.tm_mon, 10);
  EXPECT_EQ(bar.tm_year, 124);
  EXPECT_EQ(bar.buy_volume, 60);
  EXPECT_EQ(bar.turnover, 0);
  EXPECT_EQ(update->request_seq, 0);

  // At the default level the same reply leaves none.
  const size_t lines = log_.Count("KLINE_HIST_DIAG");
  HandleKLineDataRsp(Reply("rb2501", "5m", {t, t, t + 300}), &window_, clock_);
  EXPECT_EQ(log_.Count("KLINE_HIST_DIAG"), lines);
  EXPECT_EQ(window_.size(), 2u);
}

TEST_F(KLineReplyTest, EmptyReplyStillPosts) {
  spdlog::set_level(spdlog::level::debug);
  HandleKLineDataRsp(Reply("rb2501", "1m", {}), &window_, clock_);
  spdlog::set_level(spdlog::level::info);
  EXPECT_TRUE(log_.Contains("total=0 history_local=0 today_local=0 today_feed=0 first_ts=0 last_ts=0"));
  EXPECT_FALSE(log_.Contains("KLINE_HIST_DIAG"));  // only five-minute replies get diagnostics
  ASSERT_EQ(window_.size(), 1u);
  EXPECT_TRUE(window_.PayloadAt<T_UpdateKLineDataRsp>(0)->bars.empty());
}

TEST_F(KLineReplyTest, CountsTodayNonMonotonicAndOnlyTheLastSixCloses) {
  std::vector<int64_t> times;
  for (int day = 1; day <= 10; ++day) times.push_back(Wall(2024, 11, day, 15, 0, 0));
  times.push_back(Wall(2024, 12, 2, 9, 35, 0));  // today on the feed's clock
  times.push_back(Wall(2024, 12, 2, 9, 30, 0));  // goes back
  HandleKLineDataRsp(Reply("rb2501", "5m", times), &window_, clock_);
  EXPECT_TRUE(log_.Contains("today_feed=2 "));
  EXPECT_TRUE(log_.Contains("non_mono=1 close_1500_bars=10"));
  EXPECT_EQ(log_.Count("[KLINE_HIST_DIAG] close1500["), 6u);
  EXPECT_TRUE(log_.Contains("[KLINE_HIST_DIAG] close1500[0] idx=4 "));
  EXPECT_EQ(log_.Count("[KLINE_HIST_DIAG] today["), 2u);
  EXPECT_TRUE(log_.Contains("[KLINE_HIST_DIAG] feed_today_bars=2 (expect morning-only before close)"));
}

TEST_F(KLineReplyTest, RequestNumbersAndMissingWindow) {
  const int64_t first = RegisterKLineRequest("IF2412", "5m");
  const int64_t second = RegisterKLineRequest("IF2412", "5m");
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(LatestKLineRequestSeq("IF2412", "5m"), second);
  EXPECT_EQ(LatestKLineRequestSeq("IF2412", "1m"), 0);
  HandleKLineDataRsp(Reply("IF2412", "5m", {}), &window_, clock_);
  EXPECT_EQ(window_.PayloadAt<T_UpdateKLineDataRsp>(0)->request_seq, second);

  quorvel::strategy::testing::LogCapture quiet;
  HandleKLineDataRsp(Reply("IF2412", "5m", {}), nullptr, clock_);
  EXPECT_EQ(quiet.text(), "");
}

}  // namespace
}  // namespace quorvel::strategy
