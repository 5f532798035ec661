// The quote-server client against a loopback websocket peer.
#include "quorvel/gateway/ctp/quote/market_data_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "datafeed.pb.h"
#include "fake_ws_server.h"
#include "quorvel/gateway/ctp/core/strategy_center.h"

namespace quorvel::gateway::ctp {
namespace {

datafeed::DF_ApiRequest Parse(const std::string& frame) {
  datafeed::DF_ApiRequest request;
  EXPECT_TRUE(request.ParseFromString(frame));
  return request;
}

std::string LoginReply() {
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::USER_LOGIN);
  reply.mutable_user_login()->set_login_id("zov");
  return reply.SerializeAsString();
}

class QuoteClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_.SetResponder([](const std::string& frame) -> std::vector<std::string> {
      datafeed::DF_ApiRequest request;
      if (request.ParseFromString(frame) && request.api() == datafeed::USER_LOGIN) return {LoginReply()};
      return {};
    });
    CoreOptions options;
    options.run_timer = false;
    core_ = std::make_shared<CStrategyCenter>(nullptr, options);
    core_->Start(GatewaySettings{});
    client_ = std::make_shared<CMarketDataClient>(core_);
    client_->SetLogin("zov", "secret-pass");
  }
  void TearDown() override {
    client_->Stop();
    core_->Stop();
  }
  bool WaitLoggedIn() {
    for (int i = 0; i < 100 && !client_->IsLoggedIn(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return client_->IsLoggedIn();
  }

  zov::network::testing::FakeWsServer peer_;
  std::shared_ptr<CStrategyCenter> core_;
  std::shared_ptr<CMarketDataClient> client_;
};

TEST_F(QuoteClientTest, SubscriptionsWaitForTheLoginAndAreIncremental) {
  client_->Subscribe({"rb2501", "rb2501"});
  client_->Subscribe({"", "ag2412", "ag2412"});
  ASSERT_TRUE(client_->Connect(peer_.Url(), 0));
  client_->StartIoThread();
  ASSERT_TRUE(peer_.WaitForFrames(2));
  ASSERT_TRUE(WaitLoggedIn());
  client_->Subscribe({"ag2412", "cu2503"});
  ASSERT_TRUE(peer_.WaitForFrames(3));
  const auto frames = peer_.Frames();
  ASSERT_EQ(frames.size(), 3u);
  const auto login = Parse(frames[0]);
  EXPECT_EQ(login.api(), datafeed::USER_LOGIN);
  EXPECT_EQ(login.user_login().password(), "secret-pass");
  const auto all = Parse(frames[1]);
  EXPECT_EQ(all.api(), datafeed::DEPTH_MARKET_PUSH);
  EXPECT_EQ(all.depth_market().action(), 1);
  ASSERT_EQ(all.depth_market().symbol_size(), 2);
  EXPECT_EQ(all.depth_market().symbol(0), "ag2412");
  EXPECT_EQ(all.depth_market().symbol(1), "rb2501");
  const auto fresh = Parse(frames[2]);
  ASSERT_EQ(fresh.depth_market().symbol_size(), 1);
  EXPECT_EQ(fresh.depth_market().symbol(0), "cu2503");
}

TEST_F(QuoteClientTest, AReconnectLogsInOnceAndResubscribesEverythingSorted) {
  ASSERT_TRUE(client_->Connect(peer_.Url(), 0));
  client_->StartIoThread();
  ASSERT_TRUE(WaitLoggedIn());
  client_->Subscribe({"rb2505", "ag2412", "cu2503"});
  ASSERT_TRUE(peer_.WaitForFrames(2));
  peer_.CloseLatest();
  ASSERT_TRUE(peer_.WaitForConnections(2));
  ASSERT_TRUE(peer_.WaitForFrames(4));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto frames = peer_.Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(Parse(frames[2]).api(), datafeed::USER_LOGIN);
  const auto again = Parse(frames[3]);
  ASSERT_EQ(again.depth_market().symbol_size(), 3);
  EXPECT_EQ(again.depth_market().symbol(0), "ag2412");
  EXPECT_EQ(again.depth_market().symbol(1), "cu2503");
  EXPECT_EQ(again.depth_market().symbol(2), "rb2505");
}

TEST_F(QuoteClientTest, PushesReachTheCoreBatchesDoNotAndNothingFollowsStop) {
  ASSERT_TRUE(client_->Connect(peer_.Url(), 0));
  client_->StartIoThread();
  ASSERT_TRUE(WaitLoggedIn());
  datafeed::DF_ApiReply batch;
  batch.set_api(datafeed::DEPTH_MARKET_BATCH);
  batch.mutable_depth_market()->set_symbol("au2506");
  batch.mutable_depth_market()->set_lastprice(500);
  peer_.SendToLatest(batch.SerializeAsString());
  datafeed::DF_ApiReply push;
  push.set_api(datafeed::DEPTH_MARKET_PUSH);
  push.mutable_depth_market()->set_symbol("rb2505");
  push.mutable_depth_market()->set_lastprice(3650);
  peer_.SendToLatest(push.SerializeAsString());
  for (int i = 0; i < 100 && !core_->GetDepthMarketQuote("rb2505"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    core_->Drain();
  }
  ASSERT_TRUE(core_->GetDepthMarketQuote("rb2505"));
  EXPECT_DOUBLE_EQ(core_->GetDepthMarketQuote("rb2505")->LastPrice, 3650);
  EXPECT_FALSE(core_->GetDepthMarketQuote("au2506"));

  client_->Stop();
  const auto frames = peer_.Frames().size();
  peer_.CloseLatest();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(peer_.Connections(), 1);
  EXPECT_EQ(peer_.Frames().size(), frames);
}

}  // namespace
}  // namespace quorvel::gateway::ctp
