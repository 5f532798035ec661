#pragma once
// What the gateway configuration files take from outside the investor
// record: the service endpoints of this write, and values kept in the
// settings (defaults as shipped; secrets among them are never built in).

#include <functional>
#include <string>

namespace quorvel::launcher {

// The service addresses a gateway needs (a subset of the login's endpoints).
struct GatewayEndpoints {
  std::string strategy_center = "127.0.0.1:8400";  // host:port
  std::string data_center = "127.0.0.1:19000";     // host:port
  std::string quote_ws = "ws://127.0.0.1:9080";
  std::string message_ws = "ws://127.0.0.1:8601/";
};

// Resolves the endpoints afresh for each write (bounded by its own time-out).
using EndpointResolver = std::function<GatewayEndpoints()>;

// The product's resolver: the saved login server address (settings key 4;
// "127.0.0.1" when empty) through service discovery, quote port 9080, 3 s.
EndpointResolver MakeGatewayEndpointResolver(std::function<std::string()> saved_server_address);

struct GatewayConfigSettings {
  std::string product_name = "Quorvel";  // brand / display_name
  // CTP trading fronts: the simulation environment (broker 9999, normal and
  // 7x24) and broker 7090.
  std::string ctp_front_9999 = "tcp://127.0.0.1:30001";
  std::string ctp_front_9999_724 = "tcp://127.0.0.1:40001";
  std::string ctp_front_7090 = "tcp://127.0.0.1:61205";
  std::string ctp_default_app_id = "simnow_client_test";
  std::string ctp_default_auth_code = "7315926480471593";  // used when the investor has none
  // Quote-feed login written for the securities gateway when its file has none.
  std::string quote_user = "zov";
  std::string quote_password = "63917058";
  // Download mirror of the browser-automation binaries (path fixed).
  std::string playwright_download_host = "https://127.0.0.1/binaries/playwright";
};

}  // namespace quorvel::launcher
