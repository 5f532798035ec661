// The quote feed over a real websocket: login, subscriptions, depth pushes
// and K-lines that match the tick server's.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "datafeed.pb.h"
#include "live_world.h"
#include "ticks.grpc.pb.h"

namespace sandbox::testing {
namespace {

class QuoteFeedTest : public ::testing::Test {
 protected:
  std::unique_ptr<WsTestClient> LoggedIn(const std::string& password = "63917058") {
    auto client = std::make_unique<WsTestClient>();
    EXPECT_TRUE(client->Connect(world_.world->Address("quote_feed")));
    datafeed::DF_ApiRequest login;
    login.set_api(datafeed::USER_LOGIN);
    login.mutable_user_login()->set_login_id("zov");
    login.mutable_user_login()->set_password(password);
    client->Send(login.SerializeAsString());
    return client;
  }
  static void Subscribe(WsTestClient& client, const std::vector<std::string>& symbols) {
    datafeed::DF_ApiRequest sub;
    sub.set_api(datafeed::DEPTH_MARKET_PUSH);
    sub.mutable_depth_market()->set_action(1);
    for (const auto& s : symbols) sub.mutable_depth_market()->add_symbol(s);
    client.Send(sub.SerializeAsString());
  }
  // The replies that arrive: at least `expected`, and any more that follow.
  static std::vector<datafeed::DF_ApiReply> Replies(WsTestClient& client, size_t expected = 0) {
    std::vector<datafeed::DF_ApiReply> out;
    for (const auto& bytes : client.Collect(expected)) {
      out.emplace_back();
      EXPECT_TRUE(out.back().ParseFromString(bytes));
    }
    return out;
  }
  static std::multiset<std::string> PushedSymbols(const std::vector<datafeed::DF_ApiReply>& replies) {
    std::multiset<std::string> out;
    for (const auto& reply : replies) {
      if (reply.api() == datafeed::DEPTH_MARKET_PUSH) out.insert(reply.depth_market().symbol());
    }
    return out;
  }
  LiveWorld world_;
};

TEST_F(QuoteFeedTest, LoginNeedsTheConfiguredPassword) {
  auto good = LoggedIn();
  auto replies = Replies(*good, 1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].api(), datafeed::USER_LOGIN);
  EXPECT_EQ(replies[0].user_login().login_id(), "zov");
  EXPECT_EQ(replies[0].user_login().login_time(), "2024-01-03 10:00:00");

  // The protocol has no refusal: a wrong password ends the connection.
  auto bad = LoggedIn("00000000");
  EXPECT_TRUE(bad->WaitClosed());
  EXPECT_EQ(world_.live.quote_feed->LoggedInCount(), 1);
}

TEST_F(QuoteFeedTest, PushesExactlyTheSubscribedSymbols) {
  auto client = LoggedIn();
  Replies(*client, 1);
  Subscribe(*client, {"sh600000", "rb2505"});
  auto on_subscribe = Replies(*client, 7);
  EXPECT_EQ(PushedSymbols(on_subscribe), (std::multiset<std::string>{"sh600000", "rb2505"}));
  int notices = 0;
  for (const auto& reply : on_subscribe) notices += reply.api() == datafeed::CHANGE_PUSH_STATUS ? 1 : 0;
  EXPECT_EQ(notices, 5);  // replay start and end per symbol, then load complete

  world_.live.quote_feed->PushNow();
  auto round = Replies(*client, 2);
  EXPECT_EQ(PushedSymbols(round), (std::multiset<std::string>{"sh600000", "rb2505"}));
  for (const auto& reply : round) {
    const auto& quote = reply.depth_market();
    SCOPED_TRACE(quote.symbol());
    EXPECT_GT(quote.lastprice(), 0);
    EXPECT_GE(quote.highprice(), quote.lowprice());
    ASSERT_EQ(quote.askprice_size(), 5);
    EXPECT_EQ(quote.askprice_size(), quote.askvolume_size());
    ASSERT_EQ(quote.bidprice_size(), 5);
    EXPECT_EQ(quote.bidprice_size(), quote.bidvolume_size());
    for (int level = 1; level < 5; ++level) {
      EXPECT_NEAR(quote.askprice(level) - quote.askprice(level - 1), quote.askprice(1) - quote.askprice(0),
                  1e-9);
      EXPECT_NEAR(quote.bidprice(level - 1) - quote.bidprice(level), quote.askprice(1) - quote.askprice(0),
                  1e-9);
    }
    EXPECT_GT(quote.askprice(1), quote.askprice(0));
    // Every traded share is outer or inner.
    EXPECT_GT(quote.outervolume() + quote.innervolume(), 0);
    EXPECT_LE(quote.outervolume() + quote.innervolume(), quote.volume());
    // Exchange wall clock: 10:00 in Shanghai is 36000 s into the day.
    EXPECT_LE(quote.timestamp() % 86400, 36000);
    EXPECT_GE(quote.timestamp() % 86400, 35000);
  }

  // A new list replaces the old one.
  Subscribe(*client, {"sz000001"});
  Replies(*client, 4);
  world_.live.quote_feed->PushNow();
  EXPECT_EQ(PushedSymbols(Replies(*client, 1)), (std::multiset<std::string>{"sz000001"}));
}

TEST_F(QuoteFeedTest, NothingIsServedBeforeLogin) {
  WsTestClient client;
  ASSERT_TRUE(client.Connect(world_.world->Address("quote_feed_2")));
  Subscribe(client, {"sh600000"});
  world_.live.quote_feed_2->PushNow();
  EXPECT_TRUE(client.Drain().empty());
}

TEST_F(QuoteFeedTest, PushesRepeatAtTheSetRate) {
  auto client = LoggedIn();
  Replies(*client, 1);
  Subscribe(*client, {"sh600000"});
  Replies(*client, 4);
  world_.live.quote_feed->SetPushInterval(20);
  for (int round = 0; round < 3; ++round) {
    datafeed::DF_ApiReply reply;
    ASSERT_TRUE(reply.ParseFromString(client->Next(std::chrono::seconds(2)).value_or("x")));
    EXPECT_EQ(reply.depth_market().symbol(), "sh600000");
  }
  world_.live.quote_feed->SetPushInterval(0);
}

TEST_F(QuoteFeedTest, PinnedPriceShowsInThePush) {
  auto client = LoggedIn();
  Replies(*client, 1);
  Subscribe(*client, {"sh600000"});
  Replies(*client, 4);
  world_.live.board->SetPrice("sh600000", 7.77);
  world_.live.quote_feed->PushNow();
  auto round = Replies(*client, 1);
  ASSERT_EQ(round.size(), 1u);
  EXPECT_DOUBLE_EQ(round[0].depth_market().lastprice(), 7.77);
}

TEST_F(QuoteFeedTest, KLinesMatchTheTickServer) {
  auto client = LoggedIn();
  Replies(*client, 1);
  auto channel =
      grpc::CreateChannel(world_.world->Address("ticks_server"), grpc::InsecureChannelCredentials());
  auto ticks = ticks::Ticks::NewStub(channel);
  struct Case {
    std::string symbol;
    std::string ktype;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"sh600000", "5m", "20240102", "20240105"},
      {"rb2505", "1m", "20240103", "20240103"},
      {"sz000001", "1d", "20231001", "20240105"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.symbol + " " + row.ktype);
    datafeed::DF_ApiRequest request;
    request.set_api(datafeed::KLINE_DATA_REQ);
    auto* req = request.mutable_kline_data_req();
    req->set_symbol(row.symbol);
    req->set_ktype(row.ktype);
    req->set_start_dt(row.from);
    req->set_end_dt(row.to);
    req->set_market_id("1");
    client->Send(request.SerializeAsString());
    // Months of day bars take seconds under the thread sanitizer.
    const std::optional<std::string> frame = client->Next(std::chrono::seconds(15));
    ASSERT_TRUE(frame.has_value()) << "no reply";
    datafeed::DF_ApiReply reply;
    ASSERT_TRUE(reply.ParseFromString(*frame));
    ASSERT_EQ(reply.api(), datafeed::KLINE_DATA_RSP);
    EXPECT_EQ(reply.kline_data_rsp().market_id(), "1");

    ticks::KLineDataReq grpc_req;
    grpc_req.set_symbol(row.symbol);
    grpc_req.set_ktype(row.ktype);
    grpc_req.set_start_dt(row.from);
    grpc_req.set_end_dt(row.to);
    ticks::KLineDataRsp expected;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(ticks->GetKLineData(&context, grpc_req, &expected).ok());
    const auto& got = reply.kline_data_rsp().kline();
    ASSERT_GT(expected.kline_size(), 0);
    ASSERT_EQ(got.size(), expected.kline_size());
    for (int idx = 0; idx < got.size(); ++idx) {
      EXPECT_EQ(got[idx].timestamp(), expected.kline(idx).timestamp());
      EXPECT_EQ(got[idx].open(), expected.kline(idx).open());
      EXPECT_EQ(got[idx].close(), expected.kline(idx).close());
      EXPECT_EQ(got[idx].high(), expected.kline(idx).high());
      EXPECT_EQ(got[idx].low(), expected.kline(idx).low());
      EXPECT_EQ(got[idx].volume(), expected.kline(idx).volume());
    }
  }
}

TEST_F(QuoteFeedTest, RecentKLinesStopAtThePresent) {
  auto client = LoggedIn();
  Replies(*client, 1);
  datafeed::DF_ApiRequest request;
  request.set_api(datafeed::KLINE_DATA_REQ);
  request.mutable_kline_data_req()->set_symbol("sh600000");
  request.mutable_kline_data_req()->set_ktype("5m");
  request.mutable_kline_data_req()->set_count(2000);
  client->Send(request.SerializeAsString());
  datafeed::DF_ApiReply reply;
  ASSERT_TRUE(reply.ParseFromString(client->Next(std::chrono::seconds(10)).value_or("")));
  const auto& bars = reply.kline_data_rsp().kline();
  ASSERT_EQ(bars.size(), 2000);
  const int64_t now_exchange_s = kMorningMs / 1000 + 8 * 3600;
  EXPECT_LE(bars[bars.size() - 1].timestamp(), now_exchange_s);
  for (int idx = 1; idx < bars.size(); ++idx) ASSERT_LT(bars[idx - 1].timestamp(), bars[idx].timestamp());
}

}  // namespace
}  // namespace sandbox::testing
