/*
 * Checks how the address typed at login turns into a service catalogue request, and how the reply
 * is laid over a fallback set built from the same host. ScriptedFetcher takes the place of the
 * network: it returns one prepared reply and records what was asked, so URL, timeout and CA file
 * can be compared once ResolveEndpoints has returned. The transport security settings and the
 * object behind CurrentServiceEndpoints are shared by the process, so tests that change them put
 * them back before they end.
 */
#include "net/service_endpoints.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "net/transport_security.h"
#include "test_support.h"
#include "zov/network/http_fetcher.h"

using quorvel::net::FollowLoginHost;

namespace {

using Reply = zov::Result<std::string>;

// Gives the same reply to each call. The three vectors grow together, so index i in each of them
// describes call i, and their size tells whether a second request was made.
class ScriptedFetcher final : public zov::network::IHttpFetcher {
 public:
  Reply Get(const std::string& url, const zov::network::HttpGetOptions& options) override {
    urls.push_back(url);
    timeouts_ms.push_back(options.timeout_ms);
    ca_files.push_back(options.ca_file);
    return reply;
  }
  // The default is a failure, so a test that sets no reply takes the fallback path. The URL table
  // relies on this, since it looks only at the request.
  Reply reply = Reply::Fail(404, "HTTP status 404");
  std::vector<std::string> urls;
  std::vector<long> timeouts_ms;
  std::vector<std::string> ca_files;
};

Reply Ok(std::string body) {
  return body;
}

TEST(ServiceDiscovery, CatalogueUrlFromTheLoginAddress) {
  struct Row {
    const char* address;
    const char* url;
  } rows[] = {
      {" http://127.0.0.3:18080/ ", "http://127.0.0.3:18080/api/v1/service-catalog"},
      // A host that is not loopback is asked over TLS, a private one too.
      {"10.0.0.3", "https://10.0.0.3:18080/api/v1/service-catalog"},
      {"10.0.0.3:9000", "https://10.0.0.3:18080/api/v1/service-catalog"},
      {"https://127.0.0.3:18080", "https://127.0.0.3:18080/api/v1/service-catalog"},
      {"", "http://127.0.0.1:18080/api/v1/service-catalog"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    // A new fetcher for each row keeps the count at one, which also shows that a failed lookup is
    // not tried again at another URL.
    ScriptedFetcher fetcher;
    ResolveEndpoints(row.address, 9080, 3, fetcher);
    ASSERT_EQ(fetcher.urls.size(), 1u);
    EXPECT_EQ(fetcher.urls[0], row.url);
    // The timeout argument counts seconds and the fetcher's option milliseconds, so 3 arrives as
    // 3000.
    EXPECT_EQ(fetcher.timeouts_ms[0], 3000);
  }
  EXPECT_EQ(NormalizeServerAddress(" http://10.0.0.3:18080/ "), "10.0.0.3:18080");
}

TEST(ServiceDiscovery, ACatalogueSayingTlsMakesItsLoopbackServicesEncrypted) {
  quorvel::net::TransportSecurity security;
  // The path must be set before ResolveEndpoints, which passes it on to the fetcher.
  // ScriptedFetcher only records it and opens no file.
  security.ca_file = "/tmp/ca-of-the-test.pem";
  quorvel::net::SetTransportSecurity(security);
  ScriptedFetcher fetcher;
  fetcher.reply =
      Ok(R"({"endpoints": {"strategy_center": "127.0.0.44:8400", "data_center": "127.0.0.44:19000",
                         "message_ws": "ws://127.0.0.45:8601/"}, "tls": true})");
  // Asked before the lookup, to prove that the later true comes from the catalogue's tls flag and
  // not from the address itself.
  EXPECT_FALSE(quorvel::net::UsesTls("127.0.0.44:8400"));
  const ServiceEndpoints endpoints = ResolveEndpoints("https://127.0.0.44:18080", 9080, 3, fetcher);
  ASSERT_EQ(fetcher.urls.size(), 1u);
  EXPECT_EQ(fetcher.urls[0], "https://127.0.0.44:18080/api/v1/service-catalog");
  EXPECT_EQ(fetcher.ca_files[0], "/tmp/ca-of-the-test.pem");
  EXPECT_TRUE(endpoints.tls_declared);
  EXPECT_EQ(endpoints.strategy_center, "127.0.0.44:8400");  // addresses stay host:port
  EXPECT_TRUE(quorvel::net::UsesTls(endpoints.strategy_center));
  EXPECT_EQ(quorvel::net::WebSocketUrl(endpoints.message_ws), "wss://127.0.0.45:8601/");
  // The settings live as long as the process, so the CA path would otherwise reach later tests.
  quorvel::net::SetTransportSecurity({});
}

TEST(ServiceDiscovery, FailuresGiveTheFallbackSetAndOneWarning) {
  // The causes differ only in the warning; the endpoints must be the complete fallback set each
  // time. A successful reply without a body counts as a failed lookup, not as bad JSON, and valid
  // JSON without an endpoints object has a text of its own.
  struct Row {
    const char* name;
    Reply reply;
    const char* warning;
  } rows[] = {
      {"404", Reply::Fail(404, "HTTP status 404"), "服务发现失败"},
      {"204 empty", Ok(""), "服务发现失败"},
      {"refused", Reply::Fail(7, "Couldn't connect to server"), "服务发现失败"},
      {"bad json", Ok("{endpoints"), "服务发现 JSON 解析失败"},
      {"array", Ok("[]"), "服务发现响应无 endpoints"},
      {"empty object", Ok("{}"), "服务发现响应无 endpoints"},
      {"client", Reply::Fail(zov::network::kHttpClientFailed, "libcurl could not start"), "curl 初始化失败"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Made inside the loop, so the count of warnings covers this row alone.
    quorvel::net::testing::LogCapture log;
    ScriptedFetcher fetcher;
    fetcher.reply = row.reply;
    // Passing 9180 shows that the port argument ends up in quote_ws. The ports 8400, 19000 and
    // 8601 are the same in the tests that pass 9080.
    const ServiceEndpoints e = ResolveEndpoints("127.0.0.3", 9180, 3, fetcher);
    EXPECT_FALSE(e.discovered);
    EXPECT_EQ(e.strategy_center, "127.0.0.3:8400");
    EXPECT_EQ(e.data_center, "127.0.0.3:19000");
    EXPECT_EQ(e.trading_center, "127.0.0.3:8310");
    EXPECT_EQ(e.ticks_server, "127.0.0.3:8090");
    EXPECT_EQ(e.quote_ws, "ws://127.0.0.3:9180");
    EXPECT_EQ(e.message_ws, "ws://127.0.0.3:8601/");
    EXPECT_EQ(e.api_gateway, "http://127.0.0.3:18080");
    EXPECT_EQ(log.Count("[warning]"), 1u) << log.text();
    EXPECT_TRUE(log.Contains(row.warning)) << log.text();
  }
}

TEST(ServiceDiscovery, CatalogueValuesOverTheFallback) {
  // Each call has its own fetcher and e is assigned as a whole, so nothing carries over from one
  // body to the next.
  const auto resolve = [](const char* address, const char* body) {
    ScriptedFetcher fetcher;
    fetcher.reply = Ok(body);
    return ResolveEndpoints(address, 9080, 3, fetcher);
  };
  // Only quote_ws: that field changes, the rest fall back, discovered is true.
  ServiceEndpoints e = resolve("127.0.0.3", R"({"endpoints":{"quote_ws":"198.51.100.7:9180"}})");
  EXPECT_TRUE(e.discovered);
  EXPECT_EQ(e.quote_ws, "ws://198.51.100.7:9180");
  EXPECT_EQ(e.strategy_center, "127.0.0.3:8400");
  EXPECT_EQ(e.message_ws, "ws://127.0.0.3:8601/");

  e = resolve("127.0.0.3", R"({"endpoints":{"message_ws":"198.51.100.7:8601"}})");
  EXPECT_EQ(e.message_ws, "ws://198.51.100.7:8601/");
  e = resolve("127.0.0.3", R"({"endpoints":{"message_ws":"wss://m.example:443"}})");
  EXPECT_EQ(e.message_ws, "wss://m.example:443");

  // When both keys are present, strategy_router decides the trading centre.
  e = resolve("127.0.0.3", R"({"endpoints":{"trading_center":"a:1","strategy_router":"b:2"}})");
  EXPECT_EQ(e.trading_center, "b:2");

  // A value of the wrong type, as the number 5 here, is passed over for that field alone;
  // discovered stays true because the endpoints object was there.
  e = resolve("127.0.0.3", R"({"endpoints":{"strategy_center":"","data_center":5}})");
  EXPECT_EQ(e.strategy_center, "127.0.0.3:8400");
  EXPECT_EQ(e.data_center, "127.0.0.3:19000");
  EXPECT_TRUE(e.discovered);

  // Internal addresses behind a public entry host are reached through that host.
  e = resolve(
      "203.0.113.5",
      R"({"endpoints":{"quote_ws":"ws://192.168.0.7:9080","strategy_center":"172.32.0.1:8400","data_center":"172.31.0.1:19000"}})");
  EXPECT_EQ(e.quote_ws, "ws://203.0.113.5:9080");
  EXPECT_EQ(e.strategy_center, "172.32.0.1:8400");
  EXPECT_EQ(e.data_center, "203.0.113.5:19000");
  // The entry host is private as well, so the internal address is kept and not rewritten.
  e = resolve("192.168.0.2", R"({"endpoints":{"quote_ws":"ws://192.168.0.7:9080"}})");
  EXPECT_EQ(e.quote_ws, "ws://192.168.0.7:9080");
}

TEST(ServiceDiscovery, TradingCentreEqualToDataCentreMovesToItsOwnPort) {
  quorvel::net::testing::LogCapture log;
  ScriptedFetcher fetcher;
  fetcher.reply = Ok(R"({"endpoints":{"trading_center":"10.0.0.9:19000","data_center":"10.0.0.9:19000"}})");
  const ServiceEndpoints e = ResolveEndpoints("10.0.0.2", 9080, 3, fetcher);
  // Two services cannot share one address. The data centre keeps it, and the trading centre keeps
  // the host but takes its fallback port, 19000 becoming 8310.
  EXPECT_EQ(e.trading_center, "10.0.0.9:8310");
  EXPECT_EQ(e.data_center, "10.0.0.9:19000");
  EXPECT_TRUE(log.Contains(
      "[error] 服务发现: trading_center 与 data_center 同址 10.0.0.9:19000，已改用 10.0.0.9:8310"));
}

TEST(ServiceDiscovery, PrivateHosts) {
  struct Row {
    const char* host;
    bool local;
  } rows[] = {{"", true},           {"localhost", true},   {"[::1]", true},       {"10.1.2.3", true},
              {"172.16.0.1", true}, {"172.32.0.1", false}, {"192.168.1.1", true}, {"169.254.9.9", true},
              {"8.8.8.8", false},   {"10.0.0.256", false}, {"10.0.0.1x", false},  {"example.com", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(IsLocalOrPrivateHost(row.host), row.local);
  }
}

// The built-in loopback addresses follow the server the login chose.
TEST(ServiceDiscovery, LoopbackDefaultsFollowTheLoginsHost) {
  // A copy of the shared object, written back at the end so that other tests find what they had.
  const ServiceEndpoints saved = CurrentServiceEndpoints();
  CurrentServiceEndpoints() = {};
  EXPECT_EQ(FollowLoginHost("127.0.0.1:8090"), "127.0.0.1:8090") << "no login yet";
  CurrentServiceEndpoints() = MakeLegacyEndpoints("127.0.0.61", 9080);
  struct Row {
    const char* given;
    const char* shown;
  } rows[] = {{"127.0.0.1:8090", "127.0.0.61:8090"},
              {"http://127.0.0.1:18120/anthropic", "http://127.0.0.61:18120/anthropic"},
              {"127.0.0.1", "127.0.0.61"},
              {"127.0.0.10:8090", "127.0.0.10:8090"},
              {"10.0.0.5:8090", "10.0.0.5:8090"},
              {"http://example.com/?a=127.0.0.1", "http://example.com/?a=127.0.0.1"},
              {"", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(FollowLoginHost(row.given), row.shown);
  }
  CurrentServiceEndpoints() = MakeLegacyEndpoints("127.0.0.1", 9080);
  EXPECT_EQ(FollowLoginHost("127.0.0.1:8090"), "127.0.0.1:8090");
  CurrentServiceEndpoints() = saved;
}

}  // namespace
