#pragma once
// Turning the login server address into the addresses of every service:
// the service catalogue when it answers, fixed ports on the entry host when not.

#include <string>
#include <string_view>

namespace zov::network {
class IHttpFetcher;
}

struct ServiceEndpoints {
  std::string strategy_center;  // host:port
  std::string data_center;      // host:port
  std::string trading_center;   // host:port; also the order client's target
  std::string ticks_server;     // host:port
  std::string quote_ws;         // ws:// or wss:// URL
  std::string message_ws;       // ws:// or wss:// URL
  std::string api_gateway;      // http:// URL of the entry point
  bool discovered = false;      // true when the values came from the catalogue
  bool tls_declared = false;    // the catalogue's "tls": its gRPC services speak TLS
};

// Never fails: every error yields the fallback set. Blocks at most about `timeout_s`.
ServiceEndpoints ResolveEndpoints(std::string_view address, int quote_port, long timeout_s,
                                  zov::network::IHttpFetcher& fetcher);
ServiceEndpoints ResolveEndpoints(std::string_view address, int quote_port, long timeout_s = 3);

ServiceEndpoints MakeLegacyEndpoints(std::string_view address, int quote_port);
std::string NormalizeServerAddress(std::string_view text);
std::string ExtractHostFromAddress(std::string_view text);
bool IsLocalOrPrivateHost(std::string_view host);

// The process-wide current endpoints: written once by start-up, read afterwards.
ServiceEndpoints& CurrentServiceEndpoints();
namespace quorvel::net {

// A built-in loopback address ("127.0.0.1:8090", "http://127.0.0.1:18120/x") moved to the host the
// login used, so that every service follows the chosen server; unchanged before a login or when
// the login's host is 127.0.0.1 itself.
std::string FollowLoginHost(std::string_view address);

}  // namespace quorvel::net
