#pragma once
// The gateways' links to the operator's services (strategy centre, data
// centre, order channel, message centre) under the one transport rule of
// zov/network/transport_security.h: TLS where the address names it, and for
// every host that is not loopback unless the user turned it off for it.

#include <memory>
#include <string>

namespace grpc {
class Channel;
}  // namespace grpc

namespace zov::network {
class websocket_client;
}  // namespace zov::network

namespace quorvel::gateway {

// What one link is made of: the target or URL opened, and whether it is encrypted.
struct ServiceLink {
  std::string target;
  bool tls = false;
};

// "host:port" (a "grpc://" or "grpcs://" prefix dropped) and its encryption.
ServiceLink GrpcServiceLink(const std::string& address);
// "wss://…" or "ws://…" (a bare "host:port/path" gets its scheme) and its encryption.
ServiceLink WebSocketServiceLink(const std::string& url);

// A gRPC channel to a service: SSL credentials with the trusted roots (the CA
// file, else the system's store) where the link is encrypted, else plaintext,
// a remote host so reached being warned of once.
std::shared_ptr<grpc::Channel> CreateServiceChannel(const std::string& address);

// Connects a websocket client to a service URL under the rule; the trusted
// roots are set before the connection when it is encrypted.
bool ConnectServiceWebSocket(zov::network::websocket_client& client, const std::string& url,
                             int timer_interval_ms);

}  // namespace quorvel::gateway
