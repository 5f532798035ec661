// The update feed's appcast and the live services in the world's catalogue.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <regex>

#include "live_world.h"

namespace sandbox::testing {
namespace {

// Status stays 0 when the reply is too short to hold a status line, and the body stays empty when
// no blank line ends the headers, so a cut-off reply shows up as a failed comparison.
struct HttpAnswer {
  int status = 0;
  std::string body;
};

HttpAnswer HttpGet(int port, const std::string& target, const std::string& method = "GET") {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  const std::string request =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  asio::write(socket, asio::buffer(request));
  std::string raw;
  boost::system::error_code ec;
  char chunk[4096];
  // The request asks for "Connection: close", so the end of the stream marks the end of the reply.
  // The read error that breaks the loop is normally that end of file.
  while (true) {
    const size_t n = socket.read_some(asio::buffer(chunk), ec);
    raw.append(chunk, n);
    if (ec) break;
  }
  HttpAnswer answer;
  // "HTTP/1.1 " takes nine characters, so in "HTTP/1.1 404 Not Found" the three from index 9 are
  // "404".
  if (raw.size() > 12) answer.status = std::stoi(raw.substr(9, 3));
  const auto split = raw.find("\r\n\r\n");
  if (split != std::string::npos) answer.body = raw.substr(split + 4);
  return answer;
}

// The terminal's reading: the first sparkle:version attribute, either quote.
std::string AppcastVersion(const std::string& body) {
  std::smatch match;
  // The pattern needs an equals sign and a quote after the name, so the element form
  // <sparkle:version> never matches; the test looks for that form separately.
  static const std::regex kAttribute(R"re(sparkle:version\s*=\s*["']([^"']+)["'])re", std::regex::icase);
  return std::regex_search(body, match, kAttribute) ? match[1].str() : "";
}

TEST(UpdateFeedTest, AppcastCarriesTheSettableVersion) {
  LiveWorld world;
  const int port = world.world->Port("update_feed");
  ASSERT_GT(port, 0);
  auto first = HttpGet(port, "/download/quorvel/appcast.xml");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(AppcastVersion(first.body), "0.59.0");
  EXPECT_NE(first.body.find("<sparkle:version>0.59.0</sparkle:version>"), std::string::npos);

  world.live.update_feed->SetVersion("0.60.0");
  // The same running feed must show the new version on the next request, and a query string must
  // not change which path is matched.
  auto newer = HttpGet(port, "/download/quorvel/appcast.xml?probe=1");
  EXPECT_EQ(AppcastVersion(newer.body), "0.60.0");

  EXPECT_EQ(HttpGet(port, "/download/other.xml").status, 404);
  EXPECT_EQ(HttpGet(port, "/download/quorvel/appcast.xml", "POST").status, 405);
}

TEST(LiveServicesTest, CatalogueListsTheTerminalsEndpoints) {
  LiveWorld world;
  const auto endpoints = world.world->CatalogEndpoints();
  // Whole strings are compared: the message URL ends in a slash and the quote URL does not.
  EXPECT_EQ(endpoints.at("message_ws"),
            "ws://127.0.0.1:" + std::to_string(world.world->Port("message_center")) + "/");
  EXPECT_EQ(endpoints.at("quote_ws"), "ws://127.0.0.1:" + std::to_string(world.world->Port("quote_feed")));
  EXPECT_EQ(endpoints.at("trading_center"),
            "127.0.0.1:" + std::to_string(world.world->Port("trading_center")));
  // The order channel is the gateways' own; the terminal reads "strategy_router" as its trading centre.
  EXPECT_EQ(endpoints.count("strategy_router"), 0u);
  for (const char* name : {"quote_feed_2", "strategy_router", "update_feed"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(world.world->Port(name), 0);
  }
}

}  // namespace
}  // namespace sandbox::testing
