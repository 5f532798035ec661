// Which links of a gateway are encrypted, and what each opens.
#include "quorvel/gateway/service_links.h"

#include <gtest/gtest.h>

#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/message_push_client.h"
#include "zov/network/transport_security.h"

namespace quorvel::gateway {
namespace {

// Checks how a configured address becomes a link target plus a TLS flag, for gRPC and for
// WebSocket. The fixture installs the host rules through a free function, not through the calls
// under test, so they must be in place before a link is made and are replaced by a
// default-constructed setting after each test. Two tables cover the address rules; the last two
// tests check that the clients and the channel factory work with those addresses.
class ServiceLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zov::network::TransportSecurity security;
    security.plaintext_hosts = {"lan.example.net"};
    // A loopback address listed as remote lets the tests reach the encrypted case without leaving
    // the machine.
    security.remote_hosts = {"127.0.0.95"};
    zov::network::SetTransportSecurity(security);
  }
  void TearDown() override { zov::network::SetTransportSecurity({}); }
};

TEST_F(ServiceLinksTest, GrpcLinksAreEncryptedUnderTheRule) {
  struct Case {
    const char* address;
    const char* target;
    bool tls;
  };
  const Case cases[] = {
      {"127.0.0.1:8400", "127.0.0.1:8400", false},
      {"localhost:8400", "localhost:8400", false},
      {"grpc://127.0.0.1:8400", "127.0.0.1:8400", false},
      {"grpcs://127.0.0.1:8400", "127.0.0.1:8400", true},  // named in the address
      {"127.0.0.95:8400", "127.0.0.95:8400", true},        // a loopback address handled as remote
      {"203.0.113.7:8400", "203.0.113.7:8400", true},
      {"grpc://203.0.113.7:8400", "203.0.113.7:8400", true},  // the setting's scheme cannot turn it off
      {"services.example.net:8400", "services.example.net:8400", true},
      {"lan.example.net:8400", "lan.example.net:8400", false},  // the user turned TLS off
  };
  for (const Case& c : cases) {
    const ServiceLink link = GrpcServiceLink(c.address);
    EXPECT_EQ(link.target, c.target) << c.address;
    EXPECT_EQ(link.tls, c.tls) << c.address;
  }
}

TEST_F(ServiceLinksTest, WebSocketLinksBecomeWssUnderTheRule) {
  struct Case {
    const char* url;
    const char* target;
    bool tls;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:8088", "ws://127.0.0.1:8088", false},
      {"127.0.0.1:8601/", "ws://127.0.0.1:8601/", false},
      {"wss://127.0.0.1:8088", "wss://127.0.0.1:8088", true},
      {"ws://127.0.0.95:8088", "wss://127.0.0.95:8088", true},
      {"ws://203.0.113.7:8601/", "wss://203.0.113.7:8601/", true},
      {"203.0.113.7:8601/", "wss://203.0.113.7:8601/", true},
      {"ws://Router.Example.Net:8088/ws", "wss://Router.Example.Net:8088/ws", true},
      {"ws://lan.example.net:8088", "ws://lan.example.net:8088", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const ServiceLink link = WebSocketServiceLink(c.url);
    EXPECT_EQ(link.target, c.target) << c.url;
    EXPECT_EQ(link.tls, c.tls) << c.url;
  }
}

// The order channel and the message centre connect under the rule whatever the setting wrote.
TEST_F(ServiceLinksTest, TheGatewayClientsOpenTheUrlOfTheRule) {
  CInvestorClient router(nullptr);
  // No server is started, so this checks the URL chosen, not a session.
  ASSERT_TRUE(router.Connect("ws://127.0.0.95:1/", 0));
  EXPECT_EQ(router.url(), "wss://127.0.0.95:1/");
  CMessagePushClient centre;
  ASSERT_TRUE(centre.Connect("127.0.0.1:1/", 0));
  EXPECT_EQ(centre.url(), "ws://127.0.0.1:1/");
}

TEST_F(ServiceLinksTest, ChannelsAreMadeForBothKindsOfLink) {
  EXPECT_NE(CreateServiceChannel("127.0.0.1:1"), nullptr);
  EXPECT_NE(CreateServiceChannel("127.0.0.95:1"), nullptr);
}

}  // namespace
}  // namespace quorvel::gateway
