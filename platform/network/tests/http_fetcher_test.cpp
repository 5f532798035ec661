/*
 * Runs the libcurl fetcher against a loopback HTTP server and checks the reply it hands back: code
 * 0 with a body, or a non-zero code with a message. The first test goes through a table of paths
 * and options, the other two cover a closed port and a refused scheme. No state passes from one
 * test to another.
 */
#include "zov/network/http_fetcher.h"

#include <gtest/gtest.h>

#include <string>

#include "zov/testing/loopback_http_server.h"

namespace zov::network {
namespace {

TEST(CurlHttpFetcher, RepliesFromLoopback) {
  zov::testing::LoopbackHttpServer server;
  const std::string catalogue = R"({"endpoints":{"quote_ws":"127.0.0.9:9180"}})";
  server.Set("/api/v1/service-catalog", {200, catalogue, "application/json"});
  server.Set("/long", {200, std::string(100'000, 'x')});
  struct Case {
    const char* name;
    std::string path;
    HttpGetOptions options;
    int code;  // 0: a body
    std::string body;
  } cases[] = {
      {"2xx gives the body", "/api/v1/service-catalog", {3000}, 0, catalogue},
      {"an error reply gives its status", "/missing", {3000}, 404, ""},
      {"a capped body is cut, not failed", "/long", {3000, 0, 1000}, 0, std::string(1000, 'x')},
      {"an uncapped body is whole", "/long", {3000}, 0, std::string(100'000, 'x')},
      {"a capped body that must be whole fails", "/long", {3000, 0, 1000, true}, 63, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = CurlHttpFetcher().Get(server.Url(c.path), c.options);
    EXPECT_EQ(reply.code(), c.code) << reply.message();
    // ok() guards the dereference: a failed reply is reported by the code check above and the
    // remaining rows still run.
    if (c.code == 0 && reply.ok()) EXPECT_EQ(*reply, c.body);
    if (c.code == 404) EXPECT_EQ(reply.message(), "HTTP status 404");
  }
  // The first recorded path belongs to the first row, so the catalogue row has to stay on top of
  // the table.
  EXPECT_EQ(server.requested_paths().front(), "/api/v1/service-catalog");
}

TEST(CurlHttpFetcher, NothingListeningIsAFailureWithLibcurlsText) {
  int port = 0;
  {
    zov::testing::LoopbackHttpServer closed;  // a port that was free a moment ago
    // The port number is copied out because the server ends with this block, before the request is
    // made.
    port = closed.port();
  }
  const auto reply = MakeCurlHttpFetcher()->Get("http://127.0.0.1:" + std::to_string(port) + "/", {2000});
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.code(), 0);
  EXPECT_FALSE(reply.message().empty());
}

TEST(CurlHttpFetcher, OtherSchemesAreRefused) {
  const auto reply = CurlHttpFetcher().Get("file:///etc/hostname", {2000});
  EXPECT_FALSE(reply.ok());
}

}  // namespace
}  // namespace zov::network
