// The service clients against quorvel-sandbox started as a program with
// --tls: 127.0.0.1 is handled as a remote host, so every connection must be
// encrypted (gRPC, the message centre and the quote feed); a certificate made
// for another name is refused with a clear text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "net/channels.h"
#include "net/entry_port_fetcher.h"
#include "net/service_endpoints.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "net/trade_client.h"
#include "net/transport_security.h"
#include "net/user_context.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "quorvel/net/push_records.h"
#include "sandbox/testing/sandbox_program.h"

namespace {

using quorvel::net::TransportSecurity;
using sandbox::testing::SandboxProgram;

// Counts the order pushes of the message centre.
class OrderPushes final : public quorvel::net::IPushPoster {
 public:
  // Takes ownership of the record and lets it go on return, since the number of order messages is
  // all the test needs.
  bool Post(uint32_t message, std::unique_ptr<quorvel::net::PushRecord>) override {
    if (message == quorvel::net::kMsgStrategyOrder) ++orders;
    return true;
  }
  // Atomic because the test thread polls it while the push client may be posting from its own
  // thread.
  std::atomic<int> orders{0};
};

// The condition is tested before the clock, so one that holds is accepted even after the limit has
// passed.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

ServiceEndpoints Discover(const SandboxProgram& world) {
  const std::string entry = world.CatalogEntry();
  // Takes the text after the last colon: an entry ending in ":8443" gives "8443".
  quorvel::net::EntryPortFetcher fetcher(entry.substr(entry.rfind(':') + 1));
  return ResolveEndpoints(entry, 9080, 3, fetcher);
}

// The demo user's paper strategy.
int32_t PaperStrategy() {
  auto user = T_UserContext::Instance();
  // Held for the whole walk, because the strategies belong to a context shared across the process.
  // The `return` inside the loop releases it too.
  std::lock_guard lock(user->mutex);
  for (const auto& [id, info] : user->strategies) {
    if (info->name == "演示模拟盘") return id;
  }
  // Zero means no strategy of that name was found; the caller asserts against it.
  return 0;
}

// Transport security and the session token are process-wide settings. TearDown puts both back, so
// that one test's trust or login does not carry over to the next.
class TlsProgramTest : public ::testing::Test {
 protected:
  // The sandbox's CA trusted, 127.0.0.1 handled as remote.
  static void Trust(const SandboxProgram& world) {
    TransportSecurity security;
    // at() throws for a missing key, so the key is counted first; without it the CA path stays
    // empty.
    security.ca_file = world.addresses().count("tls_ca") ? world.addresses().at("tls_ca") : "";
    security.remote_hosts = {"127.0.0.1"};
    quorvel::net::SetTransportSecurity(security);
  }
  void TearDown() override {
    quorvel::net::SetTransportSecurity({});
    quorvel::net::SetSessionToken("");
  }
};

TEST_F(TlsProgramTest, LogsInTradesAndReceivesPushesOverTls) {
  SandboxProgram world({"--tls"});
  ASSERT_TRUE(world.ready());
  ASSERT_TRUE(world.addresses().count("tls_ca"));
  // Must precede Discover, because the catalogue is itself read over TLS and is refused without
  // the sandbox's CA.
  Trust(world);
  const ServiceEndpoints endpoints = Discover(world);
  ASSERT_TRUE(endpoints.discovered);
  EXPECT_TRUE(endpoints.tls_declared);
  for (const std::string* address : {&endpoints.strategy_center, &endpoints.data_center,
                                     &endpoints.trading_center, &endpoints.ticks_server}) {
    EXPECT_TRUE(quorvel::net::UsesTls(*address)) << *address;
  }
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(quorvel::net::WebSocketUrl(endpoints.message_ws).rfind("wss://", 0), 0u) << endpoints.message_ws;

  auto center = CStrategyCenterClient::Instance();
  center->Connect(endpoints.strategy_center);
  std::string error;
  ASSERT_TRUE(center->UserLogin("13800138000", "quorvel123", error)) << error;
  // The query needs the user id that the login has just stored in the shared context.
  ASSERT_TRUE(center->QueryStrategyList(T_UserContext::Instance()->user_id));
  const int32_t strategy_id = PaperStrategy();
  ASSERT_NE(strategy_id, 0);

  auto poster = std::make_shared<OrderPushes>();
  auto push = std::make_shared<CMessagePushClient>();
  push->SetCredentials("13800138000", "quorvel123");
  push->SetPoster(poster);
  // Poster, credentials and subscription are all in place before the I/O thread starts, so nothing
  // is received without a destination.
  push->Subscribe("stgyorder." + std::to_string(strategy_id));
  push->MarkConnecting();
  ASSERT_TRUE(push->Connect(endpoints.message_ws, 0));
  EXPECT_EQ(push->url().rfind("wss://", 0), 0u);
  push->StartIoThread();
  // The order follows only after this login, so that its push finds a connected client.
  ASSERT_TRUE(WaitFor([&] { return push->IsLoggedIn(); })) << push->LastFailure();

  CTradeClient trade(CreateLargeMessageChannel(endpoints.trading_center), endpoints.trading_center, nullptr);
  const quorvel::net::TradeReply reply = trade.BuyOpen(strategy_id, "sh600000", 0, 100, "MKT");
  EXPECT_TRUE(reply.ok()) << reply.code << " " << reply.message;
  // The reply and the push come by different connections, so an accepted order does not mean the
  // push has arrived.
  EXPECT_TRUE(WaitFor([&] { return poster->orders.load() > 0; }));
  push->Stop();

  // The quote feed logs in over wss:// too.
  CDataFeedClient feed;
  feed.SetServerUrl(endpoints.quote_ws);
  EXPECT_EQ(feed.GetServerUrl().rfind("wss://", 0), 0u);
  feed.Start();
  feed.StartIoThread();
  EXPECT_TRUE(WaitFor([&] { return feed.GetConnectionState() == CDataFeedClient::kLoggedIn; }));
  feed.Stop();
  // Checked last, once the clients above have all made their connections.
  EXPECT_TRUE(quorvel::net::PlaintextRemoteHosts().empty());
}

TEST_F(TlsProgramTest, CertificateForAnotherNameIsRefused) {
  // The certificate names services.example.net while the clients dial 127.0.0.1. The CA itself is
  // trusted, so the name is what fails.
  SandboxProgram world({"--tls", "--tls-name", "services.example.net"});
  ASSERT_TRUE(world.ready());
  Trust(world);
  // The catalogue's certificate is refused too: discovery falls back to the fixed ports.
  EXPECT_FALSE(Discover(world).discovered);

  auto center = CStrategyCenterClient::Instance();
  // Discovery gave no usable result, so the address comes straight from the started program.
  center->Connect(world.addresses().at("strategy_center"));
  std::string error;
  EXPECT_FALSE(center->UserLogin("13800138000", "quorvel123", error));
  EXPECT_EQ(error, quorvel::net::kTlsWrongNameText);

  auto push = std::make_shared<CMessagePushClient>();
  push->SetCredentials("13800138000", "quorvel123");
  push->MarkConnecting();
  // Connect succeeds even here. The refusal shows up later, through LastFailure, once the I/O
  // thread has tried the handshake.
  ASSERT_TRUE(push->Connect(world.addresses().at("message_center"), 0));
  push->StartIoThread();
  ASSERT_TRUE(WaitFor([&] { return !push->LastFailure().empty(); }));
  EXPECT_NE(push->LastFailure().find("certificate does not name 127.0.0.1"), std::string::npos)
      << push->LastFailure();
  // A failure text alone would not rule out a later login, so the state is checked as well.
  EXPECT_FALSE(push->IsLoggedIn());
  push->Stop();
}

TEST_F(TlsProgramTest, PlaintextClientIsNotServed) {
  SandboxProgram world({"--tls"});
  ASSERT_TRUE(world.ready());
  // Loopback, no catalogue: the client speaks plaintext and the TLS service never answers it.
  auto center = CStrategyCenterClient::Instance();
  center->Connect(world.addresses().at("strategy_center"));
  std::string error;
  EXPECT_FALSE(center->UserLogin("13800138000", "quorvel123", error));
  // A failed login must leave no session behind for later calls to send.
  EXPECT_EQ(quorvel::net::SessionToken(), "");
}

}  // namespace
