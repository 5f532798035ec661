// The terminal's own websocket clients against the live services: what the
// sandbox sends is what the terminal reads.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "datafeed.pb.h"
#include "live_world.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "quorvel/net/push_records.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;

// Polls every 10 ms. done() is read before the clock, so a condition that already holds returns
// without sleeping, and one that turns true during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Hands pushed records from the thread that calls Post to the test thread blocked in WaitFor; mu_
// guards the list between them.
class RecordingPoster : public quorvel::net::IPushPoster {
 public:
  bool Post(uint32_t message, std::unique_ptr<quorvel::net::PushRecord> record) override {
    std::lock_guard lock(mu_);
    // The record's content is moved into the list, so it outlives the unique_ptr, which frees the
    // emptied record on return.
    entries_.emplace_back(message, std::move(*record));
    changed_.notify_all();
    return true;
  }
  std::vector<std::pair<uint32_t, quorvel::net::PushRecord>> WaitFor(size_t count) {
    // On timeout this still returns what has arrived, as a copy, so the caller must check the size
    // before indexing. It can also hold more than count entries.
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, 3s, [&] { return entries_.size() >= count; });
    return entries_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::pair<uint32_t, quorvel::net::PushRecord>> entries_;
};

class RecordingFeed : public IDataFeedSpi {
 public:
  void OnDepthMarketPush(const datafeed::DepthMarketPush& quote) override {
    std::lock_guard lock(mu_);
    symbols_.insert(quote.symbol());
  }
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override {}
  void OnKLineDataRsp(const datafeed::KLineDataRsp& reply) override {
    std::lock_guard lock(mu_);
    // Keeps the bar count of the latest reply only; replies are not added up.
    bars_ = reply.kline_size();
  }
  std::set<std::string> symbols() {
    std::lock_guard lock(mu_);
    return symbols_;
  }
  int bars() {
    std::lock_guard lock(mu_);
    return bars_;
  }

 private:
  std::mutex mu_;
  std::set<std::string> symbols_;
  // -1 until a reply arrives, which keeps "no answer yet" apart from an answer with 0 bars.
  int bars_ = -1;
};

TEST(TerminalClientsTest, MessagePushClientReadsTheTradingCentresFill) {
  LiveWorld world;
  const auto strategy = world.AddStrategy(1001, 100000);
  const std::string id = std::to_string(strategy.strategy_id);
  auto poster = std::make_shared<RecordingPoster>();
  CMessagePushClient client;
  client.SetCredentials("demo", "quorvel123");
  client.SetPoster(poster);
  for (const char* prefix : {"stgyorder.", "stgyposition.", "stgybalance."}) client.Subscribe(prefix + id);
  ASSERT_TRUE(client.Connect(world.world->Address("message_center"), 0));
  ASSERT_TRUE(client.StartIoThread());
  ASSERT_TRUE(WaitUntil([&] { return client.IsLoggedIn(); }));
  // Being logged in does not show that the topics are registered. The order waits until the
  // message centre counts a subscriber on the balance topic, the last one requested, as an earlier
  // push could be missed.
  ASSERT_TRUE(
      WaitUntil([&] { return world.live.message_center->SubscriberCount("stgybalance." + id) == 1; }));

  world.live.board->SetPrice("sh600000", 10.0);
  strategy::CreateOrderReq req;
  req.set_strategy_id(strategy.strategy_id);
  req.set_order_id(2);
  req.set_symbol("sh600000");
  // Character codes sent as integers: 79 is 'O' and 66 is 'B'.
  req.set_openclose(79);
  req.set_buysell(66);
  req.set_order_type("MKT");
  req.set_price(10.0);
  req.set_volume(100);
  auto stub = strategy::StrategyService::NewStub(sandbox::testing::SessionChannel(
      world.world->Address("trading_center"), world.world->state().OpenSession(1001)));
  strategy::CreateOrderRsp rsp;
  grpc::ClientContext context;
  ASSERT_TRUE(stub->CreateOrder(&context, req, &rsp).ok());
  ASSERT_EQ(rsp.code(), 0);

  auto entries = poster->WaitFor(3);
  // entries is a copy, so the checks below can run after the client has stopped.
  client.Stop();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, quorvel::net::kMsgStrategyOrder);
  EXPECT_EQ(entries[1].first, quorvel::net::kMsgStrategyPosition);
  EXPECT_EQ(entries[2].first, quorvel::net::kMsgStrategyBalance);
  const auto& order = std::get<Py_StrategyOrder>(entries[0].second);
  EXPECT_EQ(order.orderid, 2);
  EXPECT_EQ(order.status, 3);
  // The record does not carry the request's code: the buy sent as 66 reads as 0 here.
  EXPECT_EQ(order.buysell, 0);
  const auto& balance = std::get<quorvel::net::BalanceUpdate>(entries[2].second);
  EXPECT_DOUBLE_EQ(balance.init_cash, 100000);
  // Bought and valued at the same 10.0, the position leaves the total unchanged except for the
  // fee: 10.0 * 100 * 0.0003 = 0.3, so 99999.7.
  EXPECT_NEAR(balance.total, 100000 - 10.0 * 100 * 0.0003, 1e-6);
}

TEST(TerminalClientsTest, DataFeedClientGetsItsSymbolsAndKLines) {
  LiveWorld world;
  // Declared before the feed, which is given a raw pointer to it, so the receiver is destroyed
  // after the feed.
  RecordingFeed receiver;
  CDataFeedClient feed;
  feed.SetServerUrl(world.world->Address("quote_feed"));
  feed.RegisterSpi(&receiver);
  feed.SetSubscriptions({"sh600000", "rb2505"});
  feed.Start();
  feed.StartIoThread();
  ASSERT_TRUE(WaitUntil([&] { return feed.IsLoggedIn(); }));
  // Each newly subscribed symbol gets its first quote at once.
  EXPECT_TRUE(WaitUntil([&] { return receiver.symbols().size() == 2; }));
  // The wait above only counts distinct symbols; this checks that they are the two subscribed
  // ones.
  EXPECT_EQ(receiver.symbols(), (std::set<std::string>{"sh600000", "rb2505"}));
  feed.RequestKLineData("1", "sh600000", "5m", "20240102", "20240105");
  EXPECT_TRUE(WaitUntil([&] { return receiver.bars() > 0; }));
  feed.Stop();
}

}  // namespace
}  // namespace sandbox::testing
