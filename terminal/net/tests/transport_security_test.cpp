// Which addresses get TLS, and the texts of a refused handshake.
#include "net/transport_security.h"

#include <gtest/gtest.h>

#include <fstream>

#include "call_unary.h"

namespace {

using quorvel::net::TransportSecurity;

class TransportSecurityTest : public ::testing::Test {
 protected:
  // The settings belong to the process, not to a test, so they go back to the defaults or the next
  // test would inherit these hosts.
  void TearDown() override { quorvel::net::SetTransportSecurity({}); }
};

TEST_F(TransportSecurityTest, RemoteHostsUseTlsUnlessTheUserTurnedItOff) {
  TransportSecurity security;
  // The mixed case is deliberate: both lan.example.net and LAN.example.net below must match this
  // entry.
  security.plaintext_hosts = {"Lan.Example.Net"};
  security.remote_hosts = {"127.0.0.86"};
  quorvel::net::SetTransportSecurity(security);
  struct Case {
    const char* address;
    bool tls;
  };
  const Case cases[] = {
      {"127.0.0.1:8400", false},
      {"localhost:8400", false},
      {"[::1]:8400", false},
      {"ws://127.0.0.1:8601/", false},
      {"127.0.0.86:8400", true},  // a loopback address handled as remote
      {"ws://127.0.0.86:8601/", true},
      {"203.0.113.7:8400", true},
      {"ws://203.0.113.7:8601/", true},  // the catalogue cannot turn TLS off
      {"grpc://203.0.113.7:8400", true},
      {"services.example.net:8400", true},
      {"[2001:db8::1]:8400", true},
      {"lan.example.net:8400", false},  // the user's choice
      {"ws://LAN.example.net:8601/", false},
      {"wss://127.0.0.1:8601/", true},  // named in the address
      {"grpcs://127.0.0.1:8400", true},
      // Loopback by the address, never by a name's text.
      {"127.evil.example:8400", true},
      {"ws://127.0.0.1.example.net:8601/", true},
      {"127.0.0.9:8400", false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed address tells which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(quorvel::net::UsesTls(c.address), c.tls) << c.address;
  EXPECT_EQ(quorvel::net::WebSocketUrl("ws://127.0.0.86:8601/"), "wss://127.0.0.86:8601/");
  EXPECT_EQ(quorvel::net::WebSocketUrl("127.0.0.1:9080"), "ws://127.0.0.1:9080");
  EXPECT_EQ(quorvel::net::WebSocketUrl("wss://127.0.0.1:9080"), "wss://127.0.0.1:9080");
  // A gRPC target carries no such scheme, so it is cut off; whether to use TLS has to be decided
  // from the full address before that.
  EXPECT_EQ(quorvel::net::GrpcTarget("grpcs://203.0.113.7:8400"), "203.0.113.7:8400");
  EXPECT_EQ(quorvel::net::GrpcTarget("203.0.113.7:8400"), "203.0.113.7:8400");
}

TEST_F(TransportSecurityTest, DeclaredHostsUseTlsOnLoopbackToo) {
  EXPECT_FALSE(quorvel::net::UsesTls("127.0.0.77:8400"));
  quorvel::net::DeclareTlsHost("127.0.0.77");
  EXPECT_TRUE(quorvel::net::UsesTls("127.0.0.77:8400"));
  EXPECT_TRUE(quorvel::net::UsesTls("ws://127.0.0.77:8601/"));
}

TEST_F(TransportSecurityTest, PlaintextToARemoteHostIsNotedForTheStatusBar) {
  // This list is shared by the process as well, and TearDown resets only the settings, so the test
  // clears it before and after.
  quorvel::net::ClearPlaintextConnections();
  quorvel::net::NotePlaintextConnection("127.0.0.1:8400");
  EXPECT_TRUE(quorvel::net::PlaintextRemoteHosts().empty());
  quorvel::net::NotePlaintextConnection("lan.example.net:8400");
  quorvel::net::NotePlaintextConnection("ws://lan.example.net:8601/");
  // Scheme and port are dropped before storing, so two connections to one host give a single
  // entry.
  EXPECT_EQ(quorvel::net::PlaintextRemoteHosts(), std::vector<std::string>{"lan.example.net"});
  quorvel::net::ClearPlaintextConnections();
}

TEST_F(TransportSecurityTest, AnUnreadableCaFileTrustsNothingRatherThanTheSystem) {
  TransportSecurity security;
  security.ca_file = "/nonexistent/ca.pem";
  quorvel::net::SetTransportSecurity(security);
  std::string error;
  const std::string pem = quorvel::net::TrustedRootsPem(&error);
  // The error names the path, so the user can tell which file could not be read.
  EXPECT_NE(error.find("/nonexistent/ca.pem"), std::string::npos) << error;
  // Base64 of a DER certificate normally begins with MII: the bytes 30 82 open a sequence with a
  // two-byte length.
  EXPECT_EQ(pem.find("MII"), std::string::npos);  // no real certificate
  // gRPC takes an empty root list as a request for its default roots, so a failed read has to give
  // some non-empty text that holds no certificate.
  EXPECT_FALSE(pem.empty());                      // and not "use the system's"
}

TEST_F(TransportSecurityTest, HandshakeFailuresAreSaidAsSuch) {
  // The name check is told apart from an untrusted issuer, because the two get different texts.
  EXPECT_EQ(quorvel::net::TlsFailureText("failed to connect to all addresses; last error: UNKNOWN: "
                                         "Peer name 127.0.0.1 is not in peer certificate"),
            quorvel::net::kTlsWrongNameText);
  EXPECT_EQ(quorvel::net::TlsFailureText("Ssl handshake failed: CERTIFICATE_VERIFY_FAILED"),
            quorvel::net::kTlsUntrustedText);
  // An empty result means the failure is not about TLS, and the caller words it another way.
  EXPECT_EQ(quorvel::net::TlsFailureText("failed to connect to all addresses; Connection refused"), "");
  // A stopped server, and one that hangs up, are no certificate's fault.
  EXPECT_EQ(
      quorvel::net::TlsFailureText("failed to connect to all addresses; last error: UNAVAILABLE: "
                                   "ipv4:127.0.0.1:1: Failed to connect to remote host: Connection refused"),
      "");
  // The words "Ssl handshake failed" are not enough by themselves; the cause after them decides,
  // and a shutdown says nothing about a certificate.
  EXPECT_EQ(quorvel::net::TlsFailureText("Ssl handshake failed: tcp handshaker shutdown"), "");
  EXPECT_EQ(quorvel::net::TlsFailureText("Socket closed"), "");
  // A plaintext server asked for TLS is said as what it is.
  EXPECT_EQ(quorvel::net::TlsFailureText("Ssl handshake failed: SSL_ERROR_SSL: error:100000f7:SSL "
                                         "routines:OPENSSL_internal:WRONG_VERSION_NUMBER"),
            quorvel::net::kTlsPlaintextText);
}

// A failed call is told in this system's sentences with the server's
// address, never the library's English.
TEST(CallFailureText, StatusesAreSaidInTheSystemsWords) {
  using quorvel::net::detail::CallFailureText;
  // Given in milliseconds but told in seconds: 10'000 becomes 10 in the timeout row.
  const std::chrono::milliseconds deadline(10'000);
  struct Row {
    const char* name;
    grpc::Status status;
    std::string address;
    // The result of the TLS check, passed in ready-made. When it is not empty it replaces the
    // whole sentence, as in the certificate row, where h:1 does not appear.
    std::string tls;
    std::string text;
  };
  // The rows cover the choices in the wording. An "ipv4:" prefix is removed from the address, and
  // an empty address shortens the sentence. RESOURCE_EXHAUSTED has two outcomes: the library's
  // English is replaced, but a message already in the system's words is kept. A status without a
  // sentence of its own shows its number, 13 for INTERNAL.
  const Row rows[] = {
      {"timed out", grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"), "127.0.0.1:9100",
       "", "服务器 127.0.0.1:9100 在 10 秒内没有应答"},
      {"unreachable", grpc::Status(grpc::StatusCode::UNAVAILABLE, "failed to connect to all addresses"),
       "ipv4:127.0.0.1:9100", "", "无法连接服务器 127.0.0.1:9100"},
      {"unreachable, no address", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"), "", "",
       "无法连接服务器"},
      {"certificate", grpc::Status(grpc::StatusCode::UNAVAILABLE, "handshake"), "h:1",
       quorvel::net::kTlsUntrustedText, quorvel::net::kTlsUntrustedText},
      {"too large", grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "Received message larger than max"),
       "h:1", "", "服务器 h:1 的应答过大，已拒绝"},
      {"too large, our count", grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "h:1 的应答有 9 条"), "h:1",
       "", "h:1 的应答有 9 条"},
      {"refused", grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "denied"), "h:1", "",
       "服务器 h:1 拒绝了请求"},
      {"no message", grpc::Status(grpc::StatusCode::INTERNAL, "No message returned for unary request"), "h:1",
       "", "服务器 h:1 的应答无法使用（错误码 13）"},
  };
  for (const Row& row : rows) {
    // All rows share one EXPECT line, so the trace adds the row's name to a failure.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CallFailureText(row.status, row.address, deadline, row.tls), row.text);
  }
}

}  // namespace
