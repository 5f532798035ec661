// The program's engine: quote pushes reach the main window as live ticks through
// one strategy core, and the window's close leaves the core's posts harmless.

#include "mainframe/services/strategy_engine.h"

#include <gtest/gtest.h>

#include "datafeed.pb.h"
#include "mainframe_test_support.h"
#include "net/market_records.h"
#include "quorvel/net/data_feed_client.h"
#include "strategy/window_poster.h"

namespace quorvel::mainframe {
namespace {

using testing::HeadlessTest;
using testing::RecordingWindow;

datafeed::DepthMarketPush Push(double price, int64_t volume) {
  datafeed::DepthMarketPush push;
  push.set_symbol("sh600519");
  push.set_timestamp(1733103030);  // 2024-12-02 01:30:30 UTC
  push.set_lastprice(price);
  push.set_volume(volume);
  return push;
}

class StrategyEngineTest : public HeadlessTest {};

TEST_F(StrategyEngineTest, QuotePushesReachTheWindowAsLiveTicks) {
  RecordingWindow window;
  ASSERT_TRUE(window.Open());
  StrategyCoreEngine engine;
  engine.SetTargetWindow(window.GetHWND());
  engine.Start(quorvel::app::EngineStartParams{});
  engine.OnDepthMarketPush(Push(1500.0, 100));
  engine.OnDepthMarketPush(Push(1501.0, 200));
  auto ticks = [&] {
    size_t count = 0;
    for (const auto& seen : window.received) count += seen.msg == zov::uikit::WM_USER + 101;
    return count;
  };
  EXPECT_TRUE(PumpUntil([&] { return ticks() == 2; }));
  // A push the records cannot hold never reaches the window.
  datafeed::DepthMarketPush bad = Push(1502.0, 300);
  bad.set_timestamp(-1);
  engine.OnDepthMarketPush(bad);
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(ticks(), 2u);

  // The window closes first at teardown; later posts are freed, not delivered.
  window.DestroyWindow();
  engine.SetTargetWindow(nullptr);
  engine.OnDepthMarketPush(Push(1503.0, 400));
  engine.Stop();
  EXPECT_EQ(ticks(), 2u);
}

// As the feed client hands them over: quotes read straight from their frames
// reach the window, as pushes do.
TEST_F(StrategyEngineTest, QuoteFramesReadByTheFeedReachTheWindow) {
  RecordingWindow window;
  ASSERT_TRUE(window.Open());
  StrategyCoreEngine engine;
  EXPECT_TRUE(engine.TakesDepthQuotes());
  engine.SetTargetWindow(window.GetHWND());
  engine.Start(quorvel::app::EngineStartParams{});
  CDataFeedClient feed(zov::SystemClock::Instance(), [] { return std::unique_ptr<IWebSocketClient>(); });
  feed.RegisterSpi(&engine);
  for (const double price : {1500.0, 1501.0}) {
    datafeed::DF_ApiReply reply;
    reply.set_api(datafeed::DEPTH_MARKET_PUSH);
    *reply.mutable_depth_market() = Push(price, 100);
    feed.OnMessage(reply.SerializeAsString());
  }
  feed.OnMessagesDelivered();
  auto ticks = [&] {
    size_t count = 0;
    for (const auto& seen : window.received) count += seen.msg == zov::uikit::WM_USER + 101;
    return count;
  };
  EXPECT_TRUE(PumpUntil([&] { return ticks() == 2; }));
  feed.RegisterSpi(nullptr);
  window.DestroyWindow();
  engine.SetTargetWindow(nullptr);
  engine.Stop();
}

}  // namespace
}  // namespace quorvel::mainframe
