/*
 * Tests the reconnecting client, its websocket base class and the backoff, mostly against a local
 * fake server. A typical test registers a callback object, connects, starts the I/O thread, polls
 * until an event has been counted, then stops the client and checks the totals. Callbacks run on
 * the I/O thread while the test body polls from its own, so shared counters are atomic and the
 * event string has a mutex. Where the one-second reconnect limit matters, a manual clock replaces
 * real time.
 */
#include "zov/network/reconnecting_web_socket_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fake_ws_server.h"
#include "zov/network/reconnect_backoff.h"

namespace {

using namespace std::chrono_literals;

// Counts callbacks in atomics, since the I/O thread raises them while the test thread reads them.
// Tests that need more derive from it and override single callbacks.
struct CountingSpi : IWebSocketClientSpi {
  void OnConnected() override { ++connected; }
  void OnDisconnected() override { ++disconnected; }
  void OnConnectFailed(const std::string&) override { ++failed; }
  void OnMessage(const std::string&) override { ++messages; }
  std::atomic<int> connected{0}, disconnected{0}, failed{0}, messages{0};
};

// Polls every 10 ms, so the default 300 tries give about 3 s and 1000 tries about 10 s. The
// predicate is checked once more after the last sleep, so a change during that sleep still counts.
template <typename Pred>
bool WaitUntil(Pred pred, int tries_left = 300) {
  for (int tries = 0; tries < tries_left; ++tries) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

TEST(WebSocketClient, ConnectNeedsTheCallbackObjectAndAUrl) {
  CWebSocketClient client;
  EXPECT_FALSE(client.Connect("ws://127.0.0.1:1"));
  CountingSpi spi;
  client.RegisterSpi(&spi);
  EXPECT_FALSE(client.Connect(""));
}

TEST(WebSocketClient, SecureUrlNeverFallsBackToAPlainServer) {
  zov::network::testing::FakeWsServer server;
  CWebSocketClient client;
  CountingSpi spi;
  client.RegisterSpi(&spi);
  std::string url = server.Url();
  ASSERT_EQ(url.rfind("ws://", 0), 0u);
  ASSERT_TRUE(client.Connect("wss://" + url.substr(5)));
  ASSERT_TRUE(client.StartIoThread());
  // The plain server waits for the end of a request it never gets: the handshake's 5 s time-out ends it.
  ASSERT_TRUE(WaitUntil([&] { return spi.failed >= 1; }, 1000));
  EXPECT_EQ(spi.connected, 0);
  client.Stop();
}

TEST(WebSocketClient, SecondReconnectWithinOneSecondIsRefused) {
  zov::network::testing::FakeWsServer server;
  zov::ManualClock clock;
  CWebSocketClient client(clock);
  CountingSpi spi;
  client.RegisterSpi(&spi);
  ASSERT_TRUE(client.Connect(server.Url()));
  ASSERT_TRUE(client.StartIoThread());
  ASSERT_TRUE(WaitUntil([&] { return spi.connected == 1; }));

  EXPECT_TRUE(client.Reconnect());
  ASSERT_TRUE(server.WaitForConnections(2));
  // The server can count a connection before the client has reported it, so both sides are awaited
  // before the clock moves.
  ASSERT_TRUE(WaitUntil([&] { return spi.connected == 2; }));
  // The manual clock hits the limit exactly: 999 ms after the accepted reconnect the next one is
  // refused, and 1 ms later, at 1000, it is accepted.
  clock.Advance(999);
  EXPECT_FALSE(client.Reconnect());
  clock.Advance(1);
  EXPECT_TRUE(client.Reconnect());
  ASSERT_TRUE(server.WaitForConnections(3));
  // Gives a wrongly reported disconnect time to arrive; without the pause the zero check below
  // could pass too early.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(spi.disconnected, 0) << "closes of replaced connections are not reported";
  EXPECT_EQ(server.Connections(), 3);
  EXPECT_EQ(server.ClientCloses(), (std::vector<std::string>{"1001 reconnect", "1001 reconnect"}));
  client.Stop();
}

TEST(WebSocketClient, PingsCarryKeepalive) {
  zov::network::testing::FakeWsServer server;
  CWebSocketClient client;
  client.SetPingInterval(20);
  CountingSpi spi;
  client.RegisterSpi(&spi);
  ASSERT_TRUE(client.Connect(server.Url()));
  ASSERT_TRUE(client.StartIoThread());
  ASSERT_TRUE(WaitUntil([&] { return server.Pings().size() >= 3; }));
  client.Stop();
  for (const auto& payload : server.Pings()) EXPECT_EQ(payload, "keepalive");
}

// After the messages of each read comes one end of delivery, never one
// without a message before it, and the last message is always followed by one.
TEST(WebSocketClient, EachReadsMessagesEndWithOneDeliveryEnd) {
  // Writes the callback order as a string, 'm' for a message and 'd' for an end of delivery. The
  // mutex is needed because the I/O thread appends while the test thread copies.
  struct SequenceSpi : CountingSpi {
    void OnMessage(const std::string&) override {
      std::lock_guard lock(mutex);
      events += 'm';
    }
    void OnMessagesDelivered() override {
      std::lock_guard lock(mutex);
      events += 'd';
    }
    std::string Events() {
      std::lock_guard lock(mutex);
      return events;
    }
    std::mutex mutex;
    std::string events;
  };
  zov::network::testing::FakeWsServer server;
  CWebSocketClient client;
  SequenceSpi spi;
  client.RegisterSpi(&spi);
  ASSERT_TRUE(client.Connect(server.Url()));
  ASSERT_TRUE(client.StartIoThread());
  // The connection must be open before the burst, so that all the messages go to this client.
  ASSERT_TRUE(server.WaitForConnections(1));
  constexpr int kMessages = 500;
  for (int message_idx = 0; message_idx < kMessages; ++message_idx)
    server.SendToLatest(std::string(200, 'q'));
  ASSERT_TRUE(WaitUntil([&] {
    const std::string events = spi.Events();
    // The count is compared first: back() is reached only with 500 messages recorded, so never on
    // an empty string.
    return std::count(events.begin(), events.end(), 'm') == kMessages && events.back() == 'd';
  }));
  client.Stop();
  const std::string events = spi.Events();
  // "mmdmd" is a valid order; "mdd" is not, as its second end has no message before it.
  EXPECT_EQ(events.find("dd"), std::string::npos);
  EXPECT_EQ(events.front(), 'm');
}

// The base's own timer slot and its refusal of stale events.
class TimedClient : public zov::network::websocket_client {
 public:
  std::atomic<int> timers{0};
  std::atomic<int> opens{0};

 protected:
  void OnTimer(std::error_code ec) override {
    // Counts first, then passes the event on, so the base class still does its own timer work.
    ++timers;
    websocket_client::OnTimer(ec);
  }
  void OnOpen(zov::network::connection_hdl) override { ++opens; }
};

TEST(WebsocketClientBase, TimerSlotRunsOnlyWithAnInterval) {
  zov::network::testing::FakeWsServer server;
  struct Row {
    const char* name;
    int interval_ms;
    bool want_timers;
  };
  for (const Row row : {Row{"no interval", 0, false}, Row{"20 ms", 20, true}}) {
    SCOPED_TRACE(row.name);
    TimedClient client;
    ASSERT_TRUE(client.Connect(server.Url(), row.interval_ms));
    ASSERT_TRUE(client.StartIoThread());
    ASSERT_TRUE(WaitUntil([&] { return client.opens == 1; }));
    // 120 ms has room for about six 20 ms intervals; asking for three leaves slack on a busy
    // machine.
    std::this_thread::sleep_for(120ms);
    client.Stop();
    if (row.want_timers) {
      EXPECT_GE(client.timers.load(), 3);
    } else {
      EXPECT_EQ(client.timers.load(), 0);
    }
  }
}

TEST(WebsocketClientBase, BadUrlIsRefused) {
  TimedClient client;
  EXPECT_FALSE(client.Connect("not a url", 0));
  // A refused Connect leaves nothing to send on, so the send has to report failure too.
  EXPECT_FALSE(client.SendBinary("x"));
}

TEST(WebSocketClient, DeadServerIsRetriedWithGrowingDelays) {
  int port = 0;
  {
    zov::network::testing::FakeWsServer gone;  // take a free port, then close it
    // rfind finds the last colon, the one before the port; the first colon in the address belongs
    // to the scheme.
    port = std::stoi(gone.Url().substr(gone.Url().rfind(':') + 1));
  }
  CWebSocketClient client;
  client.SetReconnectBackoff(20, 80);
  CountingSpi spi;
  client.RegisterSpi(&spi);
  ASSERT_TRUE(client.Connect("ws://127.0.0.1:" + std::to_string(port)));
  ASSERT_TRUE(client.StartIoThread());
  // With waits of 20, 40, 80 and 80 ms, attempts fall near 0, 20, 60, 140, 220 and 300 ms, about
  // six in all. The bounds of 2 and 8 allow for slow scheduling.
  std::this_thread::sleep_for(300ms);
  client.Stop();
  // 20 + 40 + 80 + 80 ms: a handful of attempts, not a tight loop.
  EXPECT_GE(spi.failed.load(), 2);
  EXPECT_LE(spi.failed.load(), 8);
}

TEST(WebSocketClient, SendWithoutConnectionStartsReconnect) {
  zov::ManualClock clock;
  CWebSocketClient client(clock);
  CountingSpi spi;
  client.RegisterSpi(&spi);
  // Neither Connect nor StartIoThread was called. The manual clock stands still, so the explicit
  // Reconnect that follows falls within the same second as the one this send asked for.
  client.Send("lost");
  EXPECT_FALSE(client.Reconnect()) << "the failed send already asked for one";
}

// A feed may be torn down in one of its own callbacks, its last owner letting
// go there: the I/O thread cannot join itself, so the client ends without
// joining it and the thread ends by itself.
TEST(WebSocketClient, LastOwnerLettingGoInACallbackEndsTheClient) {
  zov::network::testing::FakeWsServer server;
  struct DroppingSpi : CountingSpi {
    void OnConnected() override {
      // The owner is released before the count goes up, so once the test sees connected == 1 the
      // client's destructor has already finished.
      owner.reset();
      CountingSpi::OnConnected();
    }
    std::shared_ptr<CWebSocketClient> owner;
  };
  DroppingSpi spi;
  spi.owner = std::make_shared<CWebSocketClient>();
  // A weak pointer observes the client without keeping it alive; a second shared pointer here
  // would stop the callback from being the last owner.
  const std::weak_ptr<CWebSocketClient> watch = spi.owner;
  spi.owner->RegisterSpi(&spi);
  ASSERT_TRUE(spi.owner->Connect(server.Url()));
  ASSERT_TRUE(spi.owner->StartIoThread());
  ASSERT_TRUE(WaitUntil([&] { return spi.connected == 1; }));
  EXPECT_TRUE(watch.expired());
}

TEST(ReconnectBackoff, DoublesToTheCeilingAndResets) {
  zov::network::ReconnectBackoff backoff(500, 30'000);
  // Doubling 16000 would give 32000, which is cut to the ceiling of 30000 and stays there.
  const int64_t want[] = {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
  for (int64_t w : want) EXPECT_EQ(backoff.Next(), w);
  backoff.Reset();
  EXPECT_EQ(backoff.Next(), 500);
}

}  // namespace
